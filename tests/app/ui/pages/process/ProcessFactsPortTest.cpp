// The detail sheet's four readings through the platform's process source:
// paths de-duplicated and sorted, an empty working directory taken as none,
// an unreadable process giving empty facts.
#include <gtest/gtest.h>

#include "app/ui/pages/process/ProcessFactsPort.h"
#include "platform/fakes/FakeProcessSource.h"

namespace quarn {
namespace {

TEST(ProcessFactsPortTest, ReadsThroughTheProcessSource) {
    FakeProcessSource source;
    FakeProcess worker;
    worker.entry.pid = 77;
    worker.threads = 6;
    worker.cwd = "/srv";
    worker.arguments = {"/usr/bin/worker", "--name", "a b"};
    worker.openFiles = {"/var/log/b.log", "/dev/null", "/var/log/b.log", "/dev/null"};
    source.add(worker);
    FakeProcess blank;
    blank.entry.pid = 78;
    blank.cwd = "";
    source.add(blank);

    const ProcessFacts facts = ProcessSourceFacts::read(source, 77);
    EXPECT_EQ(facts.arguments, worker.arguments);
    EXPECT_EQ(facts.cwd, std::optional<std::string>("/srv"));
    EXPECT_EQ(facts.files, (std::vector<std::string>{"/dev/null", "/var/log/b.log"}));
    EXPECT_EQ(facts.threads, 6);

    const ProcessFacts empty = ProcessSourceFacts::read(source, 78);
    EXPECT_FALSE(empty.cwd);
    EXPECT_EQ(empty.threads, 0);
    EXPECT_EQ(ProcessSourceFacts::read(source, 99), ProcessFacts{});
}

}  // namespace
}  // namespace quarn
