// An app icon drawn from an SVG file that any program of the user may have
// written. The SVG renderer would also read gzip-compressed files and UTF-16
// text, so it is never handed the file or its raw bytes: the bytes are
// inflated here (to a bounded size) and decoded to text, that text is
// checked, and the very same text, its encoding fixed, is what the renderer
// parses, in the icon worker (IconWorker.h), whose limits bound its memory
// and time. A text that could make the renderer open anything (another
// file, a style sheet, an entity, an embedded image that is not plain PNG,
// JPEG or GIF data) is refused. Safe on any thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace quarn::svg_icon {

// Larger texts, once inflated, are refused.
inline constexpr qsizetype maxTextBytes = 4 * 1024 * 1024;

// The text of an SVG file's bytes: inflated when gzip-compressed, decoded
// from UTF-16 when it starts with a byte-order mark, else from the encoding
// its XML declaration names (ISO-8859-1, …), UTF-8 when it names none.
// Absent for a compressed file that inflates past maxTextBytes or is
// damaged, for an encoding that is unknown, and for UTF-32 and UTF-16
// without a mark.
std::optional<QString> text(const QByteArray& bytes);

// Whether `text` is a well-formed SVG that refers to nothing outside itself:
// references only to its own parts ("#id") and embedded PNG, JPEG or GIF
// data, no entities, style-sheet imports or xml-stylesheet instructions.
bool isSelfContained(const QString& text);

// The drawing of a text isSelfContained() accepted, scaled to fit `pixels`
// square, its shape kept; null when it does not parse, or its own size is
// empty or wider or taller than `maxSide`. Call only in the icon worker:
// nothing here bounds the renderer's work.
QImage render(const QString& text, int pixels, int maxSide);

}  // namespace quarn::svg_icon
