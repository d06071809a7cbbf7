#include "core/audio/live/http_station.hpp"

#include "core/playback/http/http_source.hpp"

namespace larkspin::live {
namespace {

class HttpStation final : public StationSource {
public:
    explicit HttpStation(std::unique_ptr<http_source::HttpSource> source) : source_(std::move(source)) {}

    media::Result<std::size_t> read(std::span<std::uint8_t> out) override { return source_->read(out); }
    std::optional<std::string> content_type() const override { return source_->content_type(); }
    std::optional<std::uint32_t> bitrate_kbps() const override { return source_->icy_bitrate_kbps(); }
    std::optional<RecordingExtent> recording() const override {
        const auto length = source_->resource_length();
        if (!length) return std::nullopt;
        return RecordingExtent{source_->body_start(), *length, source_->offers_ranges()};
    }

private:
    std::unique_ptr<http_source::HttpSource> source_;
};

}  // namespace

StationOpener http_station_opener(std::function<bool()> offline) {
    return [offline = std::move(offline)](const std::string& url, TitleMarkHook on_title, std::stop_token stop,
                                          std::uint64_t from) -> tl::expected<std::unique_ptr<StationSource>, std::string> {
        http_source::SourceOptions options;
        options.offline = offline;
        options.start_at = from;
        options.cancelled = [stop = std::move(stop)] { return stop.stop_requested(); };
        auto opened = http_source::HttpSource::open(url, http_source::TitleListener(std::move(on_title)),
                                                    /*allow_seek=*/false, std::nullopt, std::move(options));
        if (!opened) return tl::unexpected(opened.error());
        return std::make_unique<HttpStation>(std::move(*opened));
    };
}

}  // namespace larkspin::live
