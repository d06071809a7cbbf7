/*
 * Turns the names of downloaded episode files into ids and paths, and deletes such files. Both
 * readers split a name at its first dot and share the same extension rule; remove_episode_files
 * deletes only what existing_episode_file returns, so a stored name cannot lead outside the
 * folder.
 */
#include "app/podcast/episode_files.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "core/logging/log.hpp"

namespace larkspin::podcast_files {

namespace {

constexpr std::string_view kLogTarget = "larkspin::podcast::download";

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_alnum(char c) { return ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool usable_extension(std::string_view extension) {
    return !extension.empty() && std::all_of(extension.begin(), extension.end(), ascii_alnum);
}

}  // namespace

std::optional<std::int64_t> episode_id_from_file_name(std::string_view name) {
    // The first dot splits the name, so "12.tar.gz" has the extension "tar.gz" and is refused for
    // its second dot.
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto stem = name.substr(0, dot);
    if (!usable_extension(name.substr(dot + 1))) return std::nullopt;
    // from_chars would accept a minus sign, so the digits are checked first; "007.mp3" gives 7.
    if (stem.empty() || !std::all_of(stem.begin(), stem.end(), ascii_digit)) return std::nullopt;
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), id);
    if (ec != std::errc{} || end != stem.data() + stem.size()) return std::nullopt;  // too large
    return id;
}

std::optional<std::filesystem::path> existing_episode_file(const std::filesystem::path& folder, std::string_view name,
                                                           std::int64_t episode_id) {
    const auto dot = name.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    // Compared as text, so "007.mp3" is not a file of episode 7 here, although
    // episode_id_from_file_name reads 7 from it.
    if (name.substr(0, dot) != std::to_string(episode_id)) return std::nullopt;
    const auto extension = name.substr(dot + 1);
    if (extension == kPartialExtension || !usable_extension(extension)) return std::nullopt;
    auto path = folder / std::filesystem::path(std::string(name));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    return path;
}

}  // namespace larkspin::podcast_files

namespace larkspin::podcast::downloads {

void remove_episode_files(const std::filesystem::path& folder,
                          const std::vector<std::pair<std::int64_t, std::string>>& files) {
    for (const auto& [episode_id, name] : files) {
        const auto path = podcast_files::existing_episode_file(folder, name, episode_id);
        if (!path) continue;
        std::error_code ec;
        // A file that vanished since the check sets no error, so nothing is logged for it.
        std::filesystem::remove(*path, ec);
        if (ec) log::debug(podcast_files::kLogTarget, "podcast download: a file stayed", {{"kind", ec.message()}});
    }
}

}  // namespace larkspin::podcast::downloads
