#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QStringDecoder>

#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/ui/icons/AppIconLoader.h"
#include "app/ui/icons/IconDecoder.h"
#include "app/ui/icons/SvgIcon.h"
#include "testlib/TestSupport.h"

namespace quarn {
namespace {

namespace stdfs = std::filesystem;

QString q(const stdfs::path& path) { return QString::fromStdString(path.string()); }

QByteArray gzip(const QByteArray& bytes) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

enum class Encoding { utf8, utf8Mark, gzip, utf16le, utf16be };

const char* encodingName(Encoding encoding) {
    switch (encoding) {
        case Encoding::utf8: return "UTF-8";
        case Encoding::utf8Mark: return "UTF-8 with a mark";
        case Encoding::gzip: return "gzip";
        case Encoding::utf16le: return "UTF-16LE with a mark";
        case Encoding::utf16be: return "UTF-16BE with a mark";
    }
    return "";
}

// The file's bytes as an editor or a hostile program would write them,
// the XML declaration naming the encoding.
QByteArray encode(const QString& body, Encoding encoding) {
    const bool wide = encoding == Encoding::utf16le || encoding == Encoding::utf16be;
    const QString text = QStringLiteral("<?xml version='1.0' encoding='%1'?>").arg(wide ? "UTF-16" : "UTF-8") + body;
    switch (encoding) {
        case Encoding::utf8: return text.toUtf8();
        case Encoding::utf8Mark: return QByteArray("\xef\xbb\xbf") + text.toUtf8();
        case Encoding::gzip: return gzip(text.toUtf8());
        case Encoding::utf16le:
        case Encoding::utf16be: {
            QByteArray bytes = encoding == Encoding::utf16le ? QByteArray("\xff\xfe", 2) : QByteArray("\xfe\xff", 2);
            for (const QChar c : text) {
                const char high = static_cast<char>(c.unicode() >> 8);
                const char low = static_cast<char>(c.unicode() & 0xff);
                if (encoding == Encoding::utf16le) {
                    bytes.append(low).append(high);
                } else {
                    bytes.append(high).append(low);
                }
            }
            return bytes;
        }
    }
    return {};
}

// A green square with `extra` drawn over it.
QString svg(const QString& extra) {
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                          "width='64' height='64'><rect width='64' height='64' fill='#00ff00'/>%1</svg>")
        .arg(extra);
}

// A red picture of that size in that format.
QByteArray redPicture(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

QByteArray redPng() { return redPicture(8, 8, "PNG"); }

// A red GIF (Qt writes none): one colour, every pixel of it, as a drawing
// program embeds one; its header says `width` x `height`, and so does its
// frame's unless given another size.
QByteArray redGif(int width = 1, int height = 1, QSize frame = {}) {
    const auto le16 = [](int value) { return QByteArray(1, static_cast<char>(value & 0xff)) + QByteArray(1, static_cast<char>(value >> 8)); };
    if (frame.isEmpty()) frame = QSize(width, height);
    QByteArray gif("GIF89a");
    gif += le16(width) + le16(height);
    gif += QByteArray("\x80\x00\x00" "\xff\x00\x00" "\x00\x00\x00", 9);  // two colours, red first
    gif += QByteArray("\x2c\x00\x00\x00\x00", 5) + le16(frame.width()) + le16(frame.height()) + QByteArray(1, '\0');
    gif += QByteArray("\x02\x02\x44\x01\x00\x3b", 6);  // the first pixel red, then the end
    return gif;
}

// A red progressive JPEG, as Qt writes it (10 scans), its last scan
// repeated until it has `scans`, as a crafted file does; `before` goes in
// front of the repeated scans.
QByteArray progressiveJpeg(int side, int scans, const QByteArray& before = {}) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image));
    // The segments up to the end marker; the last scan runs from its
    // marker to the end marker.
    const auto byte = [&bytes](qsizetype at) { return static_cast<unsigned char>(bytes[at]); };
    qsizetype at = 2;
    qsizetype lastScan = -1;
    int written = 0;
    while (at + 4 <= bytes.size() && byte(at + 1) != 0xd9) {
        const qsizetype length = byte(at + 2) << 8 | byte(at + 3);
        if (byte(at + 1) == 0xda) {
            lastScan = at;
            ++written;
            at += 2 + length;
            while (!(byte(at) == 0xff && byte(at + 1) != 0 && (byte(at + 1) < 0xd0 || byte(at + 1) > 0xd7))) ++at;
        } else {
            at += 2 + length;
        }
    }
    EXPECT_EQ(written, 10);
    EXPECT_GE(scans, written);
    return bytes.left(at) + before + bytes.mid(lastScan, at - lastScan).repeated(scans - written) + bytes.mid(at);
}

// A red JPEG of 16 x 16 with `count` empty comments before its frame: the
// decoder keeps each one, walking the list of those kept to append it.
QByteArray commentedJpeg(int count) {
    const QByteArray plain = redPicture(16, 16, "JPEG");
    return plain.left(2) + QByteArray("\xff\xfe\x00\x02", 4).repeated(count) + plain.mid(2);
}

QByteArray le16(int value) {
    return QByteArray(1, static_cast<char>(value & 0xff)) + QByteArray(1, static_cast<char>((value >> 8) & 0xff));
}

// A GIF whose logical screen is 0 x 0 and whose one 1 x 1 frame lies at
// (`offset`, `offset`): its decoder sizes the picture from the frame's
// offset and size.
QByteArray zeroScreenGif(int offset) {
    QByteArray gif("GIF89a");
    gif += le16(0) + le16(0) + QByteArray("\x80\x00\x00" "\xff\x00\x00" "\x00\x00\x00", 9);
    gif += QByteArray(1, '\x2c') + le16(offset) + le16(offset) + le16(1) + le16(1) + QByteArray(1, '\0');
    gif += QByteArray("\x02\x02\x44\x01\x00\x3b", 6);
    return gif;
}

// A GIF of a zero screen whose Graphic Control Extension says its block is
// 0 bytes long: a reader that takes that block as ended reads on from the
// next byte (here a small frame and the trailer), while the decoder takes
// that byte as the length of a block to pass over, and then decodes a 1 x 1
// frame at (`offset`, `offset`).
QByteArray emptyControlGif(int offset) {
    QByteArray gif("GIF89a");
    gif += le16(0) + le16(0) + QByteArray("\x80\x00\x00" "\xff\x00\x00" "\x00\x00\x00", 9);
    gif += QByteArray("\x21\xf9\x00", 3);
    const QByteArray decoy = QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00" "\x02\x02\x44\x01\x00" "\x3b", 16);
    gif += decoy + QByteArray(0x2c - (decoy.size() - 1), '\0') + QByteArray(1, '\0');
    gif += QByteArray(1, '\x2c') + le16(offset) + le16(offset) + le16(1) + le16(1) + QByteArray(1, '\0');
    gif += QByteArray("\x02\x02\x44\x01\x00\x3b", 6);
    return gif;
}

// A GIF of one 1 x 1 frame whose LZW data first fills the code table with
// ever longer runs of colour 0, then repeats the longest code `repeats`
// times: each repeat is 12 bits of data and about 4,090 pixels of work,
// all of them past the frame's end.
QByteArray lzwGif(int repeats) {
    QByteArray data;
    uint32_t bits = 0;
    int filled = 0;
    const auto put = [&](int code, int width) {
        bits |= static_cast<uint32_t>(code) << filled;
        filled += width;
        while (filled >= 8) {
            data += static_cast<char>(bits & 0xff);
            bits >>= 8;
            filled -= 8;
        }
    };
    constexpr int clear = 4;
    int width = 3;
    put(clear, width);
    put(0, width);
    for (int next = clear + 2; next < 4096;) {
        put(next, width);  // the code being defined: the last run and its first colour
        if (++next == (1 << width) && width < 12) ++width;
    }
    for (int i = 0; i < repeats; ++i) put(4095, 12);
    put(clear + 1, 12);
    if (filled > 0) data += static_cast<char>(bits & 0xff);

    QByteArray gif("GIF89a");
    gif += le16(1) + le16(1) + QByteArray("\x81\x00\x00", 3) + QByteArray("\xff\x00\x00\x00\x00\x00", 6) +
           QByteArray(6, '\0');
    gif += QByteArray(1, '\x2c') + le16(0) + le16(0) + le16(1) + le16(1) + QByteArray(1, '\0');
    gif += QByteArray(1, '\x02');
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif += static_cast<char>(block.size()) + block;
    }
    gif += QByteArray("\x00\x3b", 2);
    return gif;
}

// One PNG chunk with its length and check sum.
QByteArray pngChunk(const char* type, const QByteArray& body) {
    const auto be32 = [](quint32 value) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (24 - 8 * i));
        return bytes;
    };
    const QByteArray typed = QByteArray(type, 4) + body;
    const auto sum = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(typed.constData()),
                           static_cast<uInt>(typed.size()));
    return be32(static_cast<quint32>(body.size())) + typed + be32(static_cast<quint32>(sum));
}

// A red PNG of 8 x 8 with `count` compressed text chunks before its pixels,
// each inflating to 7.9 MB: the decoder inflates them while it reads the header.
QByteArray textChunkPng(int count) {
    const QByteArray plain = redPng();
    QByteArray inflated(7'900'000, ' ');
    uLongf length = compressBound(static_cast<uLong>(inflated.size()));
    QByteArray deflated(static_cast<qsizetype>(length), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(deflated.data()), &length,
                        reinterpret_cast<const Bytef*>(inflated.constData()), static_cast<uLong>(inflated.size()), 9),
              Z_OK);
    deflated.resize(static_cast<qsizetype>(length));
    const QByteArray chunk = pngChunk("zTXt", QByteArray("Comment\0\0", 9) + deflated);
    constexpr qsizetype headerEnd = 8 + 25;  // the signature and IHDR
    return plain.left(headerEnd) + chunk.repeated(count) + plain.mid(headerEnd);
}

std::string centre(const QImage& image) {
    if (image.isNull()) return "none";
    return image.pixelColor(image.width() / 2, image.height() / 2).name().toStdString();
}

// Decodes on another thread, so that a decode that waits on a FIFO fails
// the test instead of stopping it; the guard's time is never what is tested.
QImage guarded(std::function<QImage()> decode, const std::string& what) {
    auto result = std::make_shared<std::promise<QImage>>();
    auto future = result->get_future();
    std::thread([result, decode = std::move(decode)] { result->set_value(decode()); }).detach();
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "decoding " << what << " never ended";
        return {};
    }
    return future.get();
}

QImage decodeGuarded(const AppIconLoader::Candidate& candidate, int pixels) {
    return guarded([candidate, pixels] { return AppIconLoader::decode(candidate, pixels).image; },
                   candidate.path.toStdString());
}

// The SVG file's bytes checked and drawn at 48 pixels, as the icon search
// draws them, by the program's decoder.
QImage drawSvg(const QByteArray& bytes) { return AppIconLoader::draw(bytes, "svg", 48).image; }

// A decoder whose worker has small limits: 64 MiB above its size once
// started and 2 s of CPU time for each icon (a limit of whole seconds: more
// than 1 s and at most 2). The deadline is far, so that only the worker's
// own limits end a decode on a machine however busy.
IconDecoder& smallDecoder() {
    static auto* decoder = new IconDecoder({64ULL << 20, 2, std::chrono::seconds(60), std::chrono::minutes(5), {}});
    return *decoder;
}

// The renderer reads gzip and UTF-16 too: whatever the file's encoding, what
// is checked is what is drawn, and nothing outside the file is opened.
TEST(SvgIconTest, ChecksWhatIsDrawnWhateverTheEncoding) {
    test::TempDir tmp;
    const auto folder = tmp / "icons";
    stdfs::create_directories(folder);
    const auto outside = tmp / "outside";
    stdfs::create_directories(outside);
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(q(outside / "picture.png"), "PNG"));
    ASSERT_EQ(::mkfifo((outside / "fifo.png").c_str(), 0600), 0);
    test::writeFile(outside / "style.css", "rect { fill: #ff0000 }");
    // An SVG embedded as data: it could refer to files of its own.
    const QByteArray nested =
        svg(QStringLiteral("<image width='64' height='64' xlink:href='%1'/>").arg(q(outside / "picture.png")))
            .toUtf8();
    const QString png = QString::fromLatin1(redPng().toBase64());

    struct Case {
        std::string what;
        QString extra;
        std::string colour;  // at the centre, "none" when refused
        // Instead of `extra`: a file of tests/fixtures/icons, installed into
        // a theme as it is and looked up by its name, as the icon search does.
        std::string fixture = {};
    };
    const std::vector<Case> cases{
        {"self-contained", QStringLiteral("<circle cx='2' cy='2' r='1' fill='url(#g)'/>"), "#00ff00"},
        {"embedded PNG", QStringLiteral("<image x='0' y='0' width='4' height='4' xlink:href='data:image/png;base64,%1'/>").arg(png),
         "#00ff00"},
        {"embedded GIF",
         QStringLiteral("<image x='0' y='0' width='4' height='4' xlink:href='data:image/gif;base64,%1'/>")
             .arg(QString::fromLatin1(redGif().toBase64())),
         "#00ff00"},
        {"a drawing program's metadata packet",
         QStringLiteral("<metadata><?xpacket begin='\uFEFF' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                        "<x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='w'?></metadata>"),
         "#00ff00"},
        {"a drawing program's export, its metadata packet in processing instructions", {}, "#00ff00", "xpacket.svg"},
        {"a picture embedded as GIF data", {}, "#00ff00", "embedded-gif.svg"},
        {"two embedded pictures of 1600 x 1600", {}, "#00ff00", "two-large-pictures.svg"},
        {"nine masks of 7.4 million embedded pixels in all, as the system theme's legacy icons", {}, "#00ff00",
         "large-masks.svg"},
        {"ISO-8859-1, as its declaration says", {}, "#00ff00", "latin1.svg"},
        {"coloured by the desktop's colour scheme class", {}, "#00ff00", "colour-scheme.svg"},
        {"a vector editor's file: its namespaces, an inherited gradient, a part used twice", {}, "#00ff00",
         "editor-file.svg"},
        {"gzip named .svgz, which is not among the names the icon search asks for", {}, "none", "compressed.svgz"},
        {"outside image", QStringLiteral("<image width='64' height='64' xlink:href='%1'/>").arg(q(outside / "picture.png")), "none"},
        {"outside image as a URL", QStringLiteral("<image width='64' height='64' xlink:href='file://%1'/>").arg(q(outside / "picture.png")),
         "none"},
        {"FIFO", QStringLiteral("<image width='64' height='64' xlink:href='%1'/>").arg(q(outside / "fifo.png")), "none"},
        {"image named like an id, a file of the working folder", QStringLiteral("<image width='64' height='64' xlink:href='#r'/>"),
         "none"},
        {"embedded SVG", QStringLiteral("<image width='64' height='64' xlink:href='data:image/svg+xml;base64,%1'/>")
                             .arg(QString::fromLatin1(nested.toBase64())),
         "none"},
        {"reference spelled with character references",
         QStringLiteral("<image width='64' height='64' xlink:href='&#x2F;%1'/>").arg(q(outside / "picture.png").mid(1)), "none"},
        {"style sheet", QStringLiteral("<?xml-stylesheet type=\"text/css\" href=\"%1\"?>").arg(q(outside / "style.css")), "none"},
        {"entity", QStringLiteral("<!DOCTYPE svg [<!ENTITY e SYSTEM '%1'>]>").arg(q(outside / "style.css")), "none"},
    };
    const auto share = tmp / "share";
    const auto apps = share / "icons" / "hicolor" / "scalable" / "apps";
    stdfs::create_directories(apps);
    for (const auto& c : cases) {
        if (c.fixture.empty()) continue;
        stdfs::copy_file(test::fixturePath("icons/" + c.fixture), apps / c.fixture);
        const QString name = QString::fromStdString(stdfs::path(c.fixture).stem().string());
        const IconSearch search = IconSearch::under({q(share)});
        EXPECT_EQ(AppIconLoader::candidates(name, 48, search).empty(), c.colour == "none") << c.what;
        EXPECT_EQ(centre(guarded([=] { return AppIconLoader::load(name, 48, search); }, c.fixture)), c.colour) << c.what;
    }
    for (const Encoding encoding : {Encoding::utf8, Encoding::utf8Mark, Encoding::gzip, Encoding::utf16le, Encoding::utf16be}) {
        for (const auto& c : cases) {
            if (!c.fixture.empty()) continue;
            const std::string label = c.what + " in " + encodingName(encoding);
            // A DOCTYPE goes before the root element.
            const QString body = c.what == "entity" ? c.extra + svg({}) : c.what == "style sheet" ? c.extra + svg({}) : svg(c.extra);
            const QByteArray bytes = encode(body, encoding);
            const auto text = svg_icon::text(bytes);
            ASSERT_TRUE(text.has_value()) << label;
            EXPECT_EQ(svg_icon::isSelfContained(*text), c.colour != "none") << label;

            const auto file = folder / "icon.svg";
            stdfs::remove(file);
            test::writeFile(file, bytes.toStdString());
            EXPECT_EQ(centre(decodeGuarded({q(file), q(folder)}, 48)), c.colour) << label;
        }
    }
}

// A small compressed file may inflate to anything: the inflated text is
// bounded, and a damaged stream or another encoding is refused.
TEST(SvgIconTest, BoundsWhatACompressedFileInflatesTo) {
    const QByteArray head = "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>";
    const QByteArray tail = "<rect width='64' height='64' fill='#00ff00'/></svg>";
    const QByteArray bomb = gzip(head + QByteArray(64 * 1024 * 1024, ' ') + tail);
    ASSERT_LT(bomb.size(), 1024 * 1024) << "a small file";
    EXPECT_FALSE(svg_icon::text(bomb).has_value());
    EXPECT_TRUE(drawSvg(bomb).isNull());

    const QByteArray padded = head + QByteArray(svg_icon::maxTextBytes / 2, ' ') + tail;
    const auto text = svg_icon::text(gzip(padded));
    ASSERT_TRUE(text.has_value()) << "within the bound";
    EXPECT_EQ(text->size(), padded.size());
    EXPECT_EQ(centre(drawSvg(gzip(padded))), "#00ff00");

    const QByteArray whole = gzip(head + tail);
    EXPECT_FALSE(svg_icon::text(whole.left(whole.size() - 10)).has_value()) << "cut short";
    EXPECT_FALSE(svg_icon::text(whole + whole).has_value()) << "followed by more";
    EXPECT_FALSE(svg_icon::text(QByteArray("\xff\xfe\x00\x00<\x00\x00\x00", 8)).has_value()) << "UTF-32";
    EXPECT_FALSE(svg_icon::text(QByteArray("<\0s\0v\0g\0", 8)).has_value()) << "UTF-16 without a mark";
}

// Whatever a file makes the image decoders and the SVG renderer do, the
// worker's limits end it: an icon that passes them is refused, another in
// the same batch is drawn, and so are pictures of the sizes icons have. The
// test's worker has small limits (smallDecoder()); the program's have 256
// MiB and 2 s. Each hostile row, unbounded, takes hundreds of megabytes to
// gigabytes or seconds to minutes.
TEST(SvgIconTest, EndsDecodesThatPassTheWorkersLimits) {
    const auto image = [](const char* type, const QByteArray& data, int count = 1) {
        return QStringLiteral("<image width='4' height='4' xlink:href='data:image/%1;base64,%2'/>")
            .arg(QLatin1String(type), QString::fromLatin1(data.toBase64()))
            .repeated(count);
    };
    const auto pictures = [&](int count, int width, int height, const char* format = "PNG") {
        return image(format == std::string("PNG") ? "png" : "jpeg", redPicture(width, height, format), count);
    };
    const auto levels = [](int count, int fanOut) {
        QString defs = QStringLiteral("<defs><rect id='l0' width='1' height='1' fill='#ff0000'/>");
        for (int level = 1; level <= count; ++level) {
            defs += QStringLiteral("<g id='l%1'>").arg(level);
            for (int i = 0; i < fanOut; ++i) defs += QStringLiteral("<use xlink:href='#l%1'/>").arg(level - 1);
            defs += QStringLiteral("</g>");
        }
        return defs + QStringLiteral("</defs><use xlink:href='#l%1'/>").arg(count);
    };
    using Outcome = IconDecoder::Outcome;
    // Past the worker's memory the decoders either give up, and the icon is
    // refused, or end the worker (an allocation that throws); past its CPU
    // time the system ends it.
    enum class Expect { drawn, refused, pastMemory, pastCpu };
    struct Case {
        std::string what;
        QByteArray bytes;
        const char* format;
        Expect expect;
    };
    const auto inSvg = [](const QString& extra) { return svg(extra).toUtf8(); };
    const std::vector<Case> cases{
        // Pictures as icons and drawing programs embed them.
        {"two PNG pictures of 1024 x 1024", inSvg(pictures(2, 1024, 1024)), "svg", Expect::drawn},
        {"small JPEG pictures", inSvg(pictures(2, 64, 64, "JPEG")), "svg", Expect::drawn},
        {"a progressive JPEG", inSvg(image("jpeg", progressiveJpeg(64, 10))), "svg", Expect::drawn},
        {"a progressive JPEG whose last scan is repeated 20,000 times", inSvg(image("jpeg", progressiveJpeg(64, 20'000))),
         "svg", Expect::drawn},
        {"a GIF of 1024 x 1024", inSvg(image("gif", redGif(1024, 1024))), "svg", Expect::drawn},
        {"a part used three times over two levels", inSvg(levels(2, 3)), "svg", Expect::drawn},
        {"a cycle of uses", inSvg(QStringLiteral("<g id='a'><use xlink:href='#b'/></g><g id='b'><use xlink:href='#a'/></g>")),
         "svg", Expect::drawn},
        // What no count in front of the decoders held.
        {"sixty GIFs of a zero screen and a 1 x 1 frame at (2895, 2895)", inSvg(image("gif", zeroScreenGif(2895), 60)),
         "svg", Expect::pastMemory},
        {"twenty GIFs of an empty control block and a 1 x 1 frame at (2895, 2895)",
         inSvg(image("gif", emptyControlGif(2895), 20)), "svg", Expect::pastMemory},
        {"a progressive JPEG of 1024 x 1024 with 40,000 scans behind an empty APP3 segment",
         inSvg(image("jpeg", progressiveJpeg(1024, 40'000, QByteArray("\xff\xe3\x00\x00", 4)))), "svg", Expect::pastCpu},
        {"a JPEG behind 200,000 empty comments", inSvg(image("jpeg", commentedJpeg(200'000))), "svg", Expect::pastCpu},
        {"a GIF of LZW codes repeated past its frame", inSvg(image("gif", lzwGif(1'000'000))), "svg", Expect::pastCpu},
        {"a PNG of 40 text chunks of 7.9 MB each", textChunkPng(40), "png", Expect::pastMemory},
        {"the same PNG embedded", inSvg(image("png", textChunkPng(40))), "svg", Expect::pastMemory},
        // And what the counts held.
        {"sixty PNG pictures of 1024 x 1024", inSvg(pictures(60, 1024, 1024)), "svg", Expect::pastMemory},
        {"a part used a billion times over nine levels", inSvg(levels(9, 10)), "svg", Expect::drawn},
        {"groups nested 100,000 deep", inSvg(QStringLiteral("<g>").repeated(100'000) + QStringLiteral("</g>").repeated(100'000)),
         "svg", Expect::refused},
    };
    IconDecoder& decoder = smallDecoder();
    const QByteArray honest = inSvg({});
    ASSERT_EQ(centre(AppIconLoader::draw(honest, "svg", 48, decoder).image), "#00ff00");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.bytes.size(), svg_icon::maxTextBytes) << "within the bounds of a file";
        if (QByteArrayView(c.format) == "svg") {
            ASSERT_TRUE(svg_icon::isSelfContained(*svg_icon::text(c.bytes)));
        }
        const int started = decoder.workersStarted();
        const auto decoded = AppIconLoader::draw(c.bytes, c.format, 48, decoder);
        switch (c.expect) {
            case Expect::drawn: EXPECT_EQ(decoded.outcome, Outcome::drawn); break;
            case Expect::refused: EXPECT_EQ(decoded.outcome, Outcome::refused); break;
            case Expect::pastMemory:
                EXPECT_TRUE(decoded.outcome == Outcome::refused || decoded.outcome == Outcome::ended)
                    << static_cast<int>(decoded.outcome);
                break;
            case Expect::pastCpu: EXPECT_EQ(decoded.outcome, Outcome::ended); break;
        }
        EXPECT_EQ(centre(decoded.image), c.expect == Expect::drawn ? "#00ff00" : "none");
        EXPECT_EQ(centre(AppIconLoader::draw(honest, "svg", 48, decoder).image), "#00ff00") << "the next in the batch";
        EXPECT_EQ(decoder.workersStarted() - started, decoded.outcome == Outcome::ended ? 1 : 0)
            << "a new worker for the next once one ended";
    }
}

// A view that draws icons has the worker started before its first icon:
// that icon is drawn by the worker started ahead, not by a second one.
TEST(SvgIconTest, StartsTheWorkerAheadOfTheFirstIcon) {
    IconDecoder decoder({64ULL << 20, 1, std::chrono::seconds(60), std::chrono::minutes(5), {}});
    decoder.prepare();
    EXPECT_EQ(centre(AppIconLoader::draw(svg({}).toUtf8(), "svg", 48, decoder).image), "#00ff00");
    decoder.prepare();
    EXPECT_EQ(centre(AppIconLoader::draw(svg({}).toUtf8(), "svg", 48, decoder).image), "#00ff00");
    EXPECT_EQ(decoder.workersStarted(), 1);
}

// An SVG in an 8-bit encoding its XML declaration names (drawing programs
// and older editors write ISO-8859-1) is read in that encoding, its text as
// written; what is checked is still what is drawn.
TEST(SvgIconTest, ReadsTheEncodingItsDeclarationNames) {
    const QString body = svg(QStringLiteral("<title>Caf\u00e9 \u20ac</title>"));
    struct Case {
        const char* what;
        QByteArray bytes;
        std::optional<QString> text;  // absent: refused
    };
    const auto declared = [&](const char* encoding, const QByteArray& rest) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n" + rest;
    };
    const QByteArray latin1 = body.toLatin1();  // "€" is not Latin-1: written as "?"
    const Case cases[] = {
        {"ISO-8859-1", declared("ISO-8859-1", latin1), QString::fromLatin1(declared("ISO-8859-1", latin1))},
        {"ISO-8859-1, as an editor wrote it", QByteArray::fromStdString(test::fixture("icons/latin1.svg")),
         QString::fromLatin1(QByteArray::fromStdString(test::fixture("icons/latin1.svg")))},
        {"windows-1252, single quotes",
         QByteArray("<?xml version='1.0' encoding='windows-1252'?>") +
             svg(QStringLiteral("<title>Caf\u00e9 </title>")).toLatin1().replace("</title>", "\x80</title>"),
         QStringLiteral("<?xml version='1.0' encoding='windows-1252'?>") + svg(QStringLiteral("<title>Caf\u00e9 \u20ac</title>"))},
        {"UTF-8 named", declared("utf-8", body.toUtf8()), QString::fromUtf8(declared("utf-8", body.toUtf8()))},
        {"no declaration", body.toUtf8(), body},
        {"an encoding no one knows", declared("x-quarn-unknown", latin1), std::nullopt},
        {"UTF-16 named, yet no NUL byte", declared("UTF-16", latin1), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto text = svg_icon::text(c.bytes);
        ASSERT_EQ(text.has_value(), c.text.has_value());
        if (!text) continue;
        EXPECT_EQ(*text, *c.text);
        EXPECT_FALSE(text->contains(QChar::ReplacementCharacter));
        EXPECT_EQ(centre(drawSvg(c.bytes)), "#00ff00");
    }

    // An encoding that spells markup in other characters hides nothing: the
    // decoded text is what is checked.
    if (QStringDecoder("UTF-7").isValid()) {
        const QByteArray hidden = declared("UTF-7", svg({}).toLatin1().replace(
                                                        "</svg>", "+ADw-image width='64' height='64' xlink:href='/etc/hostname'/+AD4-</svg>"));
        const auto text = svg_icon::text(hidden);
        ASSERT_TRUE(text.has_value());
        EXPECT_TRUE(text->contains(QLatin1String("<image"))) << text->toStdString();
        EXPECT_FALSE(svg_icon::isSelfContained(*text));
        EXPECT_TRUE(drawSvg(hidden).isNull());
    }
}

// Not part of the suite, whose verdict never rests on this machine's
// packages: scripts/icon-walk.sh runs it to report how the icon search
// reads every icon file under a folder (QUARN_ICON_WALK, else
// /usr/share/icons). Each SVG is drawn as the search draws it and those
// refused are listed; .svgz files, which the search never asks for, are
// counted apart.
TEST(SvgIconTest, DISABLED_EverySvgUnderAFolderDraws) {
    const char* named = std::getenv("QUARN_ICON_WALK");
    const stdfs::path root = named != nullptr && *named != '\0' ? named : "/usr/share/icons";
    if (!stdfs::is_directory(root)) GTEST_SKIP() << "no " << root;
    int drawn = 0;
    int refused = 0;
    int compressed = 0;
    for (const auto& entry : stdfs::recursive_directory_iterator(root, stdfs::directory_options::skip_permission_denied)) {
        // Links are passed over: the files they lead to are walked where they lie.
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        const std::string extension = entry.path().extension().string();
        if (extension == ".svgz") {
            ++compressed;
            std::cout << "not searched (.svgz): " << entry.path().string() << "\n";
        } else if (extension == ".svg") {
            if (AppIconLoader::decode({q(entry.path()), q(entry.path().parent_path())}, 16).image.isNull()) {
                ++refused;
                std::cout << "refused: " << entry.path().string() << "\n";
            } else {
                ++drawn;
            }
        }
    }
    std::cout << "icon walk of " << root.string() << ": " << drawn << " SVG files drawn, " << refused << " refused; "
              << compressed << " .svgz files not searched\n";
    EXPECT_EQ(refused, 0);
}

}  // namespace
}  // namespace quarn
