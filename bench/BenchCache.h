// Where a benchmark keeps what it builds once and reuses in later runs (a
// large history, a tree of folders): a folder of this user's cache
// ($XDG_CACHE_HOME, else ~/.cache), never one that other users or other
// builds share. Where that folder cannot be made or written to (no home, a
// read-only one), a folder made for this run instead, removed when the
// program ends, so the run builds what it needs afresh.
#pragma once

#include <filesystem>
#include <string>

namespace quarn::bench {

std::filesystem::path cacheFolder(const std::string& name);

}  // namespace quarn::bench
