// The application object the benchmarks of the app's models need: models
// publish through its event queue. Made once, on first use.
#pragma once

#include <QCoreApplication>

namespace quarn::bench {

inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "quarn_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

}  // namespace quarn::bench
