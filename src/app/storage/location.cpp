#include "app/storage/location.hpp"

#include <system_error>

namespace larkspin::storage::location {

namespace fs = std::filesystem;

namespace {

// A path that does not resolve still compares without its "." and ".." parts
// and a trailing separator, so "/new/" and "/new" stay one folder before it exists.
fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::canonical(path, ec);
    if (!ec) return canonical;
    fs::path written = path.lexically_normal();
    if (!written.has_filename() && written.has_relative_path()) written = written.parent_path();
    return written;
}

}  // namespace

bool same_folder(const fs::path& a, const fs::path& b) { return resolved(a) == resolved(b); }

bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

}  // namespace larkspin::storage::location
