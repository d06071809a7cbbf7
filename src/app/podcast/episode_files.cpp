#include "app/podcast/episode_files.hpp"

#include <algorithm>
#include <charconv>

namespace larkspin::podcast_files {

namespace {
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_alnum(char c) { return ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

std::optional<std::int64_t> episode_id_from_file_name(std::string_view name) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto stem = name.substr(0, dot);
    const auto extension = name.substr(dot + 1);
    if (extension.empty() || !std::all_of(extension.begin(), extension.end(), ascii_alnum)) return std::nullopt;
    if (stem.empty() || !std::all_of(stem.begin(), stem.end(), ascii_digit)) return std::nullopt;
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), id);
    if (ec != std::errc{} || end != stem.data() + stem.size()) return std::nullopt;  // too large
    return id;
}

}  // namespace larkspin::podcast_files
