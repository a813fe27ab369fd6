/*
 * Builds the context and JSON bodies for the telemetry service and posts them through an HTTP
 * transport, keeping the on/off switches and the install identifier in user defaults.
 * Context::current gathers the version, OS, architecture and first preferred language once for the
 * shared client. hello and reportCrash check the switches, the base URL and the transport before
 * building a body, and post sends it without looking at the reply. While transport_ holds null, as
 * it does in the shared client when created, nothing is sent.
 */
#include "kit/telemetry/TelemetryClient.h"

#include "platform/TextUtil.h"

#include <algorithm>
#include <mutex>
#include <random>

#include <nlohmann/json.hpp>

#include "BuildConfig.h"
#include "platform/HttpTransport.h"
#include "platform/LocalTime.h"
#include "platform/SystemInfo.h"
#include "platform/UserDefaults.h"

namespace quarn {
namespace {

using Json = nlohmann::json;

// Used when the build gives an empty version.
constexpr const char* fallbackVersion = "0.1.0";
constexpr const char* fallbackLocale = "en";

// Two first reads in this process agree on one identifier.
std::mutex installIDMutex;

// A random (version 4) UUID in its usual upper-case text form.
std::string makeUUID() {
    // Each call gives an unsigned int whose low 32 bits fill four bytes, low byte first.
    std::random_device random;
    unsigned char bytes[16];
    for (size_t i = 0; i < sizeof bytes; i += 4) {
        const uint32_t word = random();
        for (size_t k = 0; k < 4; ++k) bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
    // Sets the high nibble of byte 6 to 4 and the top two bits of byte 8 to 10, so the text reads
    // xxxxxxxx-xxxx-4xxx-[89AB]xxx-xxxxxxxxxxxx.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    text.reserve(36);
    constexpr const char* hex = "0123456789ABCDEF";
    for (size_t i = 0; i < sizeof bytes; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 0x0F];
    }
    return text;
}

// Compact JSON; bytes that are not UTF-8 become U+FFFD instead of failing.
std::string compact(const Json& object) { return object.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

TelemetryClient::Context TelemetryClient::Context::current() {
    Context context;
    // An empty host gives an empty base URL, which stops every send from hello and reportCrash.
    context.baseURL = serviceBase(build::telemetryHost);
    context.version = std::string_view(build::version).empty() ? fallbackVersion : build::version;
    context.os = sysinfo::operatingSystemText();
    context.arch = sysinfo::machineArchitecture();
    const auto languages = preferredLanguages();
    // Only the first preferred language is sent; with none, "en" is used.
    context.locale = languages.empty() ? fallbackLocale : languages.front();
    return context;
}

std::string TelemetryClient::serviceBase(std::string_view host) {
    if (host.empty()) return {};
    return "https://" + std::string(host) + "/api/v1";
}

TelemetryClient::TelemetryClient(UserDefaults& defaults, const HttpTransport* transport, Context context)
    : defaults_(defaults), transport_(transport), context_(std::move(context)) {}

TelemetryClient& TelemetryClient::shared() {
    // Created on first call with no transport.
    static TelemetryClient client(UserDefaults::standard(), nullptr, Context::current());
    return client;
}

bool TelemetryClient::switchedOn(const char* key) const {
    // A stored value, on or off, decides; with none stored the switch is on unless the settings
    // could not be read, and then it is off.
    if (const std::optional<bool> stored = defaults_.boolFor(key)) return *stored;
    // Settings that cannot be read may well hold the switch turned off.
    return !defaults_.unreadable();
}

bool TelemetryClient::telemetryEnabled() const { return switchedOn(telemetryEnabledKey); }

void TelemetryClient::setTelemetryEnabled(bool enabled) { defaults_.set(telemetryEnabledKey, enabled); }

bool TelemetryClient::crashReportsEnabled() const { return switchedOn(crashReportsEnabledKey); }

void TelemetryClient::setCrashReportsEnabled(bool enabled) { defaults_.set(crashReportsEnabledKey, enabled); }

std::string TelemetryClient::installID() const {
    // Checked twice: the first read skips the lock once an identifier exists, and the second,
    // under the lock, keeps two threads in this process that both found none from saving different
    // ones. An empty stored string counts as none and is replaced.
    if (auto stored = defaults_.stringFor(installIDKey); stored && !stored->empty()) return *stored;
    std::lock_guard lock(installIDMutex);
    if (auto stored = defaults_.stringFor(installIDKey); stored && !stored->empty()) return *stored;
    std::string made = makeUUID();
    defaults_.set(installIDKey, made);
    return made;
}

void TelemetryClient::hello() const {
    if (!telemetryEnabled()) return;
    // post loads transport_ again and checks it itself, so a transport cleared in between only
    // drops the send.
    if (context_.baseURL.empty() || transport_.load() == nullptr) return;
    const Json body = {
        {"install_id", installID()}, {"version", context_.version}, {"os", context_.os},
        {"arch", context_.arch},     {"locale", context_.locale},
    };
    post("hello", compact(body), helloTimeoutSeconds);
}

void TelemetryClient::reportCrash(std::string_view signal, std::string_view message, std::string_view stack) const {
    // Crash reports need both switches on, so turning telemetry off stops them too.
    if (!telemetryEnabled() || !crashReportsEnabled()) return;
    if (context_.baseURL.empty() || transport_.load() == nullptr) return;
    // Message and stack are cut to messageLimit and stackLimit characters; unlike hello, this body
    // has no arch or locale.
    const Json body = {
        {"install_id", installID()},
        {"version", context_.version},
        {"os", context_.os},
        {"signal", std::string(signal)},
        {"message", std::string(prefixCharacters(message, messageLimit))},
        {"stack", std::string(prefixCharacters(stack, stackLimit))},
    };
    post("crash", compact(body), crashTimeoutSeconds);
}

void TelemetryClient::post(std::string_view component, std::string body, double timeoutSeconds) const {
    const HttpTransport* transport = transport_.load();
    if (transport == nullptr) return;
    HttpRequest request;
    request.method = "POST";
    request.url = context_.baseURL + "/" + std::string(component);
    request.headers = {{"Content-Type", "application/json"}};
    request.body = std::move(body);
    request.timeoutSeconds = timeoutSeconds;
    transport->send(request);  // nothing of the reply is used, failures included
}

std::string_view TelemetryClient::prefixCharacters(std::string_view text, std::size_t limit) {
    size_t offset = 0;
    for (size_t count = 0; count < limit && offset < text.size(); ++count) {
        // Advances by the sequence length utf8SequenceLength reports, at least one byte so a zero
        // cannot stall the loop; a last step past the end is clamped by substr. With limit 2,
        // "aéb" (é two bytes) gives offset 3 and returns "aé".
        offset += std::max<size_t>(1, text::utf8SequenceLength(text.substr(offset)));
    }
    return text.substr(0, offset);
}

}  // namespace quarn
