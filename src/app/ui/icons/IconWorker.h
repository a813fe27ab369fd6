// The icon worker: this program started again by IconDecoder (with
// `argument` first), the only process that hands icon files' bytes to the
// image decoders and the SVG renderer. Those are code Quarn does not own,
// and a file of a few kilobytes can make them allocate gigabytes or work for
// minutes, so the worker runs offscreen under the system's limits, set
// before it reads any request: its data may grow a fixed headroom above its
// size once started, and each icon gets a fixed budget of CPU time. A decode
// that passes a limit ends the worker; the app refuses that icon and starts
// another worker for the next.
//
// It reads requests from its starter and answers each, one at a time:
//   request: RequestHead, then `length` bytes (the file's bytes, or for an
//            SVG the text the app checked, as UTF-16)
//   reply:   ReplyHead, then width x height premultiplied ARGB32 pixels,
//            row by row; 0 x 0 when the picture is refused
// After its start it sends `ready` once.
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::icon_worker {

// The argument that makes the program a worker; the entry point (main)
// hands its arguments to run() when it is the first.
inline constexpr const char* argument = "--icon-worker";
// Sent once the worker has started and set its limits.
inline constexpr uint32_t ready = 0x51494b57;  // "QIKW"

enum class Kind : uint32_t {
    png = 1,
    xpm = 2,
    svg = 3,  // the text of an SVG checked by svg_icon::isSelfContained, as UTF-16
};

struct RequestHead {
    uint32_t kind = 0;
    uint32_t pixels = 0;  // the side of the square drawn, in device pixels
    uint32_t length = 0;  // of the bytes that follow
};

struct ReplyHead {
    uint32_t width = 0;
    uint32_t height = 0;
};

// Larger squares are not drawn.
inline constexpr uint32_t maxPixels = 1024;
// Longer requests are not read: an SVG's text of at most svg_icon::maxTextBytes, as UTF-16.
inline constexpr uint32_t maxRequestBytes = 8 * 1024 * 1024;
// Pictures wider or taller than this are refused before they are decoded.
inline constexpr int maxSide = 2048;

// What the worker is given.
struct Limits {
    uint64_t memoryBytes = 0;  // above its size once started
    int cpuSeconds = 0;        // for each icon
};

// Whether the program was started as a worker.
bool requested(int argc, char** argv);
// The arguments that start the program as a worker of `parent` with `limits`.
std::vector<std::string> arguments(int32_t parent, const Limits& limits);
// The worker's whole life, until its starter closes the socket or goes;
// the program's exit status.
int run(int argc, char** argv);

// The picture `bytes` hold, as `kind`, fitted into a transparent square of
// `pixels` a side, its shape kept; null when it does not decode or is
// wider or taller than maxSide. Call only in the worker: nothing here
// bounds the decoders' work.
QImage draw(Kind kind, const QByteArray& bytes, int pixels);

}  // namespace quarn::icon_worker
