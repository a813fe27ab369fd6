/*
 * Picks the folder a benchmark keeps its fixtures in. It is quarn-bench in the user's cache folder
 * when that can be made and written; otherwise it is a folder made for this run in the temporary
 * folder and deleted when the program ends.
 */
#include "BenchCache.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#include "platform/Folders.h"

namespace quarn::bench {
namespace {

namespace fs = std::filesystem;

// A folder made for this run in the temporary folder, removed at exit.
class RunFolder {
public:
    RunFolder() {
        // mkdtemp makes the folder and writes its unique name over the XXXXXX in the string's own
        // buffer, so pattern holds the made path afterwards.
        std::string pattern = (fs::temp_directory_path() / "quarn-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder in " + pattern);
        path_ = pattern;
    }
    RunFolder(const RunFolder&) = delete;
    // Not copyable, so only one object ever removes the folder.
    RunFolder& operator=(const RunFolder&) = delete;
    ~RunFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

bool writable(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    // Write and search rights are both needed to make entries inside; a failed create leaves error
    // set and gives false.
    return !error && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

fs::path cacheFolder(const std::string& name) {
    const fs::path mine = Folders::fromEnvironment().cache / "quarn-bench";
    if (writable(mine)) return mine / name;
    // Made on the first fallback only and shared by every later call; its destructor at program
    // exit removes the folder with everything in it.
    static const RunFolder run;
    std::fprintf(stderr, "%s cannot be written to; keeping %s in %s for this run only\n", mine.c_str(),
                 name.c_str(), run.path().c_str());
    return run.path() / name;
}

}  // namespace quarn::bench
