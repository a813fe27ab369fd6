// The real program under a virtual X server with a temporary home: its
// window appears with the title "Quarn".
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

namespace quarn {
namespace {

TEST(ProgramTest, WindowAppearsUnderAVirtualDisplay) {
    if (!QFile::exists(QStringLiteral("/usr/bin/xvfb-run"))) GTEST_SKIP() << "xvfb-run is not installed";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString runtime = home.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUARN_TAB", "QUARN_APPEARANCE"}) {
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
    ASSERT_TRUE(program.waitForStarted(10000));

    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (!output.contains("pid: ") || !output.endsWith('\n')) {
        if (waited.elapsed() > 60000 || program.state() == QProcess::NotRunning) break;
        program.waitForReadyRead(500);
        output += program.readAllStandardOutput();
    }
    EXPECT_TRUE(output.contains("window: Quarn\n")) << output.toStdString()
                                                    << program.readAllStandardError().toStdString();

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
}

}  // namespace
}  // namespace quarn
