// The desktop port tells what it could not show: a file whose file manager
// did not answer and whose folder no opener could open, a folder no opener
// could open. Nothing here starts a real program: the opener is a fake and
// the session bus one that is not connected.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include "app/crash/TestBus.h"
#include "app/ui/DesktopServices.h"

namespace quarn {
namespace {

TEST(DesktopServicesTest, WhatNothingCouldShowIsReportedWithItsPath) {
    struct Case {
        const char* name;
        bool opens;                            // the opener starts
        std::vector<std::string> reported;     // paths the handler hears of
    };
    const std::vector<Case> cases{
        {"an opener starts", true, {}},
        {"no opener", false, {"/data/logs/agent.log", "/data"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        const auto desktop = DesktopServices::make(
            [&](const std::string& url) {
                asked.push_back(url);
                return c.opens;
            },
            QDBusConnection(QStringLiteral("quarn-no-bus")));
        std::vector<std::string> reported;
        desktop->setUnopenedHandler([&](const std::string& path) { reported.push_back(path); });

        desktop->revealFile("/data/logs/agent.log");
        // The file manager's answer (here: no bus) arrives from the event loop.
        for (int i = 0; i < 100 && asked.empty(); ++i) QCoreApplication::processEvents();
        ASSERT_EQ(asked, std::vector<std::string>{"file:///data/logs"}) << "the folder once no file manager answered";
        desktop->openFolder("/data");
        EXPECT_EQ(asked.back(), "file:///data");
        EXPECT_EQ(reported, c.reported);
    }
}

// On a session bus where no file manager answers, the error reply leads
// to the folder, and then to the report.
TEST(DesktopServicesTest, AFileManagerThatDoesNotAnswerLeadsToTheFolderThenToTheReport) {
    if (!test::TestBus::available()) GTEST_SKIP() << "no dbus-daemon here";
    test::TempDir tmp;
    test::TestBus daemon;
    const std::string address = daemon.start(tmp.path());
    ASSERT_FALSE(address.empty());
    const auto bus = QDBusConnection::connectToBus(QString::fromStdString(address), "quarn-test-desktop");
    ASSERT_TRUE(bus.isConnected());
    std::vector<std::string> asked;
    const auto desktop = DesktopServices::make(
        [&](const std::string& url) {
            asked.push_back(url);
            return false;
        },
        bus);
    std::vector<std::string> reported;
    desktop->setUnopenedHandler([&](const std::string& path) { reported.push_back(path); });
    desktop->revealFile("/data/logs/agent.log");
    EXPECT_TRUE(asked.empty()) << "the file manager is asked first";
    for (int i = 0; i < 10000 && reported.empty(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(asked, std::vector<std::string>{"file:///data/logs"});
    EXPECT_EQ(reported, std::vector<std::string>{"/data/logs/agent.log"});
    QDBusConnection::disconnectFromBus("quarn-test-desktop");
}

}  // namespace
}  // namespace quarn
