// The user's actions on processes, the collector, notes, startup items and
// the disk scan. Placeholders until the actions are built: each one only
// reports that it is done.
#include "app/model/AppModel.h"

namespace quarn {

void AppModel::terminate(const EnrichedProcess&, bool, Done done) { finish(done); }

void AppModel::setPaused(const EnrichedProcess&, bool, Done done) { finish(done); }

void AppModel::terminateAll(const std::vector<EnrichedProcess>&, Done done) { finish(done); }

void AppModel::installAgent(Done done) { finish(done); }

void AppModel::uninstallAgent(Done done) { finish(done); }

void AppModel::loadNote(const EnrichedProcess&, QObject*, std::function<void(std::optional<std::string>)>) {}

void AppModel::saveNote(const EnrichedProcess&, const std::string&, Done done) { finish(done); }

void AppModel::setTelemetryEnabled(bool) {}

void AppModel::loadStartupItems(Done done) { finish(done); }

void AppModel::disableStartupItem(const StartupItem&, Done done) { finish(done); }

void AppModel::enableStartupItem(const StartupItem&, Done done) { finish(done); }

void AppModel::quitStartupItem(const StartupItem&, Done done) { finish(done); }

void AppModel::disableAndQuitStartupItem(const StartupItem&, Done done) { finish(done); }

void AppModel::scanDisk(bool, Done done) { finish(done); }

}  // namespace quarn
