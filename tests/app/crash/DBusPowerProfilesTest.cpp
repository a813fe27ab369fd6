// The power-profiles backend against stand-in services on a private bus:
// the newer service name first, the older one after it, and a service that
// is not running is never started.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/crash/TestBus.h"
#include "app/model/DBusPowerProfiles.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace test {

// The service under its newer and its older name: the same property on two interfaces.
class NewerProfiles : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile MEMBER active)
public:
    // Exported as ActiveProfile through MEMBER, so a test sets the value directly before serving
    // the object.
    QString active;
};

// The same property as NewerProfiles; only the interface name in the class info differs.
class OlderProfiles : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "net.hadess.PowerProfiles")
    Q_PROPERTY(QString ActiveProfile MEMBER active)
public:
    QString active;
};

}  // namespace test

namespace {

using Address = DBusPowerProfiles::Address;

class PowerProfilesBus : public testing::Test {
protected:
    void startBus(const std::vector<std::pair<std::string, std::string>>& services = {}) {
        if (!test::TestBus::available()) {
            GTEST_SKIP() << "dbus-daemon is not installed; the D-Bus backend is not tested";
        }
        const std::string address = bus_.start(folder.path(), services);
        ASSERT_FALSE(address.empty()) << "the bus daemon printed no address";
        client_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(address), "quarn-profiles-client"));
        server_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(address), "quarn-profiles-server"));
        ASSERT_TRUE(client_->isConnected());
        ASSERT_TRUE(server_->isConnected());
        backend_ = std::make_unique<DBusPowerProfiles>(*client_);
    }

    // ExportAllProperties makes ActiveProfile readable over the bus. `at` supplies both the object
    // path and the service name, taken from the backend's own table of addresses.
    void serve(const Address& at, QObject& object) {
        ASSERT_TRUE(server_->registerObject(at.path, &object, QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(server_->registerService(at.service));
    }

    // The one answer of a call, waiting at most ten seconds for it.
    std::optional<std::optional<std::string>> ask() {
        // The outer optional says whether the backend answered within ten seconds; the inner one
        // holds the profile it reported, or none.
        std::optional<std::optional<std::string>> answer;
        // The profile arrives by value and is moved into the outer optional, which marks the call
        // as answered.
        backend_->activeProfile([&](std::optional<std::string> profile) { answer = std::move(profile); });
        QDeadlineTimer deadline(10'000);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            // Answers come from the bus in later turns of the event loop, so the loop polls every
            // 2 ms until an answer or the deadline.
            if (answer || deadline.hasExpired()) loop.quit();
        });
        poll.start(2);
        // An answer given synchronously, as on a disconnected bus, skips the loop.
        if (!answer) loop.exec();
        return answer;
    }

    // The backend, then the connections, then the named disconnects, and the daemon last.
    void TearDown() override {
        backend_.reset();
        client_.reset();
        server_.reset();
        QDBusConnection::disconnectFromBus("quarn-profiles-client");
        QDBusConnection::disconnectFromBus("quarn-profiles-server");
        bus_.stop();
    }

    test::TempDir folder;
    test::NewerProfiles newer;
    test::OlderProfiles older;

private:
    test::TestBus bus_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<QDBusConnection> server_;
    std::unique_ptr<DBusPowerProfiles> backend_;
};

// addresses[1] is the older name. With only that one served, the backend falls back to it.
TEST_F(PowerProfilesBus, TheOlderNameAnswersWhenTheNewerIsNotThere) {
    ASSERT_NO_FATAL_FAILURE(startBus());
    if (IsSkipped()) return;
    older.active = "power-saver";
    ASSERT_NO_FATAL_FAILURE(serve(DBusPowerProfiles::addresses[1], older));
    EXPECT_EQ(ask(), std::optional<std::optional<std::string>>("power-saver"));
}

// Both names are served with different values, so the answer shows which one is asked first.
TEST_F(PowerProfilesBus, TheNewerNameComesFirst) {
    ASSERT_NO_FATAL_FAILURE(startBus());
    if (IsSkipped()) return;
    newer.active = "balanced";
    older.active = "power-saver";
    ASSERT_NO_FATAL_FAILURE(serve(DBusPowerProfiles::addresses[0], newer));
    ASSERT_NO_FATAL_FAILURE(serve(DBusPowerProfiles::addresses[1], older));
    EXPECT_EQ(ask(), std::optional<std::optional<std::string>>("balanced"));
}

// A service the bus could start is left alone: the page reports the desktop
// as it is, and asking must not launch a daemon.
TEST_F(PowerProfilesBus, NoRunningServiceAnswersAbsentAndStartsNone) {
    // The marker file appears only if the bus runs the script that the service file names.
    const auto marker = folder / "started";
    test::writeScript(folder / "start-profiles", "touch '" + marker.native() + "'\n");
    // The service file makes the older name activatable through the script, while nothing owns the
    // name.
    ASSERT_NO_FATAL_FAILURE(startBus(
        {{"profiles.service", "[D-BUS Service]\nName=net.hadess.PowerProfiles\nExec=" +
                                  (folder / "start-profiles").native() + "\n"}}));
    if (IsSkipped()) return;
    // in_place with nullopt is an answer that was given but holds no profile, as opposed to no
    // answer at all.
    EXPECT_EQ(ask(), std::optional<std::optional<std::string>>(std::in_place, std::nullopt));
    // The missing marker shows that asking did not make the bus start the service.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// On a disconnected bus, the callback must run before activeProfile returns; no event loop runs in
// this test.
TEST(DBusPowerProfiles, BusThatIsNotConnectedAnswersAbsentAtOnce) {
    const QDBusConnection nowhere =
        QDBusConnection::connectToBus("unix:path=/nonexistent/quarn-test-bus", "quarn-profiles-nowhere");
    {
        DBusPowerProfiles backend(nowhere);
        bool answered = false;
        // `answered` is checked right after the call, so an answer queued for later would fail the
        // test.
        backend.activeProfile([&](std::optional<std::string> profile) {
            answered = true;
            EXPECT_EQ(profile, std::nullopt);
        });
        EXPECT_TRUE(answered);
    }
    QDBusConnection::disconnectFromBus("quarn-profiles-nowhere");
}

}  // namespace
}  // namespace quarn

#include "DBusPowerProfilesTest.moc"
