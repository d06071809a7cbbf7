#pragma once
// The loads of streams and server files as the tests read them: what the opener
// plays and the facts the load carries, in one flat record each.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/audio/sources/server_file.hpp"
#include "app/audio/sources/url_stream.hpp"

namespace larkspin::test {

struct StreamLoad {
    std::string url;
    std::optional<std::string> ext_hint;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> artwork_url;
    std::int64_t track_id = 0;
    std::optional<std::uint64_t> duration_ms;  // none: not known
    audio::TrackGain gain;
    bool plain_stream = false;
    std::optional<http_source::CacheTarget> cache_target;
    std::uint64_t intent = 0;
};

struct ServerFileLoad {
    std::filesystem::path path;
    std::optional<std::string> url;  // the server's stream that stands in
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> artwork_url;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> remote_track_id;
    std::int64_t track_id = 0;
    std::uint64_t duration_ms = 0;
    std::uint64_t start_ms = 0;
    audio::TrackGain gain;
    bool drop_unplayable_copy = false;
    std::uint64_t intent = 0;
};

// None unless `cmd` loads a stream at a URL.
inline std::optional<StreamLoad> as_stream_load(const audio::AudioCmd& cmd) {
    const auto* load = cmd.as<audio::AudioCmd::Load>();
    const auto* opener = load ? audio::url_stream_of(*load) : nullptr;
    if (!opener) return std::nullopt;
    const audio::LoadInfo& info = load->info;
    const audio::UrlStream& stream = opener->stream();
    StreamLoad out{stream.url,      stream.ext_hint, info.title, info.artist,         info.artwork_url,
                   info.track_id,   std::nullopt,    info.gain,  stream.plain_stream, stream.cache_target,
                   load->intent};
    if (info.duration_ms != 0) out.duration_ms = info.duration_ms;
    return out;
}

// None unless `cmd` loads a server track from a file here.
inline std::optional<ServerFileLoad> as_server_file_load(const audio::AudioCmd& cmd) {
    const auto* load = cmd.as<audio::AudioCmd::Load>();
    const auto* opener = load ? audio::server_file_of(*load) : nullptr;
    if (!opener) return std::nullopt;
    const audio::LoadInfo& info = load->info;
    const audio::ServerFile& file = opener->file();
    return ServerFileLoad{file.path,           file.stream_url,      info.title,    info.artist,
                          info.artwork_url,    file.artwork_hash,    file.remote_track_id,
                          info.track_id,       info.duration_ms,     info.start_ms, info.gain,
                          file.drop_unplayable_copy, load->intent};
}

}  // namespace larkspin::test
