/*
 * Tries the sources in turn and returns the first that answers: the environment variable, the
 * entry in user-dirs.dirs, then HOME itself, where a missing file counts as having no entry.
 */
#include "app/maintenance/documents_folder.hpp"

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace larkspin::maintenance {

namespace {

constexpr std::string_view kDocumentsKey = "XDG_DOCUMENTS_DIR";

// Unset, empty and relative values give none; an empty one fails because its first character is
// the terminator.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value != '/') return std::nullopt;
    return std::filesystem::path(value);
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" as user-dirs.dirs writes it: a quoted
// absolute path or one relative to $HOME.
std::optional<std::filesystem::path> from_user_dirs(const std::filesystem::path& file,
                                                    const std::optional<std::filesystem::path>& home) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text = line;
        if (!text.starts_with(kDocumentsKey)) continue;
        text.remove_prefix(kDocumentsKey.size());
        // The size check rejects a lone =", whose single quote passes both other tests and would
        // make size - 3 wrap around below.
        if (!text.starts_with("=\"") || !text.ends_with("\"") || text.size() < 3) continue;
        text = text.substr(2, text.size() - 3);
        if (text.starts_with("$HOME")) {
            if (!home) return std::nullopt;
            text.remove_prefix(5);
            // The slash must go, since joining with an absolute path drops the left side: home /
            // "/Documents" would be "/Documents".
            if (!text.empty() && text.front() == '/') text.remove_prefix(1);
            return text.empty() ? *home : *home / std::string(text);
        }
        if (!text.empty() && text.front() == '/') return std::filesystem::path(std::string(text));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> documents_folder() {
    if (auto set = absolute_env(std::string(kDocumentsKey).c_str())) return set;
    const auto home = absolute_env("HOME");
    std::optional<std::filesystem::path> config = absolute_env("XDG_CONFIG_HOME");
    if (!config && home) config = *home / ".config";
    if (config) {
        if (auto listed = from_user_dirs(*config / "user-dirs.dirs", home)) return listed;
    }
    return home;
}

}  // namespace larkspin::maintenance
