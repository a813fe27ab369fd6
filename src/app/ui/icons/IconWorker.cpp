#include "app/ui/icons/IconWorker.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QThreadPool>

#include <atomic>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "app/ui/icons/SvgIcon.h"
#include "platform/HelperProcess.h"

namespace quarn::icon_worker {
namespace {

// Allocations above this many megabytes are refused by Qt's image readers,
// embedded images included; an icon drawn at list size needs a tiny
// fraction of it.
constexpr int allocationLimitMegabytes = 32;

constexpr std::string_view parentKey = "--parent=";
constexpr std::string_view memoryKey = "--memory=";
constexpr std::string_view cpuKey = "--cpu=";

// The number after `key` in `word`, when `word` starts with it.
template <typename T>
std::optional<T> valueOf(std::string_view word, std::string_view key) {
    if (!word.starts_with(key)) return std::nullopt;
    word.remove_prefix(key.size());
    T value{};
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// A raster file decoded as the format its name promises, at the size drawn.
QImage drawRaster(const QByteArray& bytes, const char* format, int pixels) {
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Only that format: no other decoder sees the bytes.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > maxSide || size.height() > maxSide) return {};
    const QSize target = size.scaled(pixels, pixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    reader.setScaledSize(target);
    QImage image = reader.read();
    if (!image.isNull() && image.size() != target) {
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

// Whether a picture embedded in the SVG being drawn could not be decoded:
// the renderer draws the rest without it, and says so only in a warning.
std::atomic<bool> pictureLost = false;

void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && QByteArrayView(context.category) == "qt.svg" &&
        message.startsWith(QLatin1String("Could not create image"))) {
        pictureLost = true;
    }
}

// One request read and answered; false once the starter is gone.
bool serve(int socket, int cpuSeconds) {
    RequestHead head;
    if (!helper_side::receive(socket, &head, sizeof head)) return false;
    if (head.length > maxRequestBytes) return false;
    QByteArray bytes(static_cast<qsizetype>(head.length), Qt::Uninitialized);
    if (!helper_side::receive(socket, bytes.data(), static_cast<size_t>(bytes.size()))) return false;

    QImage image;
    if (head.pixels >= 1 && head.pixels <= maxPixels) {
        // The budget is this icon's, whatever the ones before it took.
        if (!helper_side::limitCpu(cpuSeconds)) return false;
        image = draw(static_cast<Kind>(head.kind), bytes, static_cast<int>(head.pixels));
    }
    const ReplyHead reply{static_cast<uint32_t>(image.width()), static_cast<uint32_t>(image.height())};
    if (!helper_side::send(socket, &reply, sizeof reply)) return false;
    return image.isNull() || helper_side::send(socket, image.constBits(), static_cast<size_t>(image.sizeInBytes()));
}

}  // namespace

bool requested(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], argument) == 0; }

std::vector<std::string> arguments(int32_t parent, const Limits& limits) {
    return {argument, std::string(parentKey) + std::to_string(parent),
            std::string(memoryKey) + std::to_string(limits.memoryBytes),
            std::string(cpuKey) + std::to_string(limits.cpuSeconds)};
}

int run(int argc, char** argv) {
    std::optional<int32_t> parent;
    std::optional<uint64_t> memory;
    std::optional<int> cpu;
    for (int i = 2; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (auto value = valueOf<int32_t>(word, parentKey)) parent = value;
        if (auto value = valueOf<uint64_t>(word, memoryKey)) memory = value;
        if (auto value = valueOf<int>(word, cpuKey)) cpu = value;
    }
    if (!parent || !memory || !cpu || *cpu < 1) return 2;
    const std::optional<int> socket = helper_side::begin(*parent);
    if (!socket) return 1;

    // Offscreen, with no theme of the desktop's: the worker draws into
    // images and talks to nothing but its starter. Fonts are the system's,
    // for SVG text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    QGuiApplication application(argc, argv);
    qInstallMessageHandler(watchMessages);
    QImageReader::setAllocationLimit(allocationLimitMegabytes);
    // The requests are served on the one thread of Qt's pool, which Qt's
    // image code then never splits its work across: no thread is started
    // once the limits are set (a thread's stack is data too, and a pool
    // thread that cannot start would leave the work waiting for it).
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
    int status = 0;
    pool->start([&status, socket = *socket, memory = *memory, cpu = *cpu] {
        // Its size now is what it needs to start; each icon may take the headroom above it.
        if (!helper_side::limitMemory(memory)) {
            status = 1;
            return;
        }
        if (!helper_side::send(socket, &ready, sizeof ready)) return;
        while (serve(socket, cpu)) {
        }
    });
    pool->waitForDone();
    return status;
}

QImage draw(Kind kind, const QByteArray& bytes, int pixels) {
    if (pixels <= 0) return {};
    QImage image;
    switch (kind) {
        case Kind::png: image = drawRaster(bytes, "png", pixels); break;
        case Kind::xpm: image = drawRaster(bytes, "xpm", pixels); break;
        case Kind::svg: {
            if (bytes.size() % 2 != 0) return {};
            const QString text(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
            pictureLost = false;
            image = svg_icon::render(text, pixels, maxSide);
            // A picture that is damaged, or did not fit in the worker's memory: the
            // icon is refused, not drawn without it.
            if (pictureLost) return {};
            break;
        }
    }
    if (image.isNull()) return {};

    QImage square(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage(QPoint((pixels - image.width()) / 2, (pixels - image.height()) / 2), image);
    painter.end();
    return square;
}

}  // namespace quarn::icon_worker
