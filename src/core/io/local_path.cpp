/*
 * Sorts locations by their scheme prefix: a plain path passes through unchecked, while a network
 * URI must get a path from the lookup, have a well-formed file name and then pass present_file_in
 * on disk.
 */
#include "core/io/local_path.hpp"

#include "core/io/existing_file.hpp"

namespace larkspin::netlib {
namespace {

bool is_utf8_name(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte such as 0x80 matches no pattern and gives 0, which is rejected below.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

std::optional<std::filesystem::path> local_path_for(std::string_view location, const CachedFileLookup& cached_file) {
    if (!location.starts_with(kNetworkScheme)) return std::filesystem::path(location);
    if (!cached_file) return std::nullopt;
    const auto cached = cached_file(location);
    if (!cached || !cached->has_parent_path() || !cached->has_filename()) return std::nullopt;
    const std::string name = cached->filename().string();
    if (!is_utf8_name(name)) return std::nullopt;
    return fs_util::present_file_in(cached->parent_path(), name);
}

}  // namespace larkspin::netlib
