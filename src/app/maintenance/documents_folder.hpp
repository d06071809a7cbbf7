#pragma once
// The user's Documents folder, where the safety copies before a reset go: the
// desktop's XDG_DOCUMENTS_DIR (from the environment, else from user-dirs.dirs),
// else the home folder; none when neither is known. Reads the environment and
// one small file; any thread.
#include <filesystem>
#include <optional>

namespace larkspin::maintenance {

std::optional<std::filesystem::path> documents_folder();

}  // namespace larkspin::maintenance
