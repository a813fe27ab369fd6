// An app icon drawn from an SVG file that any program of the user may have
// written. The SVG renderer would also read gzip-compressed files and UTF-16
// text, so it is never handed the file or its raw bytes: the bytes are
// inflated here (to a bounded size) and decoded to text, that text is
// checked, and the very same text, its encoding fixed, is what the renderer
// parses. A text that could make the renderer open anything (another file,
// a style sheet, an entity, an embedded image that is not plain PNG, JPEG or
// GIF data) is refused, and so is one whose drawing would expand past a bound
// or whose embedded pictures would take more memory or decoding than one.
// Safe on any thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace quarn::svg_icon {

// Larger texts, once inflated, are refused.
inline constexpr qsizetype maxTextBytes = 4 * 1024 * 1024;
// More elements drawn, counting each reuse (<use>) of a part as often as it
// is drawn, and the drawing is refused.
inline constexpr int maxDrawnElements = 50'000;
// Elements nested deeper are refused.
inline constexpr int maxDepth = 100;
// More pixels in all embedded images together, and the text is refused:
// the renderer decodes every <image> whole while it parses, drawn or not,
// so a few kilobytes of compressed data could otherwise take gigabytes. At
// four bytes a pixel, 32 MiB decoded at most: the masks of Adwaita's own
// preferences-desktop-appearance-symbolic.svg are 7.4 million pixels. A
// picture counts as its decoder allocates it: a GIF as the larger of its
// logical screen and its frames, whatever its header's size scan reports.
inline constexpr qint64 maxEmbeddedPixels = 8 * 1024 * 1024;
// An embedded JPEG of more scans is refused: the decoder goes over the
// whole picture again at each scan, so a few bytes of repeated scans could
// take minutes. libjpeg's progressive mode writes 10 for a colour picture
// (18 for CMYK).
inline constexpr int maxJpegScans = 32;

// The text of an SVG file's bytes: inflated when gzip-compressed, decoded
// from UTF-16 when it starts with a byte-order mark, else from the encoding
// its XML declaration names (ISO-8859-1, …), UTF-8 when it names none.
// Absent for a compressed file that inflates past maxTextBytes or is
// damaged, for an encoding that is unknown, and for UTF-32 and UTF-16
// without a mark.
std::optional<QString> text(const QByteArray& bytes);

// Whether `text` is a well-formed SVG that refers to nothing outside itself:
// references only to its own parts ("#id") and embedded PNG, JPEG or GIF
// data, no entities, style-sheet imports or xml-stylesheet instructions, a
// drawing within maxDrawnElements and maxDepth, and embedded images of at
// most maxEmbeddedPixels in all, no JPEG among them of more than
// maxJpegScans scans.
bool isSelfContained(const QString& text);

// The drawing of an SVG file's bytes scaled to fit `pixels` square, its
// shape kept; null when the text is refused, does not parse, or its own
// size is empty or wider or taller than `maxSide`.
QImage draw(const QByteArray& bytes, int pixels, int maxSide);

}  // namespace quarn::svg_icon
