#pragma once
// A temporary folder that is removed with everything in it when the test ends,
// or when the process exits first (a death test's child, see at_exit.hpp).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/at_exit.hpp"

namespace larkspin::test {

class TempDir {
public:
    TempDir();
    // A folder made under `base` instead of the run's temporary folder.
    explicit TempDir(const std::filesystem::path& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<AtExit> at_exit_;
};

// Where a test keeps what is named in a list that splits at spaces (a PulseAudio
// server string, ALSA_CONFIG_PATH) and the sockets a peer makes a few folders
// below (a socket's path has room for 107 bytes): the run's temporary folder, or
// /tmp when that folder's path holds a space or is long.
std::filesystem::path short_plain_base();

// The names of the entries of `folder`, sorted; none when it is missing. For
// checking what a test's run left in a folder.
std::vector<std::string> entry_names(const std::filesystem::path& folder);

}  // namespace larkspin::test
