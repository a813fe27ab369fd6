// The real program under a virtual X server with a temporary home: its
// window appears with the title "Quarn", and follows the user's own
// session as every program of the desktop does (the pointer theme and size,
// the X resources, the icon theme of Qt's own icons).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "testlib/TestSupport.h"

// Last: Xlib's macros (None, Status, …) reach no header after them.
#if QUARN_TEST_XFIXES
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#endif

namespace quarn {
namespace {

// The X display the program runs on, as xvfb-run made it.
struct VirtualDisplay {
    QString name;
    QString authority;
};

// Runs the program under a virtual X server in a temporary home that
// `prepare` fills first (and may add to the program's environment), hands
// `inspect` the display once the window is on screen, and returns what the
// program printed by then (or after a minute). Whatever it waits on, it is
// ended.
QByteArray reportedWindow(const std::function<void(const QString& home, QProcessEnvironment& environment)>& prepare,
                          const std::function<void(const VirtualDisplay& display)>& inspect = {}) {
    QTemporaryDir home;
    EXPECT_TRUE(home.isValid());
    const QString runtime = home.filePath(QStringLiteral("run"));
    EXPECT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUARN_TAB", "QUARN_APPEARANCE",
                             "XENVIRONMENT", "XCURSOR_PATH", "XCURSOR_THEME", "XCURSOR_SIZE", "XDG_CURRENT_DESKTOP",
                             "KDE_SESSION_VERSION", "QT_QPA_PLATFORMTHEME"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QUARN_TEST_REPORT_WINDOW"), QStringLiteral("1"));
    prepare(home.path(), environment);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    // The shell names the display, then becomes the program.
    program.start(QStringLiteral("/usr/bin/xvfb-run"),
                  {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1600x1000x24"),
                   QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                   QStringLiteral("echo \"display: $DISPLAY $XAUTHORITY\"; exec \"$0\""),
                   QStringLiteral(QUARN_APP_BINARY)});
    EXPECT_TRUE(program.waitForStarted(10000));

    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (!output.contains("pid: ") || !output.endsWith('\n')) {
        if (waited.elapsed() > 60000 || program.state() == QProcess::NotRunning) break;
        program.waitForReadyRead(500);
        output += program.readAllStandardOutput();
    }

    const qsizetype at = output.indexOf("pid: ");
    if (at >= 0 && inspect) {
        const qsizetype shown = output.indexOf("display: ");
        const QList<QByteArray> words = output.mid(shown + 9, output.indexOf('\n', shown) - shown - 9).split(' ');
        if (shown >= 0 && words.size() == 2) inspect({QString::fromLocal8Bit(words[0]), QString::fromLocal8Bit(words[1])});
    }

    // Ends the app this test started; xvfb-run then stops its server.
    if (at >= 0) {
        const qint64 pid = output.mid(at + 5, output.indexOf('\n', at) - at - 5).trimmed().toLongLong();
        // Only when that PID really runs our program.
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (pid > 1 && command.open(QIODevice::ReadOnly) && command.readAll().contains(QUARN_APP_BINARY)) {
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        }
    }
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished(5000);
    }
    return output + program.readAllStandardError();
}

TEST(ProgramTest, WindowAppearsUnderAVirtualDisplay) {
    if (!QFile::exists(QStringLiteral("/usr/bin/xvfb-run"))) GTEST_SKIP() << "xvfb-run is not installed";
    const QByteArray output = reportedWindow([](const QString&, QProcessEnvironment&) {});
    EXPECT_TRUE(output.contains("window: Quarn\n")) << output.toStdString();
}

void put(const QString& file, const QByteArray& content) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path())) << file.toStdString();
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    out.write(content);
}

// An X cursor file (the format of libXcursor) holding one square image of
// one colour for each of `sizes`, hot spot at the top left.
QByteArray xcursorFile(const std::vector<std::pair<uint32_t, uint32_t>>& sizes) {
    QByteArray file;
    const auto word = [&file](uint32_t value) {
        for (int i = 0; i < 4; ++i) file.append(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    constexpr uint32_t imageType = 0xfffd0002;
    const auto count = static_cast<uint32_t>(sizes.size());
    word(0x72756358);  // "Xcur"
    word(16);
    word(0x10000);
    word(count);
    uint32_t position = 16 + 12 * count;
    for (const auto& [size, colour] : sizes) {
        word(imageType);
        word(size);
        word(position);
        position += 36 + 4 * size * size;
    }
    for (const auto& [size, colour] : sizes) {
        word(36);
        word(imageType);
        word(size);
        word(1);
        word(size);
        word(size);
        word(0);
        word(0);
        word(0);
        for (uint32_t i = 0; i < size * size; ++i) word(colour);
    }
    return file;
}

// What the pointer looks like over the program's window.
struct Pointer {
    int width = 0;
    int height = 0;
    uint32_t centre = 0;  // ARGB
};

#if QUARN_TEST_XFIXES
// Moves the pointer to the middle of the window named "Quarn" and reads the
// image the server shows for it, once the program has set its pointer.
std::optional<Pointer> pointerOverWindow(const VirtualDisplay& display, uint32_t expectedCentre) {
    test::ScopedVariable authority("XAUTHORITY", display.authority.toLocal8Bit().constData());
    ::Display* x = XOpenDisplay(display.name.toLocal8Bit().constData());
    if (x == nullptr) return std::nullopt;
    int eventBase = 0;
    int errorBase = 0;
    std::optional<Pointer> seen;
    if (XFixesQueryExtension(x, &eventBase, &errorBase)) {
        const Window root = DefaultRootWindow(x);
        Window ignored = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XWindowAttributes found{};
        bool haveWindow = false;
        if (XQueryTree(x, root, &ignored, &ignored, &children, &count)) {
            for (unsigned i = 0; i < count && !haveWindow; ++i) {
                char* name = nullptr;
                XWindowAttributes attributes{};
                if (XFetchName(x, children[i], &name) && name != nullptr) {
                    haveWindow = std::string(name) == "Quarn" && XGetWindowAttributes(x, children[i], &attributes) &&
                                 attributes.map_state == IsViewable;
                    if (haveWindow) found = attributes;
                    XFree(name);
                }
            }
            if (children != nullptr) XFree(children);
        }
        const int cx = haveWindow ? found.x + found.width / 2 : DisplayWidth(x, DefaultScreen(x)) / 2;
        const int cy = haveWindow ? found.y + found.height / 2 : DisplayHeight(x, DefaultScreen(x)) / 2;
        // Out and back in, so the window hears the pointer enter; then read
        // until its pointer shows (the guard's time is never what is tested).
        for (int attempt = 0; attempt < 100; ++attempt) {
            XWarpPointer(x, None, root, 0, 0, 0, 0, 1, 1);
            XWarpPointer(x, None, root, 0, 0, 0, 0, cx + attempt % 3, cy);
            XSync(x, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (XFixesCursorImage* image = XFixesGetCursorImage(x)) {
                Pointer pointer;
                pointer.width = image->width;
                pointer.height = image->height;
                const size_t middle = static_cast<size_t>(image->height / 2) * image->width + image->width / 2;
                pointer.centre = static_cast<uint32_t>(image->pixels[middle]);
                XFree(image);
                seen = pointer;
                if (pointer.centre == expectedCentre) break;
            }
        }
    }
    XCloseDisplay(x);
    return seen;
}
#endif

// The user's own session, set up in the home as a desktop leaves it: a
// pointer theme in ~/.icons chosen through ~/.icons/default, its size in an
// X resource file that ~/.Xdefaults includes, and an icon theme chosen for
// the desktop (KDE's setting) in ~/.local/share/icons. The window shows that
// pointer at that size and Qt reads that icon theme for its own icons (the
// search field's clear button), as every program on the desktop does.
// Files the app reads itself as data (desktop entries, icons) may be FIFOs:
// the window still appears.
TEST(ProgramTest, TheWindowFollowsTheUsersOwnSession) {
    if (!QFile::exists(QStringLiteral("/usr/bin/xvfb-run"))) GTEST_SKIP() << "xvfb-run is not installed";
#if !QUARN_TEST_XFIXES
    GTEST_SKIP() << "built without the X fixes library";
#else
    constexpr uint32_t small = 0xff0000ff;  // opaque blue at 32 pixels
    constexpr uint32_t large = 0xffff00ff;  // opaque magenta at 48 pixels
    int watch = -1;
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    std::optional<Pointer> pointer;
    const QByteArray output = reportedWindow(
        [&](const QString& home, QProcessEnvironment& environment) {
            const QString cursors = home + QStringLiteral("/.icons/QuarnTestPointer/cursors/");
            put(home + QStringLiteral("/.icons/QuarnTestPointer/index.theme"), "[Icon Theme]\nName=QuarnTestPointer\n");
            const QByteArray cursor = xcursorFile({{32, small}, {48, large}});
            for (const char* name : {"left_ptr", "default", "arrow", "top_left_arrow", "left_arrow", "xterm", "ibeam",
                                     "text", "split_h", "split_v", "sb_h_double_arrow", "sb_v_double_arrow",
                                     "col-resize", "row-resize", "h_double_arrow", "v_double_arrow", "size_hor",
                                     "size_ver", "pointing_hand", "pointer", "hand1", "hand2"}) {
                put(cursors + QLatin1String(name), cursor);
            }
            put(home + QStringLiteral("/.icons/default/index.theme"), "[Icon Theme]\nInherits=QuarnTestPointer\n");
            put(home + QStringLiteral("/.Xdefaults"), "#include \".Xresources.d/pointer\"\n");
            put(home + QStringLiteral("/.Xresources.d/pointer"), "Xcursor.size: 48\n");

            environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
            environment.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
            put(home + QStringLiteral("/.config/kdeglobals"), "[Icons]\nTheme=QuarnTestIcons\n");
            const QString theme = home + QStringLiteral("/.local/share/icons/QuarnTestIcons");
            put(theme + QStringLiteral("/index.theme"),
                "[Icon Theme]\nName=QuarnTestIcons\nDirectories=actions/16\n\n[actions/16]\nSize=16\nType=Fixed\n");
            QImage clear(16, 16, QImage::Format_ARGB32);
            clear.fill(Qt::magenta);
            ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/actions/16")));
            ASSERT_TRUE(clear.save(theme + QStringLiteral("/actions/16/edit-clear.png")));
            // Written last: the theme's icon cache, which Qt alone reads.
            put(theme + QStringLiteral("/icon-theme.cache"), QByteArray(64, '\0'));
            watch = ::inotify_add_watch(events, QFile::encodeName(theme).constData(), IN_OPEN);

            for (const char* fifo : {"/.local/share/applications/quarn-fifo.desktop",
                                     "/.local/share/icons/hicolor/48x48/apps/quarn-fifo.png"}) {
                const QString path = home + QLatin1String(fifo);
                ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
                ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << fifo;
            }
        },
        [&](const VirtualDisplay& display) { pointer = pointerOverWindow(display, large); });
    ASSERT_TRUE(output.contains("window: Quarn\n")) << output.toStdString();
    ASSERT_GE(watch, 0);

    ASSERT_TRUE(pointer.has_value()) << "no pointer image";
    EXPECT_EQ(pointer->centre, large) << std::hex << pointer->centre << ": not the home's pointer theme";
    EXPECT_EQ(pointer->width, 48) << "the size from the included resource file";
    EXPECT_EQ(pointer->height, 48);

    std::vector<std::string> opened;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t got = 0; (got = ::read(events, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0) opened.emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(events);
    EXPECT_NE(std::find(opened.begin(), opened.end(), "icon-theme.cache"), opened.end())
        << "Qt never looked at the desktop's icon theme";
#endif
}

}  // namespace
}  // namespace quarn
