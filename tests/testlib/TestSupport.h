// Helpers shared by every test program: temporary folders, fixtures, and
// small executable scripts that stand in for external tools.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::test {

// A fresh folder below the test sandbox, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

// The sandbox folder of this test program (HOME and XDG folders point into it).
const std::filesystem::path& sandbox();

// Writes `content` to `file`, creating missing parent folders.
void writeFile(const std::filesystem::path& file, std::string_view content);
// Writes an executable script (mode 0755); `body` follows "#!/bin/sh\n".
void writeScript(const std::filesystem::path& file, std::string_view body);
// The whole content of a file ("" when it cannot be read).
std::string readFile(const std::filesystem::path& file);

// The binary property-list form of an XML property list (throws when the
// XML does not parse), for tests that need both forms of one list.
std::string binaryPlist(std::string_view xml);

// The lines of a log text ("<stamp> [LEVEL] message") without their
// stamps: "[LEVEL] message".
std::vector<std::string> logMessages(std::string_view text);

// Sets an environment variable (unsets it for a null value) for one scope
// and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A file under tests/fixtures.
std::filesystem::path fixturePath(const std::string& name);
std::string fixture(const std::string& name);

}  // namespace quarn::test
