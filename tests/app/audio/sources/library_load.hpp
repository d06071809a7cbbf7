#pragma once
// A library file's load as the tests write and read it: the file its opener
// plays and the facts the load carries, in one flat record.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/audio/sources/library_file.hpp"

namespace larkspin::test {

struct LibraryLoad {
    std::filesystem::path path;
    std::int64_t track_id = 0;
    std::uint64_t duration_ms = 0;
    std::uint64_t start_ms = 0;
    std::string source_type;
    std::optional<std::int64_t> source_id;
    audio::TrackGain gain;
    std::uint64_t intent = 0;
};

inline audio::LoadInfo library_info(const LibraryLoad& load) {
    audio::LoadInfo info;
    info.track_id = load.track_id;
    info.duration_ms = load.duration_ms;
    info.start_ms = load.start_ms;
    info.source_type = load.source_type;
    info.source_id = load.source_id;
    info.gain = load.gain;
    return info;
}

inline audio::AudioCmd library_load(const LibraryLoad& load) {
    return audio::library_file_load(load.path, library_info(load), load.intent);
}

// The next track that `load` describes, prepared after track `after`.
inline audio::AudioCmd::SetNextTrack library_next(std::int64_t after, const LibraryLoad& load) {
    auto cmd = audio::library_file_load(load.path, library_info(load), 0);
    audio::AudioCmd::SetNextTrack next;
    next.after = after;
    next.info = std::move(cmd.info);
    next.opener = std::move(cmd.opener);
    return next;
}

// None unless `cmd` loads a library file.
inline std::optional<LibraryLoad> as_library_load(const audio::AudioCmd& cmd) {
    const auto* load = cmd.as<audio::AudioCmd::Load>();
    const auto* opener = load ? audio::library_file_of(*load) : nullptr;
    if (!opener) return std::nullopt;
    const audio::LoadInfo& info = load->info;
    return LibraryLoad{opener->path(), info.track_id, info.duration_ms, info.start_ms,
                       info.source_type, info.source_id, info.gain, load->intent};
}

// The file a prepared next track plays; none unless it is a library file.
inline std::optional<std::filesystem::path> next_path(const audio::AudioCmd::SetNextTrack& next) {
    const auto* opener = dynamic_cast<const audio::LibraryFileOpener*>(next.opener.get());
    if (!opener) return std::nullopt;
    return opener->path();
}

}  // namespace larkspin::test
