#pragma once
// The opener of a companion-server track played from a file on this machine: a
// download, a cached copy of its stream, or the library file linked to it. It is
// shown through the now-playing record as the server's track (its cover key and
// id), and when the file does not open or decode, the server's stream of the
// same track plays instead; an unplayable cached copy is deleted then, so that
// the next play fetches it again.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/audio/sources/url_sources.hpp"
#include "core/audio/engine/command.hpp"
#include "core/audio/source_opener.hpp"

namespace larkspin::audio {

// The text that selects the gain of a server file, and its source type.
inline constexpr std::string_view kServerFileSource = "remote-local";

struct ServerFile {
    std::filesystem::path path;
    // The server's stream of the same track; none: a failure is reported.
    std::optional<std::string> stream_url;
    // The server track's artwork key and id for the now-playing record: the load
    // carries them, so a queue that moved on meanwhile cannot lend its own.
    std::optional<std::string> artwork_hash;
    std::optional<std::string> remote_track_id;
    // A cached copy, deleted when it proves unplayable.
    bool drop_unplayable_copy = false;
};

class ServerFileOpener final : public SourceOpener {
public:
    // `sources` open the stream that stands in; without them it is never offline.
    ServerFileOpener(ServerFile file, std::shared_ptr<const UrlSources> sources)
        : file_(std::move(file)), sources_(std::move(sources)) {}

    const ServerFile& file() const noexcept { return file_; }

    std::string log_text(const LoadInfo& info, std::uint64_t intent) const override;
    void log_no_output(const LoadInfo& info, std::string_view err) const override;
    std::optional<RadioMetadata> now_playing(const LoadInfo& info) const override;
    tl::expected<OpenedSource, SourceFailure> open(const LoadInfo& info, const OpenSettings& settings) const override;
    std::optional<AudioCmd> fallback(const LoadInfo& info, std::uint64_t intent, FailedStep step) const override;

private:
    ServerFile file_;
    std::shared_ptr<const UrlSources> sources_;
};

// The load of `file` with the facts in `info` (its source type and label are set here).
AudioCmd::Load server_file_load(ServerFile file, LoadInfo info, std::shared_ptr<const UrlSources> sources,
                                std::uint64_t intent);

// The opener of a load, when it is a server file's.
const ServerFileOpener* server_file_of(const AudioCmd::Load& load) noexcept;

}  // namespace larkspin::audio
