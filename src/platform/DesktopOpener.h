// The desktop's opener of files, folders and web addresses: xdg-open, which
// hands the address to the program the user chose for it.
#pragma once

#include <string>
#include <string_view>

namespace quarn::desktop_opener {

// Starts xdg-open, found in the folders of `searchPath` (as $PATH), on
// `url`, as a program of its own (in a session of its own, output to
// /dev/null) in this process's working folder, with the environment this
// process was started with (ChildEnvironment.h). False when there is no
// xdg-open or it could not be started; what it then does is its own.
bool open(const std::string& url, std::string_view searchPath);

}  // namespace quarn::desktop_opener
