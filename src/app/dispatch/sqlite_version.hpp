#pragma once
// The version of the SQLite library the program runs on, for the dispatcher's
// synchronous command that tells the interface.
#include <string>

namespace larkspin::dispatch {

// The library's own version text ("3.51.3"), with nothing added; bytes that are
// not UTF-8 become U+FFFD, so it never fails.
std::string sqlite_version();

}  // namespace larkspin::dispatch
