#include "platform/SystemUsers.h"

#include "platform/FileSystem.h"

namespace quarn {
namespace {

// login.defs is a few kilobytes; anything far larger is not the file we want.
constexpr uint64_t maxLoginDefsBytes = 1024 * 1024;

}  // namespace

SystemUsers SystemUsers::system(const Folders& folders) {
    const auto text = fs::readRegularFile(folders.root / "etc" / "login.defs", maxLoginDefsBytes);
    return fromLoginDefs(text.value_or(""));
}

}  // namespace quarn
