#pragma once
// The opener of a library file: played from its path, on the output format a DSD
// file asks for when DoP is wanted, an exclusive output following its rate when
// the player is told to match it. A network-library file that cannot be reached
// is reported in its own words; a read released on purpose (the user moved on)
// ends the play silently. It has no other way to the same track.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/audio/engine/command.hpp"
#include "core/audio/source_opener.hpp"

namespace larkspin::audio {

class LibraryFileOpener final : public SourceOpener {
public:
    explicit LibraryFileOpener(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const noexcept { return path_; }

    std::string log_text(const LoadInfo& info, std::uint64_t intent) const override;
    std::optional<output::StreamFormat> stream_format(const LoadInfo& info, bool dop_wanted) const override;
    bool follows_source_rate() const override { return true; }
    bool clears_now_playing() const override { return true; }
    tl::expected<OpenedSource, SourceFailure> open(const LoadInfo& info, const OpenSettings& settings) const override;

private:
    std::filesystem::path path_;
};

// The load of the library file at `path` with the facts in `info` (its label is
// set here; the source type is the caller's: it picks track or album gain).
AudioCmd::Load library_file_load(std::filesystem::path path, LoadInfo info, std::uint64_t intent);

// The opener of a load, when it is a library file's.
const LibraryFileOpener* library_file_of(const AudioCmd::Load& load) noexcept;

}  // namespace larkspin::audio
