#pragma once
// Downloaded episodes live in one managed folder per profile, named
// "<episode id>.<extension>"; an episode's row holds the bare name, never a path.
// These are the rules every reader of that folder shares. Blocking file-system
// calls; run them on the blocking pool.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larkspin::podcast_files {

// The extension of a download still being written.
inline constexpr std::string_view kPartialExtension = "part";

// The episode id of a downloaded file's name: a stem of ASCII digits only (leading
// zeros allowed, no sign, at most the largest signed 64-bit value), one dot and a
// non-empty extension of ASCII letters and digits. Anything else has no id.
std::optional<std::int64_t> episode_id_from_file_name(std::string_view name);

// The path of episode `episode_id`'s downloaded file `name` in `folder`: only
// when the name is the id in decimal, a dot and an extension of ASCII letters and
// digits other than "part", and that path is a regular file now. A stored name
// that points anywhere else, or a file that cannot be looked at, gives none.
std::optional<std::filesystem::path> existing_episode_file(const std::filesystem::path& folder, std::string_view name,
                                                           std::int64_t episode_id);

}  // namespace larkspin::podcast_files

namespace larkspin::podcast::downloads {

// Removes the downloaded files of (episode id, stored name) pairs, each only when
// existing_episode_file finds it; a removal that fails is logged at debug level
// and the next pair follows. Never fails.
void remove_episode_files(const std::filesystem::path& folder,
                          const std::vector<std::pair<std::int64_t, std::string>>& files);

}  // namespace larkspin::podcast::downloads
