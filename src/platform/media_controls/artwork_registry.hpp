#pragma once
// The artwork files announced to the media controls, by file name: what the
// artwork server may hand out and nothing else. Entries are added or replaced,
// never removed. Shared by the metadata senders (any thread) and the server's
// thread; a reader-writer lock guards the map.
#include <filesystem>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace larkspin::media_controls {

class ArtworkRegistry {
public:
    // Registers `artwork` under its file name (an earlier path under that name is
    // replaced) and answers the name; none when the path has no file name or the
    // name is not UTF-8 text.
    std::optional<std::string> add(const std::filesystem::path& artwork);
    std::optional<std::filesystem::path> find(std::string_view name) const;

private:
    mutable std::shared_mutex mutex_;
    std::map<std::string, std::filesystem::path, std::less<>> files_;
};

}  // namespace larkspin::media_controls
