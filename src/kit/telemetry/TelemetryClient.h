// The user's two privacy switches and the only messages that leave the
// machine: an anonymous install count and crash reports, sent as JSON to
// the service named at build time. With no service host nothing is sent.
// The installation is known to the service only by a random identifier.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace quarn {

class HttpTransport;
class UserDefaults;

class TelemetryClient {
public:
    static constexpr const char* telemetryEnabledKey = "QuarnTelemetryEnabled";
    static constexpr const char* crashReportsEnabledKey = "QuarnCrashReportsEnabled";
    static constexpr const char* installIDKey = "QuarnInstallID";
    static constexpr double helloTimeoutSeconds = 10;
    static constexpr double crashTimeoutSeconds = 15;
    // Longest message and stack of a crash report, in characters (Unicode scalars).
    static constexpr std::size_t messageLimit = 4000;
    static constexpr std::size_t stackLimit = 200000;

    // What the messages say about this installation, and where they go.
    struct Context {
        std::string baseURL;  // the service base ("https://<host>/api/v1"); empty: nothing is sent
        std::string version;  // the app's version
        std::string os;       // the operating system's name and version
        std::string arch;     // the machine's processor architecture
        std::string locale;   // the user's first preferred language

        // From the build (service host, version) and the platform.
        static Context current();
    };

    // The service base for a host: "https://" + host + "/api/v1"; empty for no host.
    static std::string serviceBase(std::string_view host);

    // `transport` may be null, and then nothing is sent.
    TelemetryClient(UserDefaults& defaults, const HttpTransport* transport, Context context);
    TelemetryClient(const TelemetryClient&) = delete;
    TelemetryClient& operator=(const TelemetryClient&) = delete;

    // The instance over the standard user defaults and Context::current().
    // It sends nothing until the app hands it a transport.
    static TelemetryClient& shared();
    void setTransport(const HttpTransport* transport) { transport_.store(transport); }

    // Install counts on; true while nothing is stored, false while the
    // stored settings cannot be read.
    bool telemetryEnabled() const;
    void setTelemetryEnabled(bool enabled);
    // Crash reports on; true while nothing is stored, false while the
    // stored settings cannot be read.
    bool crashReportsEnabled() const;
    void setCrashReportsEnabled(bool enabled);

    // Whether this build names a service to send to; without one nothing
    // is ever sent, whatever the switches say.
    bool hasService() const { return !context_.baseURL.empty(); }

    // The stored identifier; a new random UUID is made and stored when
    // none (or an empty one) is stored.
    std::string installID() const;

    // Sends the install count when install counts are on. Blocks until the
    // reply or the time-out; the reply and any failure are dropped.
    void hello() const;
    // Sends a crash report when install counts and crash reports are both
    // on; the message and stack are cut to their limits. Blocks like hello().
    void reportCrash(std::string_view signal, std::string_view message, std::string_view stack) const;

    // The first `limit` characters of `text`; a byte that starts no valid
    // UTF-8 sequence counts as one character.
    static std::string_view prefixCharacters(std::string_view text, std::size_t limit);

private:
    bool switchedOn(const char* key) const;
    void post(std::string_view component, std::string body, double timeoutSeconds) const;

    UserDefaults& defaults_;
    std::atomic<const HttpTransport*> transport_;
    const Context context_;
};

}  // namespace quarn
