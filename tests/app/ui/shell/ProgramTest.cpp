// The real program under a virtual X server with a temporary home: its
// window appears with the title "Quarn", whatever the home holds.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace quarn {
namespace {

// Runs the program under a virtual X server in a temporary home that
// `prepare` fills first, and returns what it printed once its window was on
// screen (or after a minute). Whatever it waits on, it is ended.
QByteArray reportedWindow(const std::function<void(const QString& home)>& prepare,
                          const std::function<void(const QString& home)>& release = {}) {
    QTemporaryDir home;
    EXPECT_TRUE(home.isValid());
    const QString runtime = home.filePath(QStringLiteral("run"));
    EXPECT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    prepare(home.path());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUARN_TAB", "QUARN_APPEARANCE",
                             "XENVIRONMENT", "XCURSOR_PATH"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QUARN_TEST_REPORT_WINDOW"), QStringLiteral("1"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral("/usr/bin/xvfb-run"),
                  {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1600x1000x24"),
                   QStringLiteral(QUARN_APP_BINARY)});
    EXPECT_TRUE(program.waitForStarted(10000));

    QByteArray output;
    const auto readUntilReported = [&](qint64 limit) {
        QElapsedTimer waited;
        waited.start();
        while (!output.contains("pid: ") || !output.endsWith('\n')) {
            if (waited.elapsed() > limit || program.state() == QProcess::NotRunning) break;
            program.waitForReadyRead(500);
            output += program.readAllStandardOutput();
        }
    };
    readUntilReported(60000);
    const QByteArray reported = output;
    // A program that waits on files of the home is let go, one file after
    // another, to be ended below.
    for (int round = 0; round < 20 && !output.contains("pid: ") && release; ++round) {
        release(home.path());
        readUntilReported(1000);
    }

    // Ends the app this test started; xvfb-run then stops its server.
    const qsizetype at = output.indexOf("pid: ");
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
    return reported + program.readAllStandardError();
}

TEST(ProgramTest, WindowAppearsUnderAVirtualDisplay) {
    if (!QFile::exists(QStringLiteral("/usr/bin/xvfb-run"))) GTEST_SKIP() << "xvfb-run is not installed";
    const QByteArray output = reportedWindow([](const QString&) {});
    EXPECT_TRUE(output.contains("window: Quarn\n")) << output.toStdString();
}

// Files any program of the user may write, read on the GUI thread by Xlib,
// the pointer library or Qt's own icon lookups: a FIFO in their place must
// not keep the window from showing.
TEST(ProgramTest, WindowAppearsWhateverTheHomeHolds) {
    if (!QFile::exists(QStringLiteral("/usr/bin/xvfb-run"))) GTEST_SKIP() << "xvfb-run is not installed";
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    const QStringList fifos{QStringLiteral(".Xdefaults"),
                            QStringLiteral(".Xdefaults-") + QString::fromLocal8Bit(names.nodename),
                            QStringLiteral(".icons/default/index.theme"),
                            QStringLiteral(".icons/hicolor/index.theme"),
                            QStringLiteral(".local/share/icons/default/index.theme"),
                            QStringLiteral(".local/share/icons/hicolor/index.theme")};
    const QByteArray output = reportedWindow(
        [&](const QString& home) {
            for (const QString& fifo : fifos) {
                const QString path = home + QLatin1Char('/') + fifo;
                ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
                ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << fifo.toStdString();
            }
        },
        [&](const QString& home) {
            // A writer that opens and closes: a reader waiting on the FIFO reads its end.
            for (const QString& fifo : fifos) {
                const int fd = ::open(QFile::encodeName(home + QLatin1Char('/') + fifo).constData(),
                                      O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
            }
        });
    EXPECT_TRUE(output.contains("window: Quarn\n")) << output.toStdString();
}

}  // namespace
}  // namespace quarn
