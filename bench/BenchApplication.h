// The application object the benchmarks of the app need: models publish
// through its event queue, and the sheets' benchmarks lay out widgets
// (offscreen unless a platform is named). Made once, on first use, and
// closed by main once the benchmarks have run: an application left to the
// exit handlers outlives Qt's own globals, and its end then crashes (with a
// QT_SCALE_FACTOR set, for one).
#pragma once

#include <QApplication>

#include <memory>

namespace quarn::bench {

inline std::unique_ptr<QApplication>& application() {
    static std::unique_ptr<QApplication> made;
    return made;
}

inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "quarn_bench";
    static char* argv[] = {name, nullptr};
    if (application()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    application() = std::make_unique<QApplication>(argc, argv);
}

inline void closeApplication() { application().reset(); }

}  // namespace quarn::bench
