#include "app/ui/icons/SvgIcon.h"

#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>

namespace quarn::svg_icon {
namespace {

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

// Whether an <image>'s reference is embedded base64 data that decodes to a
// PNG, a JPEG or a GIF, so that no decoder that reads other files (an SVG
// inside the SVG) sees it. The renderer decodes what follows the last
// "base64,", as here.
bool isEmbeddedRaster(const QString& href) {
    if (!href.startsWith(QLatin1String("data:"))) return false;
    const auto marker = href.lastIndexOf(QLatin1String("base64,"));
    if (marker < 0) return false;
    const QString payload = href.mid(marker + 7);
    const bool plain = std::all_of(payload.begin(), payload.end(), [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('/') ||
               c == QLatin1Char('=') || c.isSpace();
    });
    if (!plain) return false;
    const QByteArray data = QByteArray::fromBase64(payload.toLatin1());
    return startsWith(data, "GIF87a", 6) || startsWith(data, "GIF89a", 6) || startsWith(data, "\xff\xd8\xff", 3) ||
           startsWith(data, "\x89PNG\r\n\x1a\n", 8);
}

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
    bool elements = false;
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
                elements = true;
                const bool image = reader.name().compare(QLatin1String("image"), Qt::CaseInsensitive) == 0;
                for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                    const QString value = attribute.value().toString();
                    if (!referencesStayInside(value)) return false;
                    if (!attribute.qualifiedName().endsWith(QLatin1String("href"), Qt::CaseInsensitive)) continue;
                    // The renderer opens an image's reference as a file unless it is data.
                    if (image ? !isEmbeddedRaster(value) : !isInternal(value)) return false;
                }
                break;
            }
            default:
                break;
        }
    }
    return !reader.hasError() && elements;
}

QImage render(const QString& text, int pixels, int maxSide) {
    if (pixels <= 0) return {};
    // Parsed from the checked text, never from bytes or a file: no encoding
    // is guessed again and no file name gives relative references a folder.
    QXmlStreamReader reader(text);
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
