// The D-Bus notification backend against a fake notification daemon on a
// private bus that each test starts and stops.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app/crash/FakeNotificationServer.h"
#include "app/crash/TestBus.h"
#include "app/model/DBusNotificationService.h"
#include "app/model/NotificationManager.h"
#include "platform/fakes/FakeClock.h"
#include "platform/fakes/MemoryUserDefaults.h"
#include "testlib/ChildProcess.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// Runs the event loop until `ready` holds or ten seconds have passed.
bool runUntil(const std::function<bool()>& ready) {
    // The deadline starts here and bounds the whole wait. runUntil returns false only when ten
    // seconds pass before `ready` holds.
    QDeadlineTimer deadline(10'000);
    QEventLoop loop;
    QTimer poll;
    // `ready` is a plain function that emits no signal, so a 2 ms poll inside the loop checks it
    // and quits the loop once it holds or the deadline expires.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready() || deadline.hasExpired()) loop.quit();
    });
    poll.start(2);
    // An answer given synchronously, before the loop would start, skips the event loop altogether.
    if (!ready()) loop.exec();
    // The condition is read once more after the loop. If it became true on the same tick the
    // deadline expired, this still reports success.
    return ready();
}

// Waits for the one answer a call gives.
std::optional<bool> answerOf(const std::function<void(NotificationService::Answer)>& call) {
    std::optional<bool> answer;
    // A call that answers synchronously sets `answer` before runUntil starts, and runUntil then
    // returns without running the loop.
    call([&](bool value) { answer = value; });
    runUntil([&] { return answer.has_value(); });
    // Empty when no answer came within ten seconds; that compares unequal to both true and false
    // in the tests.
    return answer;
}

// Each test gets its own bus daemon in its own temporary folder and two named connections to it.
// The client connection carries the backend under test, and the server connection exports the fake
// daemon, so every call really crosses the bus.
class PrivateBus : public testing::Test {
protected:
    // Starts a bus daemon that knows only the services in `services`
    // (file name and content of .service files).
    void startBus(const std::vector<std::pair<std::string, std::string>>& services = {}) {
        // GTEST_SKIP returns only from this helper, so each test checks IsSkipped() after calling
        // startBus.
        if (!test::TestBus::available()) {
            GTEST_SKIP() << "dbus-daemon is not installed; the D-Bus backend is not tested";
        }
        // The address the daemon printed; empty when it printed none.
        const std::string address = bus_.start(folder.path(), services);
        ASSERT_FALSE(address.empty()) << "the bus daemon printed no address";
        // The two connection names must differ and must match the names passed to
        // disconnectFromBus in TearDown, since Qt keeps named connections registered until then.
        client_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(address), "quarn-test-client"));
        server_ = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QString::fromStdString(address), "quarn-test-server"));
        ASSERT_TRUE(client_->isConnected()) << client_->lastError().message().toStdString();
        ASSERT_TRUE(server_->isConnected()) << server_->lastError().message().toStdString();
        // The backend exists only once both connections are up. A test that failed or skipped
        // earlier has none, and backend() must not be called there.
        backend_ = std::make_unique<DBusNotificationService>(*client_);
    }

    // Exports the fake daemon under the notification service's name.
    void startServer() {
        // ExportAllSlots makes Notify and GetCapabilities callable over the bus. The object is
        // registered before the name is taken, so anyone who sees the name can already reach the
        // path.
        ASSERT_TRUE(server_->registerObject(DBusNotificationService::objectPath, &server,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server_->registerService(DBusNotificationService::serviceName));
    }

    // The backend goes first, as it was built on the client connection. The connections are closed
    // before the daemon is stopped. On a skipped test every reset here is on an empty pointer.
    void TearDown() override {
        backend_.reset();
        client_.reset();
        server_.reset();
        QDBusConnection::disconnectFromBus("quarn-test-client");
        QDBusConnection::disconnectFromBus("quarn-test-server");
        bus_.stop();  // kills and reaps the daemon this test started
    }

    DBusNotificationService& backend() { return *backend_; }

    test::TempDir folder;
    test::FakeNotificationServer server;

private:
    test::TestBus bus_;
    std::unique_ptr<QDBusConnection> client_;
    std::unique_ptr<QDBusConnection> server_;
    std::unique_ptr<DBusNotificationService> backend_;
};

// No object is registered and no service file exists, so the name is neither running nor
// activatable.
TEST_F(PrivateBus, WithoutTheServiceNothingIsAllowedOrPosted) {
    ASSERT_NO_FATAL_FAILURE(startBus());
    if (IsSkipped()) return;

    EXPECT_EQ(answerOf([&](auto done) { backend().checkAvailable(done); }), false);
    EXPECT_EQ(answerOf([&](auto done) { backend().requestAccess(done); }), false);
    EXPECT_EQ(answerOf([&](auto done) { backend().post({"Quarn", "body"}, done); }), false);
}

TEST_F(PrivateBus, RunningServiceIsAuthorisedAndReceivesTheNotification) {
    ASSERT_NO_FATAL_FAILURE(startBus());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(startServer());

    EXPECT_EQ(answerOf([&](auto done) { backend().checkAvailable(done); }), true);
    EXPECT_EQ(answerOf([&](auto done) { backend().requestAccess(done); }), true);
    EXPECT_EQ(answerOf([&](auto done) { backend().post({"Quarn", "Memory is tight \u00B7 Warning"}, done); }),
              true);

    // Exactly one Notify reached the daemon for three calls, so checkAvailable and requestAccess
    // post nothing.
    ASSERT_EQ(server.received.size(), 1u);
    const auto& got = server.received[0];
    EXPECT_EQ(got.appName, "Quarn");
    // A replacesID of 0 asks for a new notification, and an expireTimeout of -1 leaves the expiry
    // to the server.
    EXPECT_EQ(got.replacesID, 0u);
    EXPECT_EQ(got.summary, "Quarn");
    EXPECT_EQ(got.body, QString::fromUtf8("Memory is tight \u00B7 Warning"));
    EXPECT_TRUE(got.actions.isEmpty());
    EXPECT_EQ(got.expireTimeout, -1);
}

TEST_F(PrivateBus, RefusedNotificationIsAFailedPost) {
    ASSERT_NO_FATAL_FAILURE(startBus());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(startServer());
    // With `fail` set, the daemon records the Notify call and then replies with an error.
    server.fail = true;

    EXPECT_EQ(answerOf([&](auto done) { backend().post({"Quarn", "body"}, done); }), false);
    // The call was received and still counts as a failed post: the error reply alone decides the
    // answer.
    EXPECT_EQ(server.received.size(), 1u);
}

// The bus lists the name as activatable, so availability is true without anything running.
// requestAccess still answers false, because the program the bus would start, /bin/false, never
// takes the name.
TEST_F(PrivateBus, ServiceTheBusCanStartCountsAsAuthorised) {
    // Activatable but broken: listed by the bus, yet it never comes up.
    startBus({{"notifications.service",
               "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/false\n"}});
    // startBus is not wrapped in ASSERT_NO_FATAL_FAILURE here, so both a skip and a fatal failure
    // inside it are checked by hand.
    if (IsSkipped() || HasFatalFailure()) return;

    EXPECT_EQ(answerOf([&](auto done) { backend().checkAvailable(done); }), true);
    EXPECT_EQ(answerOf([&](auto done) { backend().requestAccess(done); }), false);
}

TEST_F(PrivateBus, ManagerPostsOnceThroughTheBus) {
    ASSERT_NO_FATAL_FAILURE(startBus());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(startServer());
    MemoryUserDefaults defaults;
    FakeClock clock;
    NotificationManager manager(backend(), defaults, clock);

    int ended = 0;
    // The second call starts while the first is still waiting on the bus. It is turned away, but
    // both calls end, so `ended` reaches 2.
    manager.maybeNotifyPressure("Memory is tight", "Critical", [&](bool) { ++ended; });
    manager.maybeNotifyPressure("Memory is tight", "Critical", [&](bool) { ++ended; });  // overlaps
    ASSERT_TRUE(runUntil([&] { return ended == 2; }));
    // The fake clock has not moved since the post, so this third call is too soon and ends without
    // posting.
    manager.maybeNotifyPressure("Memory is tight", "Critical", [&](bool) { ++ended; });  // too soon
    ASSERT_TRUE(runUntil([&] { return ended == 3; }));

    ASSERT_EQ(server.received.size(), 1u);
    EXPECT_EQ(server.received[0].body, QString::fromUtf8("Memory is tight \u00B7 Critical"));
    // After the post, the manager has stored the clock's current time under lastKey.
    EXPECT_EQ(defaults.doubleFor(NotificationManager::lastKey), clock.now());
}

// A connection to a socket path that does not exist is not connected. Every call must then answer
// synchronously, which the vector check right after the calls proves without running an event
// loop.
TEST(DBusNotificationService, BusThatIsNotConnectedAnswersFalseAtOnce) {
    const QDBusConnection nowhere =
        QDBusConnection::connectToBus("unix:path=/nonexistent/quarn-test-bus", "quarn-test-nowhere");
    {
        // The inner scope destroys the backend before its named connection is dropped.
        DBusNotificationService backend(nowhere);
        std::vector<bool> answers;
        auto record = [&](bool value) { answers.push_back(value); };
        backend.checkAvailable(record);
        backend.requestAccess(record);
        backend.post({"Quarn", "body"}, record);
        EXPECT_EQ(answers, (std::vector<bool>{false, false, false}));
    }
    QDBusConnection::disconnectFromBus("quarn-test-nowhere");
}

}  // namespace
}  // namespace quarn
