// A private D-Bus daemon for one test: it knows only the service files the
// test gives it, and it is killed and reaped with this object.
#pragma once

#include <QStandardPaths>
#include <QString>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testlib/ChildProcess.h"
#include "testlib/TestSupport.h"

namespace quarn::test {

class TestBus {
public:
    // Whether a bus daemon can be started on this machine.
    static bool available() { return !QStandardPaths::findExecutable("dbus-daemon").isEmpty(); }

    // Starts the daemon with its configuration and service files under
    // `folder` (`services`: file name and content of .service files);
    // returns the bus address, empty when the daemon printed none.
    std::string start(const std::filesystem::path& folder,
                      const std::vector<std::pair<std::string, std::string>>& services = {}) {
        const std::filesystem::path serviceDir = folder / "services";
        std::filesystem::create_directories(serviceDir);
        for (const auto& [name, content] : services) writeFile(serviceDir / name, content);
        // A short socket folder: socket paths are limited to about 100 bytes.
        const std::string socketDir = folder.native().size() < 80 ? folder.native() : "/tmp";
        writeFile(folder / "bus.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig>\n"
                  "  <type>session</type>\n"
                  "  <listen>unix:tmpdir=" + socketDir + "</listen>\n"
                  "  <servicedir>" + serviceDir.native() + "</servicedir>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n");
        daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            QStandardPaths::findExecutable("dbus-daemon").toStdString(),
            "--config-file=" + (folder / "bus.conf").native(), "--nofork", "--nopidfile", "--print-address=1"});
        return daemon_->readLine();
    }

    // Kills and reaps the daemon this test started.
    void stop() { daemon_.reset(); }

private:
    std::unique_ptr<ChildProcess> daemon_;
};

}  // namespace quarn::test
