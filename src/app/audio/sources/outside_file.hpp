#pragma once
// The opener of a file opened from outside the library: played from its path as
// it is, shown through the now-playing record (its own title, artist and cover),
// its loudness values read from its tags. It has no other way to the same track,
// so a failure to open or decode is reported.
#include <filesystem>
#include <memory>
#include <string>

#include "core/audio/engine/command.hpp"
#include "core/audio/source_opener.hpp"

namespace larkspin::audio {

// The text that selects the gain of an outside file, and its log label.
inline constexpr std::string_view kOutsideFileSource = "file";

class OutsideFileOpener final : public SourceOpener {
public:
    explicit OutsideFileOpener(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const noexcept { return path_; }

    std::string log_text(const LoadInfo& info, std::uint64_t intent) const override;
    void log_no_output(const LoadInfo& info, std::string_view err) const override;
    std::optional<RadioMetadata> now_playing(const LoadInfo& info) const override;
    tl::expected<OpenedSource, SourceFailure> open(const LoadInfo& info, const OpenSettings& settings) const override;

private:
    std::filesystem::path path_;
};

// The load of `path` with the facts in `info` (its source type and label are set here).
AudioCmd::Load outside_file_load(std::filesystem::path path, LoadInfo info, std::uint64_t intent);

// The opener of a load, when it is an outside file's.
const OutsideFileOpener* outside_file_of(const AudioCmd::Load& load) noexcept;

}  // namespace larkspin::audio
