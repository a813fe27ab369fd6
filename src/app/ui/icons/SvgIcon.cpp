#include "app/ui/icons/SvgIcon.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace quarn::svg_icon {
namespace {

// Allocations above this many megabytes are refused by the image readers,
// embedded images included; an icon drawn at list size needs a tiny
// fraction of it.
constexpr int allocationLimitMegabytes = 32;

bool startsWith(const QByteArray& bytes, const char* prefix, qsizetype length) {
    return bytes.size() >= length && std::equal(prefix, prefix + length, bytes.constData());
}

// The gzip member in `bytes` inflated, or absent when it is damaged, is
// followed by anything, or inflates past `limit` bytes (found out after
// inflating at most limit + 1 bytes).
std::optional<QByteArray> inflateGzip(const QByteArray& bytes, qsizetype limit) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    QByteArray out;
    qsizetype used = 0;
    bool ended = false;
    for (;;) {
        if (used == out.size()) {
            if (out.size() > limit) break;
            out.resize(std::min<qsizetype>(out.size() * 2 + 64 * 1024, limit + 1));
        }
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = static_cast<uInt>(out.size() - used);
        const int result = inflate(&stream, Z_NO_FLUSH);
        used = out.size() - static_cast<qsizetype>(stream.avail_out);
        if (result == Z_STREAM_END) {
            ended = true;
            break;
        }
        // Z_BUF_ERROR: no progress is possible, the input ended early.
        if (result != Z_OK) break;
    }
    const bool whole = ended && stream.avail_in == 0 && used <= limit;
    inflateEnd(&stream);
    if (!whole) return std::nullopt;
    out.resize(used);
    return out;
}

// The encoding named by the XML declaration that opens `bytes`; absent when
// there is no declaration or it names none.
std::optional<QByteArray> declaredEncoding(const QByteArray& bytes) {
    static const QRegularExpression declaration(
        QStringLiteral(R"re(^\s*<\?xml\s[^>]*?\bencoding\s*=\s*(["'])([A-Za-z][A-Za-z0-9._:\-]*)\1)re"));
    // The declaration is short and ASCII in every 8-bit encoding.
    const auto match = declaration.match(QString::fromLatin1(bytes.left(256)));
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(2).toLatin1();
}

bool isWideEncoding(const QByteArray& name) {
    const QByteArray upper = name.toUpper();
    for (const char* wide : {"UTF-16", "UTF16", "UTF-32", "UTF32", "UCS-2", "UCS2", "UCS-4", "UCS4"}) {
        if (upper.startsWith(wide)) return true;
    }
    return false;
}

// A reference the renderer resolves inside the document or decodes from
// the text itself.
bool isInternal(const QString& target) {
    return target.startsWith(QLatin1Char('#')) || target.startsWith(QLatin1String("data:"));
}

// Every href="…" and url(…) in `text` refers inside the document, and no
// style sheet is imported. Applied to the raw text (comments, processing
// instructions and all) and to each decoded value, so that a reference
// spelled with character references is seen too.
bool referencesStayInside(const QString& text) {
    if (text.contains(QLatin1String("@import"), Qt::CaseInsensitive)) return false;
    static const QRegularExpression reference(
        QStringLiteral(R"re(href\s*=\s*(["'])\s*(.*?)\1|url\(\s*["']?\s*([^)"']*))re"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString target = (match.capturedLength(2) > 0 ? match.captured(2) : match.captured(3)).trimmed();
        if (!isInternal(target)) return false;
    }
    return true;
}

quint32 byteAt(const QByteArray& data, qsizetype at) { return static_cast<unsigned char>(data[at]); }

// The data sub-blocks that start at `at`, passed over: where the terminator
// block ends, or past the data when it ends first.
qsizetype afterGifSubBlocks(const QByteArray& data, qsizetype at) {
    while (at < data.size()) {
        const qsizetype length = byteAt(data, at);
        at += 1 + length;
        if (length == 0) break;
    }
    return at;
}

// The pixels a GIF decoder allocates for `data`: the larger side of the
// logical screen and of every frame, each way. The decoder draws frames
// onto an image of the whole screen, whatever the frames' own size (and
// Qt's size scan reports the frame's when the screen is much larger), so
// both are read from the blocks themselves: each block once, up to the
// trailer or to anything that is not a block, where the decoder stops too.
std::optional<qint64> gifPixels(const QByteArray& data) {
    constexpr qsizetype headerBytes = 13;
    constexpr qsizetype descriptorBytes = 10;
    if (data.size() < headerBytes) return std::nullopt;
    const auto little16 = [&data](qsizetype at) { return byteAt(data, at) | byteAt(data, at + 1) << 8; };
    const auto colourTable = [](quint32 flags) -> qsizetype { return (flags & 0x80) ? 3 << ((flags & 0x07) + 1) : 0; };
    quint32 width = little16(6);
    quint32 height = little16(8);
    qsizetype at = headerBytes + colourTable(byteAt(data, 10));
    while (at < data.size()) {
        const quint32 introducer = byteAt(data, at);
        if (introducer == 0x21) {  // an extension: its label, then its data
            at = afterGifSubBlocks(data, at + 2);
        } else if (introducer == 0x2c && at + descriptorBytes <= data.size()) {  // a frame
            width = std::max(width, little16(at + 5));
            height = std::max(height, little16(at + 7));
            // Its colour table and the code size byte, then its data.
            at = afterGifSubBlocks(data, at + descriptorBytes + colourTable(byteAt(data, at + 9)) + 1);
        } else {
            break;  // the trailer, or what the decoder cannot read either
        }
    }
    if (width == 0 || height == 0) return std::nullopt;
    return static_cast<qint64>(width) * height;
}

// The scans of a JPEG, counted in its markers up to its end, stopping
// once past `limit`. A progressive JPEG is decoded again over the whole
// picture at each scan, so the scans, not the bytes, make the cost: a
// repeated scan of a few bytes costs as much as the first.
int jpegScans(const QByteArray& data, int limit) {
    const auto* begin = reinterpret_cast<const unsigned char*>(data.constData());
    const auto* end = begin + data.size();
    const auto* at = begin + 2;  // past the start marker
    int scans = 0;
    while (end - at >= 2 && scans <= limit) {
        if (at[0] != 0xff) {  // stray bytes between segments, which the decoder passes over
            ++at;
            continue;
        }
        const unsigned marker = at[1];
        if (marker == 0xff) {  // fill
            ++at;
            continue;
        }
        if (marker == 0xd9) break;  // the end of the picture
        if ((marker >= 0xd0 && marker <= 0xd7) || marker == 0x01 || marker == 0x00) {  // no segment of its own
            at += 2;
            continue;
        }
        if (end - at < 4) break;
        const unsigned length = (unsigned{at[2]} << 8) | at[3];
        if (length < 2 || static_cast<size_t>(end - at) < 2 + size_t{length}) break;
        at += 2 + length;
        if (marker != 0xda) continue;
        ++scans;
        // The scan's coded data, up to the next marker: 0xff is followed by
        // 0 inside the data and by a restart marker between its intervals.
        for (;;) {
            at = std::find(at, end, static_cast<unsigned char>(0xff));
            if (end - at < 2) {
                at = end;
                break;
            }
            const unsigned next = at[1];
            if (next != 0x00 && (next < 0xd0 || next > 0xd7)) break;
            at += 2;
        }
    }
    return scans;
}

// The pixels of an <image>'s reference: embedded base64 data that decodes
// to a PNG, a JPEG or a GIF, so that no decoder that reads other files (an
// SVG inside the SVG) sees it, counted as its decoder allocates them;
// absent for any other reference, and for a JPEG of more scans than
// maxJpegScans. The renderer decodes what follows the last "base64,", as
// here.
std::optional<qint64> embeddedRasterPixels(const QString& href) {
    if (!href.startsWith(QLatin1String("data:"))) return std::nullopt;
    const auto marker = href.lastIndexOf(QLatin1String("base64,"));
    if (marker < 0) return std::nullopt;
    const QString payload = href.mid(marker + 7);
    const bool plain = std::all_of(payload.begin(), payload.end(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('/') ||
               c == QLatin1Char('=') || c.isSpace();
    });
    if (!plain) return std::nullopt;
    QByteArray data = QByteArray::fromBase64(payload.toLatin1());
    if (startsWith(data, "GIF87a", 6) || startsWith(data, "GIF89a", 6)) return gifPixels(data);
    const bool jpeg = startsWith(data, "\xff\xd8\xff", 3);
    if (!jpeg && !startsWith(data, "\x89PNG\r\n\x1a\n", 8)) return std::nullopt;
    if (jpeg && jpegScans(data, maxJpegScans) > maxJpegScans) return std::nullopt;
    // The size in a PNG's or a JPEG's header is the size decoded.
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, jpeg ? "jpeg" : "png");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return std::nullopt;
    return static_cast<qint64>(size.width()) * size.height();
}

// One element of the document, as the drawing expands it.
struct Element {
    std::vector<int> children;
    QString reference;  // the "#id" it draws or inherits from, without '#'
};

// The elements drawn for `index`, each reuse counted, saturating past the
// bound; an endless or too long chain of references counts as past it.
class Expansion {
public:
    explicit Expansion(const std::vector<Element>& elements, const QMultiHash<QString, int>& ids)
        : elements_(elements), ids_(ids), state_(elements.size(), 0), weight_(elements.size(), 0) {}

    int weight(int index, int depth) {
        if (depth > 2 * maxDepth + 100 || state_[index] == 1) return past;
        if (state_[index] == 2) return weight_[index];
        state_[index] = 1;
        long total = 1;
        const Element& element = elements_[index];
        for (int child : element.children) total = std::min<long>(total + weight(child, depth + 1), past);
        if (!element.reference.isEmpty()) {
            // Of elements that share the id, the heaviest, whichever the renderer picks.
            int heaviest = 0;
            for (auto target = ids_.constFind(element.reference); target != ids_.constEnd() && target.key() == element.reference;
                 ++target) {
                heaviest = std::max(heaviest, weight(*target, depth + 1));
            }
            total = std::min<long>(total + heaviest, past);
        }
        state_[index] = 2;
        weight_[index] = static_cast<int>(total);
        return weight_[index];
    }

    static constexpr int past = maxDrawnElements + 1;

private:
    const std::vector<Element>& elements_;
    const QMultiHash<QString, int>& ids_;
    std::vector<char> state_;  // 0 not yet, 1 being counted, 2 counted
    std::vector<int> weight_;
};

}  // namespace

std::optional<QString> text(const QByteArray& raw) {
    QByteArray bytes = raw;
    if (startsWith(bytes, "\x1f\x8b", 2)) {
        auto inflated = inflateGzip(bytes, maxTextBytes);
        if (!inflated) return std::nullopt;
        bytes = std::move(*inflated);
    } else if (bytes.size() > maxTextBytes) {
        return std::nullopt;
    }
    if (startsWith(bytes, "\xff\xfe\x00\x00", 4) || startsWith(bytes, "\x00\x00\xfe\xff", 4)) return std::nullopt;
    const bool littleEndian = startsWith(bytes, "\xff\xfe", 2);
    if (littleEndian || startsWith(bytes, "\xfe\xff", 2)) {
        if (bytes.size() % 2 != 0) return std::nullopt;
        QStringDecoder decoder(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        QString decoded = decoder(QByteArrayView(bytes).sliced(2));
        if (decoder.hasError()) return std::nullopt;
        return decoded;
    }
    // Text without a mark is of 8-bit units; NUL bytes mean another encoding.
    if (bytes.contains('\0')) return std::nullopt;
    if (startsWith(bytes, "\xef\xbb\xbf", 3)) return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    const auto declared = declaredEncoding(bytes);
    if (!declared || declared->compare("UTF-8", Qt::CaseInsensitive) == 0) return QString::fromUtf8(bytes);
    // Another encoding its declaration names (ISO-8859-1, windows-1252, …),
    // decoded as the renderer would decode the file. A declared encoding of
    // wider units cannot be that of text without NUL bytes.
    if (isWideEncoding(*declared)) return std::nullopt;
    QStringDecoder decoder(declared->constData());
    if (!decoder.isValid()) return std::nullopt;
    return decoder(bytes);
}

bool isSelfContained(const QString& text) {
    if (text.contains(QLatin1String("<!ENTITY")) || !referencesStayInside(text)) return false;

    // The same parser the renderer uses, over the same text: what it would
    // resolve is what is checked here.
    QXmlStreamReader reader(text);
    std::vector<Element> elements;
    QMultiHash<QString, int> ids;
    std::vector<int> open;
    qint64 embeddedPixels = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::ProcessingInstruction:
                // The renderer reads the style sheet an xml-stylesheet
                // instruction names; it passes over every other one (the
                // xpacket of drawing programs' metadata).
                if (reader.processingInstructionTarget().compare(QLatin1String("xml-stylesheet"),
                                                                 Qt::CaseInsensitive) == 0) {
                    return false;
                }
                break;
            case QXmlStreamReader::EntityReference:
                return false;
            case QXmlStreamReader::DTD:
                if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty()) return false;
                break;
            case QXmlStreamReader::Characters:
                if (!referencesStayInside(reader.text().toString())) return false;
                break;
            case QXmlStreamReader::StartElement: {
                if (static_cast<int>(open.size()) >= maxDepth || static_cast<int>(elements.size()) >= maxDrawnElements) {
                    return false;
                }
                const int index = static_cast<int>(elements.size());
                elements.emplace_back();
                if (!open.empty()) elements[open.back()].children.push_back(index);
                open.push_back(index);
                const bool image = reader.name().compare(QLatin1String("image"), Qt::CaseInsensitive) == 0;
                for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                    const QString value = attribute.value().toString();
                    if (!referencesStayInside(value)) return false;
                    const QStringView name = attribute.qualifiedName();
                    if (name == QLatin1String("id")) ids.insert(value, index);
                    if (!name.endsWith(QLatin1String("href"), Qt::CaseInsensitive)) continue;
                    // The renderer opens an image's reference as a file unless it is data.
                    if (image) {
                        const auto pixels = embeddedRasterPixels(value);
                        if (!pixels) return false;
                        embeddedPixels += *pixels;
                        if (embeddedPixels > maxEmbeddedPixels) return false;
                    } else if (!isInternal(value)) {
                        return false;
                    }
                    if (value.startsWith(QLatin1Char('#'))) elements[index].reference = value.mid(1);
                }
                break;
            }
            case QXmlStreamReader::EndElement:
                if (!open.empty()) open.pop_back();
                break;
            default:
                break;
        }
    }
    if (reader.hasError() || elements.empty()) return false;
    Expansion expansion(elements, ids);
    return expansion.weight(0, 0) <= maxDrawnElements;
}

QImage draw(const QByteArray& bytes, int pixels, int maxSide) {
    if (pixels <= 0) return {};
    const auto content = text(bytes);
    if (!content || !isSelfContained(*content)) return {};

    QImageReader::setAllocationLimit(allocationLimitMegabytes);
    // Parsed from the checked text, never from bytes or a file: no encoding
    // is guessed again and no file name gives relative references a folder.
    QXmlStreamReader reader(*content);
    QSvgRenderer renderer;
    if (!renderer.load(&reader) || !renderer.isValid()) return {};
    const QSize size = renderer.defaultSize();
    if (!size.isValid() || size.isEmpty() || size.width() > maxSide || size.height() > maxSide) return {};
    const QSize target = size.scaled(pixels, pixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
    painter.end();
    return image;
}

}  // namespace quarn::svg_icon
