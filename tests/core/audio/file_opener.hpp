#pragma once
// A source opener of the tests' own: a file on disk, opened as the library's
// files are. It counts its opens and can name a second file to fall back on and
// a reason to refuse, so a test sees which of the decoder's steps ran. It can
// also hand out the file's bytes as a stream that cannot seek (a server without
// byte ranges), as a recording or as a live station.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/audio/source_opener.hpp"
#include "core/media/file_source.hpp"
#include "core/playback/stream/open_track_decoder.hpp"

namespace larkspin::test {

// A file read forward only: every seek refused, as a body without ranges is.
class ForwardOnlyBytes final : public media::ReadSeek {
public:
    explicit ForwardOnlyBytes(std::unique_ptr<media::ReadSeek> file) : file_(std::move(file)) {}
    media::Result<std::size_t> read(std::span<std::uint8_t> buffer) override { return file_->read(buffer); }
    media::Result<std::uint64_t> seek(media::Whence, std::int64_t) override {
        return tl::unexpected(media::Error::io(media::IoKind::Unsupported, "not seekable"));
    }
    bool is_seekable() const override { return false; }

private:
    std::unique_ptr<media::ReadSeek> file_;
};

// A file whose reads fail with `text` once `good` bytes were read, as a share
// that drops away mid-play does.
class FailingBytes final : public media::ReadSeek {
public:
    FailingBytes(std::unique_ptr<media::ReadSeek> file, std::size_t good, std::string text)
        : file_(std::move(file)), good_(good), text_(std::move(text)) {}
    media::Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        if (read_ >= good_) return tl::unexpected(media::Error::io(media::IoKind::ConnectionAborted, text_));
        auto n = file_->read(buffer.first(std::min(buffer.size(), good_ - read_)));
        if (n) read_ += *n;
        return n;
    }
    media::Result<std::uint64_t> seek(media::Whence whence, std::int64_t offset) override {
        auto at = file_->seek(whence, offset);
        if (at) read_ = static_cast<std::size_t>(*at);
        return at;
    }
    bool is_seekable() const override { return file_->is_seekable(); }

private:
    std::unique_ptr<media::ReadSeek> file_;
    std::size_t good_;
    std::size_t read_ = 0;
    std::string text_;
};

class FileOpener final : public audio::SourceOpener {
public:
    explicit FileOpener(std::filesystem::path path) : path_(std::move(path)) {}

    std::optional<std::filesystem::path> fallback_path;
    std::optional<audio::SourceFailure> refuse;
    std::optional<audio::RadioMetadata> record;
    bool forward_only = false;  // the bytes cannot seek
    bool live = false;          // nor be read on to a seek target
    // Reads fail with this text past this many bytes.
    std::optional<std::pair<std::size_t, std::string>> fail_after;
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
        auto stream = fail_after     ? open_failing(info)
                      : forward_only ? open_forward_only(info)
                                     : playback::PlaybackStream::open(
                                                                   path_.string(), std::any{}, info.source_type,
                                                                   settings.dsd_precision, settings.dop_engaged);
        if (!stream) return tl::unexpected(audio::SourceFailure{"cannot open " + path_.filename().string()});
        return audio::OpenedSource{std::move(*stream), std::any{}};
    }
    bool reads_on_to_seeks() const override { return !live; }

    std::optional<audio::AudioCmd> fallback(const audio::LoadInfo& info, std::uint64_t intent,
                                            FailedStep) const override {
        if (!fallback_path) return std::nullopt;
        ++fallbacks;
        return load(std::make_shared<FileOpener>(*fallback_path), info.track_id, intent, info.source_type);
    }

    static audio::AudioCmd load(std::shared_ptr<const audio::SourceOpener> opener, std::int64_t track_id,
                                std::uint64_t intent, std::string source_type = "manual", std::uint64_t start_ms = 0) {
        audio::LoadInfo info;
        info.track_id = track_id;
        info.start_ms = start_ms;
        info.source_type = std::move(source_type);
        info.log_label = "file";
        return audio::AudioCmd::Load{std::move(info), std::move(opener), intent};
    }

private:
    playback::StreamResult<playback::PlaybackStream> open_failing(const audio::LoadInfo& info) const {
        auto file = media::FileSource::open(path_.string());
        if (!file) return tl::unexpected(playback::StreamError{playback::StreamError::Kind::Open, "no file"});
        return host_impl::open_track_decoder(
            std::make_unique<FailingBytes>(std::move(*file), fail_after->first, fail_after->second),
            path_.extension().string().substr(1), std::any{}, info.source_type);
    }

    playback::StreamResult<playback::PlaybackStream> open_forward_only(const audio::LoadInfo& info) const {
        auto file = media::FileSource::open(path_.string());
        if (!file) return tl::unexpected(playback::StreamError{playback::StreamError::Kind::Open, "no file"});
        return host_impl::open_track_decoder(std::make_unique<ForwardOnlyBytes>(std::move(*file)),
                                             path_.extension().string().substr(1), std::any{}, info.source_type);
    }

    std::filesystem::path path_;
};

}  // namespace larkspin::test
