#pragma once
// An outside file's load command as the tests read it: the file its opener plays
// and the facts the load carries, in one flat record.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/audio/sources/outside_file.hpp"

namespace larkspin::test {

struct FileLoad {
    std::filesystem::path path;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> artwork_url;
    std::int64_t track_id = 0;
    std::uint64_t duration_ms = 0;
    std::uint64_t start_ms = 0;
    audio::TrackGain gain;
    bool is_file = false;  // played as an outside file, with no other way to it
    std::uint64_t intent = 0;
};

// None unless `cmd` loads an outside file.
inline std::optional<FileLoad> file_load(const audio::AudioCmd& cmd) {
    const auto* load = cmd.as<audio::AudioCmd::Load>();
    const auto* opener = load ? audio::outside_file_of(*load) : nullptr;
    if (!opener) return std::nullopt;
    const audio::LoadInfo& info = load->info;
    return FileLoad{opener->path(), info.title,      info.artist,   info.artwork_url, info.track_id,
                    info.duration_ms, info.start_ms, info.gain,     true,             load->intent};
}

}  // namespace larkspin::test
