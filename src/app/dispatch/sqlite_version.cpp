/*
 * Passes the SQLite library's version text through a lossy UTF-8 conversion and returns it.
 */
#include "app/dispatch/sqlite_version.hpp"

#include "core/base/utf8_lossy.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::dispatch {

std::string sqlite_version() { return base::utf8_lossy(db::sqlite_library_version()); }

}  // namespace larkspin::dispatch
