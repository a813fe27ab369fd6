/*
 * Picks the colour of an owner-kind badge and formats an app group's memory as footprint plus
 * RSS-fallback bytes.
 */
#include "app/present/common/KindBadgePresenter.h"

#include "kit/text/Fmt.h"
#include "kit/text/L10n.h"

namespace quarn {

KindBadgeContent KindBadgePresenter::kind(Attribution::Kind kind) {
    // Red is kept for a kind value outside the listed cases.
    Tint tint = Tint::red;
    switch (kind) {
        case Attribution::Kind::app: tint = Tint::blue; break;
        case Attribution::Kind::agent: tint = Tint::purple; break;
        case Attribution::Kind::daemon: tint = Tint::orange; break;
        case Attribution::Kind::system: tint = Tint::secondary; break;
        case Attribution::Kind::unknown: tint = Tint::red; break;
    }
    return {attribution_kind::label(kind), tint};
}

MemoryTextContent KindBadgePresenter::memory(const AppGroup& group) {
    MemoryTextContent content;
    content.text = Fmt::bytes(group.footprint + group.rssFallback);
    // Even one byte of rssFallback marks the figure approximate and adds the help. With
    // rssFallback at 0 the text is footprint alone, with no mark and empty help.
    content.approximate = group.rssFallback >= 1;
    if (content.approximate) content.help = T("Some processes only expose RSS, not footprint");
    return content;
}

}  // namespace quarn
