/*
 * Tests what the telemetry client sends and when: two switches kept in user defaults, an install
 * ID made on first use, the JSON bodies of hello and crash messages with their length limits, and
 * the HTTP transport's behaviour on the wire. Most tests pair in-memory defaults with a transport
 * that records requests, so the URL, method, headers, timeout and body can be checked without a
 * network. The loopback tests send through the shared curl transport to a local test server and
 * clear proxy variables first so requests go straight to it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>

#include "BuildConfig.h"
#include "LoopbackServer.h"
#include "kit/telemetry/TelemetryClient.h"
#include "platform/fakes/MemoryUserDefaults.h"
#include "platform/fakes/RecordingHttpTransport.h"
#include "platform/net/CurlHttpTransport.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

using Json = nlohmann::json;

// A base URL of "" builds a client that has no host to send to.
TelemetryClient::Context context(std::string baseURL = "https://telemetry.test/api/v1") {
    return {std::move(baseURL), "1.2.3", "Debian GNU/Linux 12 (bookworm)", "x86_64", "en-GB"};
}

// Also checks that every value is a string, so the bodies are flat objects of strings.
std::set<std::string> keysOf(const Json& object) {
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.insert(key);
        EXPECT_TRUE(value.is_string()) << key;
    }
    return keys;
}

TEST(TelemetrySwitchTest, SwitchesDecideWhatIsSent) {
    struct Case {
        const char* name;
        std::optional<bool> telemetry;  // absent: nothing stored
        std::optional<bool> crashes;
        bool helloSent;
        bool crashSent;
    };
    // A crash report needs both switches on: turning install counts off stops crash reports too.
    const Case cases[] = {
        {"nothing stored: both on", std::nullopt, std::nullopt, true, true},
        {"both on", true, true, true, true},
        {"install counts off, crash reports on", false, true, false, false},
        {"install counts on, crash reports off", true, false, true, false},
        {"both off", false, false, false, false},
        {"only crash reports stored off", std::nullopt, false, true, false},
    };
    for (const auto& c : cases) {
        MemoryUserDefaults defaults;
        RecordingHttpTransport transport;
        TelemetryClient client(defaults, &transport, context());
        // Unset switches stay absent in the defaults, which reads as on.
        if (c.telemetry) client.setTelemetryEnabled(*c.telemetry);
        if (c.crashes) client.setCrashReportsEnabled(*c.crashes);
        EXPECT_EQ(client.telemetryEnabled(), c.telemetry.value_or(true)) << c.name;
        EXPECT_EQ(client.crashReportsEnabled(), c.crashes.value_or(true)) << c.name;

        // Both calls run in every case; the expected list keeps hello before crash.
        client.hello();
        client.reportCrash("SIGSEGV", "boom", "frame 0");
        std::vector<std::string> urls;
        for (const auto& request : transport.requests()) urls.push_back(request.url);
        std::vector<std::string> expected;
        if (c.helloSent) expected.push_back("https://telemetry.test/api/v1/hello");
        if (c.crashSent) expected.push_back("https://telemetry.test/api/v1/crash");
        EXPECT_EQ(urls, expected) << c.name;
    }
}

// The file may hold either switch turned off; what cannot be read must not
// count as the default "on".
TEST(TelemetrySwitchTest, SettingsThatCannotBeReadCountAsSwitchedOff) {
    test::TempDir dir;
    // A plist cut off before its end cannot be read, and both switches then read as off, not only
    // the one it names.
    test::writeFile(dir / "settings.plist", "<plist><dict><key>QuarnTelemetryEnabled</key><false/>");
    FileUserDefaults defaults(dir / "settings.plist");
    RecordingHttpTransport transport;
    TelemetryClient client(defaults, &transport, context());
    EXPECT_FALSE(client.telemetryEnabled());
    EXPECT_FALSE(client.crashReportsEnabled());
    client.hello();
    client.reportCrash("SIGSEGV", "boom", "frame 0");
    EXPECT_TRUE(transport.requests().empty());

    // Switched on by the user in this run: that choice stands.
    client.setTelemetryEnabled(true);
    EXPECT_TRUE(client.telemetryEnabled());
    // Turning one switch on leaves the other off.
    EXPECT_FALSE(client.crashReportsEnabled());
}

TEST(TelemetrySwitchTest, SwitchesAreStoredAsBools) {
    test::TempDir dir;
    FileUserDefaults defaults(dir / "settings.plist");
    // No transport is needed just to store switches.
    TelemetryClient client(defaults, nullptr, context());
    client.setTelemetryEnabled(false);
    client.setCrashReportsEnabled(true);
    FileUserDefaults reread(dir / "settings.plist");
    // Read back through a fresh reader, so the values come from the file, stored as booleans
    // rather than strings.
    EXPECT_EQ(reread.boolFor("QuarnTelemetryEnabled"), false);
    EXPECT_EQ(reread.boolFor("QuarnCrashReportsEnabled"), true);
}

TEST(TelemetryInstallIDTest, MadeOnceStoredAndReplacedWhenEmpty) {
    // Upper-case hex in version 4 layout: the third group starts with 4 and the fourth with 8, 9,
    // A or B.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    MemoryUserDefaults defaults;
    TelemetryClient client(defaults, nullptr, context());

    const std::string first = client.installID();
    EXPECT_TRUE(std::regex_match(first, uuid)) << first;
    EXPECT_EQ(defaults.stringFor("QuarnInstallID"), first);
    // The stored ID is returned again rather than a new one.
    EXPECT_EQ(client.installID(), first);

    // An empty stored string counts as no ID, and a fresh one replaces it.
    defaults.set("QuarnInstallID", std::string());
    const std::string replaced = client.installID();
    EXPECT_TRUE(std::regex_match(replaced, uuid)) << replaced;
    EXPECT_NE(replaced, first);
    EXPECT_EQ(defaults.stringFor("QuarnInstallID"), replaced);

    // Any non-empty value is kept as stored, whatever its form.
    defaults.set("QuarnInstallID", std::string("kept-as-stored"));
    EXPECT_EQ(client.installID(), "kept-as-stored");
}

TEST(TelemetryMessageTest, InstallCountBody) {
    MemoryUserDefaults defaults;
    defaults.set("QuarnInstallID", std::string("ID-1"));
    RecordingHttpTransport transport;
    TelemetryClient(defaults, &transport, context()).hello();

    const auto requests = transport.requests();
    ASSERT_EQ(requests.size(), 1u);
    const HttpRequest& request = requests.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url, "https://telemetry.test/api/v1/hello");
    EXPECT_EQ(request.timeoutSeconds, 10);
    // Content-Type is the only header the client sets itself.
    EXPECT_EQ(request.headers, (decltype(request.headers){{"Content-Type", "application/json"}}));
    const Json body = Json::parse(request.body);
    // The body must equal the library's compact dump of its own parse, so it carries no extra
    // spaces or line breaks.
    EXPECT_EQ(request.body, body.dump()) << "compact JSON";
    EXPECT_EQ(keysOf(body), (std::set<std::string>{"install_id", "version", "os", "arch", "locale"}));
    EXPECT_EQ(body["install_id"], "ID-1");
    EXPECT_EQ(body["version"], "1.2.3");
    EXPECT_EQ(body["os"], "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(body["arch"], "x86_64");
    EXPECT_EQ(body["locale"], "en-GB");
}

// The message is cut to 4000 characters and the stack to 200000, counted in characters and not
// bytes. For 4500 two-byte characters, 4000 are kept, which is 8000 bytes; "x" followed by 4100
// four-byte characters keeps "x" and 3999 of them.
TEST(TelemetryMessageTest, CrashReportBodyCutsByCharacters) {
    struct Case {
        const char* name;
        std::string message;
        std::string stack;
        std::string sentMessage;
        std::string sentStack;
    };
    const std::string e = "\u00e9";       // two bytes
    const std::string han = "\u6f22";     // three bytes
    const std::string face = "\U0001F600";  // four bytes
    const auto times = [](const std::string& unit, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += unit;
        return out;
    };
    const Case cases[] = {
        {"short texts unchanged", "Bad access", "0 main", "Bad access", "0 main"},
        {"exactly at the limits", std::string(4000, 'm'), std::string(200000, 's'), std::string(4000, 'm'),
         std::string(200000, 's')},
        {"ASCII over the limits", std::string(4001, 'm'), std::string(250000, 's'), std::string(4000, 'm'),
         std::string(200000, 's')},
        {"two-byte characters", times(e, 4500), times(han, 200001), times(e, 4000), times(han, 200000)},
        {"four-byte characters", "x" + times(face, 4100), times(face, 3), "x" + times(face, 3999), times(face, 3)},
    };
    for (const auto& c : cases) {
        MemoryUserDefaults defaults;
        defaults.set("QuarnInstallID", std::string("ID-2"));
        RecordingHttpTransport transport;
        TelemetryClient(defaults, &transport, context()).reportCrash("SIGABRT", c.message, c.stack);

        const auto requests = transport.requests();
        ASSERT_EQ(requests.size(), 1u) << c.name;
        EXPECT_EQ(requests[0].url, "https://telemetry.test/api/v1/crash") << c.name;
        // Crash reports get 15 seconds, against 10 for hello.
        EXPECT_EQ(requests[0].timeoutSeconds, 15) << c.name;
        const Json body = Json::parse(requests[0].body);
        // Unlike hello, the crash body carries signal, message and stack, and no arch or locale.
        EXPECT_EQ(keysOf(body),
                  (std::set<std::string>{"install_id", "version", "os", "signal", "message", "stack"}))
            << c.name;
        EXPECT_EQ(body["install_id"], "ID-2") << c.name;
        EXPECT_EQ(body["signal"], "SIGABRT") << c.name;
        EXPECT_EQ(body["message"], c.sentMessage) << c.name;
        EXPECT_EQ(body["stack"], c.sentStack) << c.name;
    }
}

TEST(TelemetryMessageTest, BrokenUTF8IsCountedAndSentReplaced) {
    // A stray byte counts as one character and goes out as U+FFFD.
    EXPECT_EQ(TelemetryClient::prefixCharacters("ab\xff" "cd", 3), "ab\xff");
    // Each byte of a three-byte sequence missing its last byte counts as one character, while the
    // complete sequence below counts as one.
    EXPECT_EQ(TelemetryClient::prefixCharacters("\xe6\xbc" "x", 2), "\xe6\xbc");
    EXPECT_EQ(TelemetryClient::prefixCharacters("\xe6\xbc\xa2z", 1), "\xe6\xbc\xa2");

    MemoryUserDefaults defaults;
    RecordingHttpTransport transport;
    TelemetryClient(defaults, &transport, context()).reportCrash("SIGBUS", "bad \xff byte", "");
    ASSERT_EQ(transport.requests().size(), 1u);
    // The stray byte is counted as it stands but is sent as the replacement character U+FFFD.
    EXPECT_EQ(Json::parse(transport.requests()[0].body)["message"], "bad \uFFFD byte");
}

TEST(TelemetryMessageTest, NoHostOrNoTransportSendsNothing) {
    MemoryUserDefaults defaults;
    RecordingHttpTransport transport;
    TelemetryClient noHost(defaults, &transport, context(""));
    noHost.hello();
    noHost.reportCrash("SIGSEGV", "m", "s");
    EXPECT_TRUE(transport.requests().empty());
    // Without a host the client does not even create an install ID.
    EXPECT_FALSE(defaults.contains("QuarnInstallID"));

    TelemetryClient noTransport(defaults, nullptr, context());
    noTransport.hello();  // nothing to send with: returns quietly

    // An empty host gives an empty base; a host gives https, the host and /api/v1.
    EXPECT_EQ(TelemetryClient::serviceBase(""), "");
    EXPECT_EQ(TelemetryClient::serviceBase("quarn.example"), "https://quarn.example/api/v1");
    // The default build names no service.
    EXPECT_EQ(TelemetryClient::Context::current().baseURL, TelemetryClient::serviceBase(build::telemetryHost));
}

TEST(TelemetryMessageTest, SharedClientSendsOnlyWithTheBuildsHost) {
    RecordingHttpTransport transport;
    TelemetryClient& shared = TelemetryClient::shared();
    shared.hello();  // no transport handed in yet: nothing to send with
    shared.setTransport(&transport);
    shared.hello();
    // Reset because the shared client outlives this test, while the transport is a local about to
    // be destroyed.
    shared.setTransport(nullptr);
    const auto requests = transport.requests();
    // What is expected depends on whether the build was given a telemetry host.
    if (std::string_view(build::telemetryHost).empty()) {
        EXPECT_TRUE(requests.empty());
    } else {
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].url, "https://" + std::string(build::telemetryHost) + "/api/v1/hello");
    }
}

TEST(TelemetryMessageTest, ContextOfThisMachine) {
    const auto current = TelemetryClient::Context::current();
    EXPECT_EQ(current.version, build::version);
    EXPECT_FALSE(current.os.empty());
    EXPECT_NE(current.arch, "");
    EXPECT_FALSE(current.locale.empty());
}

class LoopbackTest : public testing::Test {
protected:
    void SetUp() override {
        // The loopback server must be reached directly.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    }
};

TEST_F(LoopbackTest, MessagesArriveAsJsonPosts) {
    test::LoopbackServer server;
    MemoryUserDefaults defaults;
    TelemetryClient client(defaults, &CurlHttpTransport::shared(), context(server.origin() + "/api/v1"));
    client.hello();
    // The 300000-byte stack is cut to 200000 on the way out.
    client.reportCrash("SIGSEGV", "Segmentation fault", std::string(300000, 'f'));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/v1/hello");
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/api/v1/crash");
    for (const auto& request : requests) {
        EXPECT_EQ(request.headers.at("content-type"), "application/json");
        // Curl can add an Expect: 100-continue header to larger POSTs; the test checks that none
        // arrives.
        EXPECT_EQ(request.headers.count("expect"), 0u);
    }
    const Json hello = Json::parse(requests[0].body);
    // The ID hello made and stored is the one client.installID() now returns.
    EXPECT_EQ(hello["install_id"], client.installID());
    EXPECT_EQ(hello["locale"], "en-GB");
    const Json crash = Json::parse(requests[1].body);
    EXPECT_EQ(crash["message"], "Segmentation fault");
    EXPECT_EQ(crash["stack"].get<std::string>().size(), 200000u);
}

TEST_F(LoopbackTest, TransportReportsStatusWithoutFollowingRedirects) {
    test::LoopbackServer server(test::LoopbackServer::Answer::status, 302, "/elsewhere");
    HttpRequest request;
    request.url = server.origin() + "/api/v1/hello";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = "{\"k\":\"v\"}";
    request.timeoutSeconds = 10;
    const HttpResponse response = CurlHttpTransport::shared().send(request);
    // A redirect status still counts as completed; the transport reports it rather than following
    // the Location, so the server sees one request.
    EXPECT_TRUE(response.completed);
    EXPECT_EQ(response.status, 302);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, "{\"k\":\"v\"}");
}

TEST_F(LoopbackTest, SilentServerEndsAtTheTimeOut) {
    test::LoopbackServer server(test::LoopbackServer::Answer::silence);
    HttpRequest request;
    request.url = server.origin() + "/api/v1/crash";
    request.body = "{}";
    // Timeouts take fractions of a second.
    request.timeoutSeconds = 0.3;
    const HttpResponse response = CurlHttpTransport::shared().send(request);
    EXPECT_FALSE(response.completed);
    EXPECT_TRUE(response.timedOut);
    EXPECT_FALSE(response.error.empty());
    // The server records the request before falling silent, so it arrived even though no answer
    // came.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(LoopbackTest, OnlyHttpAndHttpsAreSpoken) {
    test::TempDir dir;
    test::writeFile(dir / "secret", "local file");
    HttpRequest request;
    // A file URL must be refused rather than read: the response is not completed and carries an
    // error.
    request.url = "file://" + (dir / "secret").string();
    const HttpResponse response = CurlHttpTransport::shared().send(request);
    EXPECT_FALSE(response.completed);
    EXPECT_FALSE(response.error.empty());
}

}  // namespace
}  // namespace quarn
