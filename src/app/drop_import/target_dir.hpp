#pragma once
// The import folder: where dropped files are copied before they are scanned.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::drop_import {

inline constexpr std::string_view kImportFolderName = "Larkspin";

// An environment variable's value, none when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The user's Music folder (XDG_MUSIC_DIR of the user-dirs.dirs file in
// $XDG_CONFIG_HOME, else ~/.config), else $HOME/Music, joined with "Larkspin";
// none when neither can be resolved to an absolute folder. Creates nothing.
std::optional<std::filesystem::path> target_dir_from(const EnvLookup& env);

// target_dir_from over this process's environment.
std::optional<std::filesystem::path> default_target_dir();

}  // namespace larkspin::drop_import
