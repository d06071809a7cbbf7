/*
 * Works out the import folder from environment variables and the desktop's user-dirs.dirs file;
 * reading that file is its only disk access. HOME and the config folder are resolved first, then
 * the music entry, then the fallback under HOME. A step that fails yields none instead of an
 * error, so an absent file simply leads to the next choice.
 */
#include "app/drop_import/target_dir.hpp"

#include <cstdlib>
#include <fstream>

namespace larkspin::drop_import {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> target_dir_absolute(const std::optional<std::string>& value) {
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    return fs::path(*value);
}

// The value of XDG_MUSIC_DIR in a user-dirs.dirs file: a quoted path that is
// absolute or starts with "$HOME/".
std::optional<fs::path> target_dir_music_entry(const fs::path& file, const fs::path& home) {
    static constexpr std::string_view kMusicKey = "XDG_MUSIC_DIR=";
    static constexpr std::string_view kHomePrefix = "$HOME";
    std::ifstream in(file);
    std::string line;
    std::optional<fs::path> found;
    while (std::getline(in, line)) {
        std::string_view text = line;
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        if (!text.starts_with(kMusicKey)) continue;
        text.remove_prefix(kMusicKey.size());
        if (text.size() < 2 || text.front() != '"') continue;
        const auto close = text.find('"', 1);
        if (close == std::string_view::npos) continue;
        std::string_view value = text.substr(1, close - 1);
        // The prefix must be followed by a slash or by nothing, so "$HOMEWORK/x" fits neither
        // branch and is ignored.
        if (value.starts_with(kHomePrefix) && (value.size() == kHomePrefix.size() || value[kHomePrefix.size()] == '/')) {
            if (home.empty()) continue;
            // The slashes go too, because joining a path with an absolute one discards the left
            // side. "$HOME/Music" leaves "Music" to join to home; a bare "$HOME" leaves nothing
            // and means home itself.
            value.remove_prefix(kHomePrefix.size());
            while (value.starts_with('/')) value.remove_prefix(1);
            found = value.empty() ? home : home / std::string(value);
        } else if (value.starts_with('/')) {
            found = fs::path(std::string(value));
        }
    }
    return found;  // the last definition wins, as when the file is sourced
}

}  // namespace

std::optional<fs::path> target_dir_from(const EnvLookup& env) {
    const auto home = target_dir_absolute(env("HOME"));
    std::optional<fs::path> config = target_dir_absolute(env("XDG_CONFIG_HOME"));
    if (!config && home) config = *home / ".config";

    std::optional<fs::path> music;
    // XDG_CONFIG_HOME alone is enough here: without HOME an absolute entry still counts, while a
    // "$HOME" entry is skipped.
    if (config) music = target_dir_music_entry(*config / "user-dirs.dirs", home.value_or(fs::path()));
    if (!music && home) music = *home / "Music";
    if (!music) return std::nullopt;
    return *music / kImportFolderName;
}

std::optional<fs::path> default_target_dir() {
    return target_dir_from([](std::string_view name) -> std::optional<std::string> {
        // getenv needs a terminated string, which a string_view does not promise.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    });
}

}  // namespace larkspin::drop_import
