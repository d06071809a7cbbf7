#pragma once
// A source opener of the tests' own: a file on disk, opened as the library's
// files are. It counts its opens and can name a second file to fall back on and
// a reason to refuse, so a test sees which of the decoder's steps ran.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/audio/source_opener.hpp"

namespace larkspin::test {

class FileOpener final : public audio::SourceOpener {
public:
    explicit FileOpener(std::filesystem::path path) : path_(std::move(path)) {}

    std::optional<std::filesystem::path> fallback_path;
    std::optional<audio::SourceFailure> refuse;
    std::optional<audio::RadioMetadata> record;
    mutable std::atomic<int> opens{0};
    mutable std::atomic<int> fallbacks{0};

    std::string log_text(const audio::LoadInfo& info, std::uint64_t intent) const override {
        return "Load { file, track_id: " + std::to_string(info.track_id) + ", intent: " + std::to_string(intent) + " }";
    }

    std::optional<audio::SourceFailure> refusal(const audio::LoadInfo&) const override { return refuse; }
    std::optional<audio::RadioMetadata> now_playing(const audio::LoadInfo&) const override { return record; }

    tl::expected<audio::OpenedSource, audio::SourceFailure> open(const audio::LoadInfo& info,
                                                                 const audio::OpenSettings& settings) const override {
        ++opens;
        auto stream = playback::PlaybackStream::open(path_.string(), std::any{}, info.source_type,
                                                     settings.dsd_precision, settings.dop_engaged);
        if (!stream) return tl::unexpected(audio::SourceFailure{"cannot open " + path_.filename().string()});
        return audio::OpenedSource{std::move(*stream), std::any{}};
    }

    std::optional<audio::AudioCmd> fallback(const audio::LoadInfo& info, std::uint64_t intent) const override {
        if (!fallback_path) return std::nullopt;
        ++fallbacks;
        return load(std::make_shared<FileOpener>(*fallback_path), info.track_id, intent, info.source_type);
    }

    static audio::AudioCmd load(std::shared_ptr<const audio::SourceOpener> opener, std::int64_t track_id,
                                std::uint64_t intent, std::string source_type = "manual") {
        audio::LoadInfo info;
        info.track_id = track_id;
        info.source_type = std::move(source_type);
        info.log_label = "file";
        return audio::AudioCmd::Load{std::move(info), std::move(opener), intent};
    }

private:
    std::filesystem::path path_;
};

}  // namespace larkspin::test
