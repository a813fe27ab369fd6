// What this machine is: the operating system's name and version and the
// processor architecture, as the platform reports them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::sysinfo {

// The operating system's name and version, for instance
// "Debian GNU/Linux 12 (bookworm)": PRETTY_NAME of os-release below `root`
// (etc/os-release, then usr/lib/os-release), else the kernel's name and
// release ("Linux 6.1.0-18-amd64").
std::string operatingSystemText(const std::filesystem::path& root = "/");

// The machine's processor architecture as the kernel names it
// ("x86_64", "aarch64").
std::string machineArchitecture();

// PRETTY_NAME of an os-release text with its quotes and escapes removed;
// absent when the text has none or it is empty.
std::optional<std::string> prettyName(std::string_view osRelease);

}  // namespace quarn::sysinfo
