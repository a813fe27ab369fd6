/*
 * Gives the test helpers their shared state and file work. The sandbox path is set once by the
 * test main and read by every TempDir, so a temporary folder lands inside the sandbox once
 * setSandbox has run, and in the system temporary folder before that. The file writer creates
 * parent folders; the script writer and the fixture reader build on it and on the file reader. The
 * property-list converter goes through libplist, and ScopedVariable saves a variable on
 * construction and restores it on destruction.
 */
#include "testlib/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <plist/plist.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace quarn::test {
namespace {
// A function-local static exists on first use, whatever order globals of different files start in;
// the path stays empty until setSandbox runs.
std::filesystem::path& sandboxPath() {
    static std::filesystem::path path;
    return path;
}
}  // namespace

void setSandbox(const std::filesystem::path& path) { sandboxPath() = path; }

const std::filesystem::path& sandbox() { return sandboxPath(); }

TempDir::TempDir() {
    // Shared by every TempDir of this process; together with the PID it makes each name unique,
    // e.g. the third folder of process 4711 is tmp-4711-2.
    static std::atomic<unsigned> counter{0};
    const auto base = sandbox().empty() ? std::filesystem::temp_directory_path() : sandbox();
    path_ = base / ("tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears a leftover folder of the same name first, so each TempDir starts empty.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code error;
    // Make unreadable folders removable again before removing the tree.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // Only real folders get owner read, write and search added back; a symlink is skipped so
        // nothing outside the tree changes. Errors go into `error`, so the loop never throws from
        // the destructor.
        if (it->is_directory(error) && !it->is_symlink(error)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, error);
        }
    }
    // The error is ignored: a destructor must not throw.
    std::filesystem::remove_all(path_, error);
}

void writeFile(const std::filesystem::path& file, std::string_view content) {
    // A bare file name has no parent path, and no folder is created for it.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void writeScript(const std::filesystem::path& file, std::string_view body) {
    writeFile(file, "#!/bin/sh\n" + std::string(body));
    // 0755 lets the owner read, write and run the script, and everyone else read and run it.
    std::filesystem::permissions(file, std::filesystem::perms(0755));
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    // When the file did not open, the insertion fails and the text stays empty, as the header
    // promises.
    content << in.rdbuf();
    return content.str();
}

std::string binaryPlist(std::string_view xml) {
    plist_t root = nullptr;
    // A failed parse leaves root null, which is the only failure checked.
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    if (root == nullptr) throw std::runtime_error("cannot convert property list to binary");
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    plist_free(root);
    // The bytes are copied into the string before libplist releases its buffer.
    std::string binary(bytes, length);
    plist_to_bin_free(bytes);
    return binary;
}

std::vector<std::string> logMessages(std::string_view text) {
    std::vector<std::string> messages;
    std::size_t from = 0;
    while (from < text.size()) {
        // find gives npos after the last newline, which min turns into the end, so a last line
        // without "\n" is kept and a trailing "\n" adds no empty entry.
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string_view line = text.substr(from, end - from);
        const std::size_t space = line.find(' ');
        // Keeps everything after the first blank, so "12:00 [INFO] ready" gives "[INFO] ready"; a
        // line with no blank is kept whole.
        messages.emplace_back(space == std::string_view::npos ? line : line.substr(space + 1));
        from = end + 1;
    }
    return messages;
}

// QUARN_FIXTURES_DIR is a macro, so the path does not depend on the working folder.
std::filesystem::path fixturePath(const std::string& name) { return std::filesystem::path(QUARN_FIXTURES_DIR) / name; }

std::string fixture(const std::string& name) { return readFile(fixturePath(name)); }

ScopedVariable::ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv or unsetenv can change the storage getenv points at.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

// Puts back the value seen at construction; a variable that was unset then is unset again.
ScopedVariable::~ScopedVariable() {
    if (old_) {
        ::setenv(name_, old_->c_str(), 1);
    } else {
        ::unsetenv(name_);
    }
}

}  // namespace quarn::test
