/*
 * Reads an internet radio stream and separates the audio from the titles mixed into it.
 * open_station asks the server for metadata and learns from the reply how many audio bytes lie
 * between two blocks. IcyStation counts those bytes down, takes each block out of the stream and
 * passes a changed title to the hook, so its reader gets audio only. Without a usable interval the
 * body is passed through as it comes.
 */
#include "app/audio/icy_station.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "app/audio/http_get_reader.hpp"

namespace larkspin::icy {
namespace {

constexpr std::string_view kTitleMarker = "StreamTitle='";

// NUL counts as blank here because title blocks are padded with zero bytes.
bool is_trimmable(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

std::string_view trim_title(std::string_view s) {
    while (!s.empty() && is_trimmable(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_trimmable(s.back())) s.remove_suffix(1);
    return s;
}

// Keeps valid UTF-8 sequences and turns every invalid byte into U+FFFD.
std::string utf8_lossy(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        // The high bits of the first byte give the length of the sequence: 0xC3 starts two bytes,
        // 0xE2 three. A continuation byte in first place gives 0 and is invalid.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = len != 0 && i + len <= in.size();
        for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
        if (ok) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            // Moves on by one byte only, so valid text after a bad byte survives: a lone 0xE9
            // followed by "t" becomes U+FFFD and "t".
            ++i;
        }
    }
    return out;
}

class IcyStation final : public live::StationSource {
public:
    // The count starts at the full interval because the first block comes after that many audio
    // bytes, not at the start of the body.
    IcyStation(http_get::Response response, std::uint64_t metaint, live::TitleMarkHook on_title)
        : body_(std::move(response.body)), content_type_(std::move(response.content_type)), metaint_(metaint),
          to_meta_(metaint), on_title_(std::move(on_title)) {
        if (const auto br = response.headers.find("icy-br"); br != response.headers.end())
            bitrate_ = parse_bitrate(br->second);
    }

    media::Result<std::size_t> read(std::span<std::uint8_t> out) override {
        if (out.empty()) return std::size_t{0};
        if (metaint_ == 0) return body_->read(out);
        if (to_meta_ == 0) {
            if (auto block = read_block(); !block) return tl::unexpected(block.error());
            to_meta_ = metaint_;
        }
        // Never reads past the next block. With an interval of 16000, three full reads of 4096
        // leave 3712, so a fourth gets at most 3712 bytes and the read after that begins with the
        // block.
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), to_meta_));
        auto got = body_->read(out.first(want));
        if (got) to_meta_ -= *got;
        return got;
    }

    std::optional<std::string> content_type() const override { return content_type_; }
    std::optional<std::uint32_t> bitrate_kbps() const override { return bitrate_; }

private:
    // Fills `out` completely, over several reads if need be. A body that ends first is an error
    // here, whereas in the audio it is a plain end.
    media::Result<void> read_exact(std::span<std::uint8_t> out) {
        while (!out.empty()) {
            auto got = body_->read(out);
            if (!got) return tl::unexpected(got.error());
            if (*got == 0) return tl::unexpected(media::Error::unexpected_eof());
            out = out.subspan(*got);
        }
        return {};
    }

    // The length byte and its block; a changed title goes to the listener.
    media::Result<void> read_block() {
        std::uint8_t length = 0;
        if (auto r = read_exact(std::span(&length, 1)); !r) return r;
        // A zero length means that nothing has changed, so the last title stays in force.
        if (length == 0) return {};
        // The length counts units of 16 bytes: 3 means 48 bytes, and the largest value, 255, means
        // 4080.
        std::vector<std::uint8_t> block(static_cast<std::size_t>(length) * 16);
        if (auto r = read_exact(block); !r) return r;
        auto title = parse_stream_title(block);
        // Stations may repeat a title, and only a change is passed on. A block without a title
        // after one that had one is a change too and calls the hook with no value.
        if (title == last_title_) return {};
        last_title_ = title;
        // Runs on the reading thread, before the audio that follows the block is returned, so a
        // slow hook holds up the stream.
        if (on_title_) on_title_(std::move(title));
        return {};
    }

    std::unique_ptr<media::ReadSeek> body_;
    std::optional<std::string> content_type_;
    std::optional<std::uint32_t> bitrate_;
    std::uint64_t metaint_;
    std::uint64_t to_meta_;
    std::optional<std::string> last_title_;
    live::TitleMarkHook on_title_;
};

// Gives 0, meaning no blocks, for a header that is missing, overflows or has anything but digits:
// "16000" is taken, "16000 bytes" is not.
std::uint64_t parse_metaint(const http_get::Response& response) {
    const auto it = response.headers.find("icy-metaint");
    if (it == response.headers.end()) return 0;
    const std::string_view text = trim_title(it->second);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() ? value : 0;
}

}  // namespace

std::optional<std::string> parse_stream_title(std::span<const std::uint8_t> block) {
    const std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
    const auto at = text.find(kTitleMarker);
    if (at == std::string::npos) return std::nullopt;
    std::string_view value = std::string_view(text).substr(at + kTitleMarker.size());
    // Looks for quote and semicolon together, so quotes inside a title survive: "StreamTitle='Rock
    // 'n' Roll';" gives "Rock 'n' Roll". Without that ending the title runs to the first NUL, or
    // to the end of the block.
    if (const auto close = value.find("';"); close != std::string_view::npos)
        value = value.substr(0, close);
    else if (const auto nul = value.find('\0'); nul != std::string_view::npos)
        value = value.substr(0, nul);
    value = trim_title(value);
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

// Takes the first entry of a list, so "128,128" gives 128. Text that is not a whole number, such
// as "128k", gives no value, and neither does a number outside 8 to 1536.
std::optional<std::uint32_t> parse_bitrate(std::string_view header) {
    std::string_view text = trim_title(header.substr(0, header.find(',')));
    // from_chars does not accept a leading plus sign, so it is removed first.
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value < 8 || value > 1536) return std::nullopt;
    return value;
}

tl::expected<std::unique_ptr<live::StationSource>, std::string> open_station(const std::string& url,
                                                                           live::TitleMarkHook on_title) {
    auto response = http_get::open(url, {{"Icy-MetaData", "1"}});
    if (!response) return tl::unexpected(response.error());
    // Read before the response is moved into the station, which takes its contents.
    const std::uint64_t metaint = parse_metaint(*response);
    return std::make_unique<IcyStation>(std::move(*response), metaint, std::move(on_title));
}

}  // namespace larkspin::icy
