/*
 * Turns one process's sample into the inspector row's strings, reading nothing but the sample and
 * `now`.
 */
#include "app/present/now/ProcessRowPresenter.h"

#include "app/present/common/OutsideText.h"
#include "kit/model/MetricSource.h"
#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {

ProcessRowTexts ProcessRowPresenter::texts(const EnrichedProcess& process, double now) {
    const ProcessSample& sample = process.sample;
    ProcessRowTexts texts;
    texts.key = sample.key;
    texts.name = outside_text::line(sample.name);
    texts.subtitle = T("pid %d · %@", sample.pid(), Fmt::uptime(sample.startedAt(), now));
    texts.memoryText = Fmt::bytes(sample.memory());
    // The metric line joins the source label and the CPU percent with a middle dot.
    texts.metricText = std::string(metric_source::label(sample.source)) + " \u00b7 " + Fmt::percent(sample.cpuPercent);
    return texts;
}

}  // namespace quarn
