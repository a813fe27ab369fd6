// The application object the benchmarks of the app need: models publish
// through its event queue, and the sheets' benchmarks lay out widgets
// (offscreen unless a platform is named). Made once, on first use.
#pragma once

#include <QApplication>

namespace quarn::bench {

inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "quarn_bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
}

}  // namespace quarn::bench
