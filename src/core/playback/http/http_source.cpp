/*
 * Reads an audio stream from an HTTP response body and, where the server permits it, repositions
 * by requesting a new body. The response headers seen in open decide whether the body is plain or
 * interleaved with title blocks, and every later read follows that choice through metaint_. Audio,
 * length bytes and title blocks all pass through one BufferedBody, so its unread remainder belongs
 * to the current response. A seek swaps in a fresh BufferedBody and thereby drops that remainder.
 * reader_lock_ covers reading and swapping the body; pos_ and at_end_ change outside it.
 */
#include "core/playback/http/http_source.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/base/decimal.hpp"
#include "core/base/strings.hpp"
#include "core/http/content_range.hpp"
#include "core/io/cached_file.hpp"

namespace larkspin::http_source {

// The response body behind a fixed read buffer; Icy length bytes and blocks are
// read through the same buffer as the audio.
class HttpSource::BufferedBody {
public:
    explicit BufferedBody(http::Response response) : response_(std::move(response)), buffer_(kReadBuffer) {}

    http::Result<std::size_t> read(std::span<std::uint8_t> out) {
        // Answered first because 0 for a non-empty `out` means the end of the body.
        if (out.empty()) return std::size_t{0};
        // Bypassing is allowed only with nothing buffered, or the new bytes would overtake the
        // older ones. With an 8192-byte buffer, a 16384-byte request goes straight to the
        // response.
        if (start_ == end_) {
            // A large read bypasses the buffer, as a buffered reader does.
            if (out.size() >= buffer_.size()) return response_.read(out);
            auto got = response_.read(buffer_);
            // A failed refill leaves start_ equal to end_, so the buffer still counts as empty and
            // no stale bytes are handed out.
            if (!got) return got;
            start_ = 0;
            end_ = *got;
            if (end_ == 0) return std::size_t{0};
        }
        // Gives what is buffered without topping it up: with 100 bytes left, a request for 4096
        // returns 100. Callers that need an exact count use read_exact.
        const std::size_t n = std::min(out.size(), end_ - start_);
        std::memcpy(out.data(), buffer_.data() + start_, n);
        start_ += n;
        return n;
    }

    // Fills `out` completely; the end of the body first is an unexpected end.
    media::Result<void> read_exact(std::span<std::uint8_t> out);

private:
    http::Response response_;
    std::vector<std::uint8_t> buffer_;
    // The unread bytes are buffer_[start_, end_); equal values mean the buffer is empty.
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

namespace {

// Keeps a body or connection that broke during transfer distinguishable from every other client
// failure.
media::Error io_error(const http::Error& error) {
    const auto kind = error.kind == http::Error::Kind::Transfer ? media::IoKind::ConnectionAborted : media::IoKind::Other;
    return media::Error::io(kind, error.display());
}

media::Error other(std::string text) { return media::Error::io(media::IoKind::Other, std::move(text)); }

// Every byte a tab or in 32..126; a header that fails is treated as absent.
bool is_visible_ascii(std::string_view s) noexcept {
    return std::all_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 32 && b <= 126);
    });
}

std::optional<std::string> visible_header(const http::Response& response, std::string_view name) {
    auto value = response.header(name);
    if (!value || !is_visible_ascii(*value)) return std::nullopt;
    return value;
}

// Takes the first entry of a comma-separated value, so "128,128" gives 128. Values outside 8 to
// 1536 count as absent.
std::optional<std::uint32_t> icy_bitrate(const http::Response& response) {
    const auto value = visible_header(response, "icy-br");
    if (!value) return std::nullopt;
    const std::string_view first = std::string_view(*value).substr(0, value->find(','));
    const auto n = base::parse_unsigned_decimal<std::uint32_t>(base::trim_blanks(first));
    if (!n || *n < 8 || *n > 1536) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

// The value is lowered before the search, so "Bytes" counts as an offer and "none" does not.
bool offers_byte_ranges(const http::Response& response) {
    const auto value = visible_header(response, "Accept-Ranges");
    return value && base::to_lower_ascii(*value).find("bytes") != std::string::npos;
}

std::vector<http::Header> audio_headers() { return {{"Accept", std::string(kAcceptAudio)}}; }

// Why a ranged answer does not carry the body from `target` on; none when it does.
std::optional<std::string> range_start_fault(const http::Response& response, std::uint64_t target) {
    const auto range = visible_header(response, "Content-Range");
    const auto first = range ? http::parse_content_range(*range) : std::nullopt;
    if (!first) return std::string("206 response without a usable Content-Range header");
    // Accepting another start would put the wrong bytes at pos_: asked for 5000 and given 0, the
    // source would label the beginning of the resource as byte 5000.
    if (*first != target)
        return "range start mismatch: asked for byte " + std::to_string(target) + ", got " + std::to_string(*first);
    return std::nullopt;
}

}  // namespace

// Loops because read may return less than asked, for instance when a title block straddles a
// buffer refill.
media::Result<void> HttpSource::BufferedBody::read_exact(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        auto got = read(out);
        if (!got) return tl::unexpected(io_error(got.error()));
        if (*got == 0) return tl::unexpected(media::Error::unexpected_eof("failed to fill whole buffer"));
        out = out.subspan(*got);
    }
    return {};
}

// Defined here, where BufferedBody and CachedFile are complete types; the header only declares
// them, and their unique_ptr members need the full definitions to be destroyed.
HttpSource::HttpSource() = default;
HttpSource::~HttpSource() = default;

bool HttpSource::is_recording() const noexcept { return cache_ && cache_->is_open(); }

tl::expected<std::unique_ptr<HttpSource>, std::string> HttpSource::open(std::string url,
                                                                        std::optional<TitleListener> title_listener,
                                                                        bool allow_seek,
                                                                        std::optional<CacheTarget> cache_target,
                                                                        SourceOptions options) {
    // Checked before a client is built, so an offline start makes no network contact.
    if (options.offline && options.offline()) return tl::unexpected(std::string("offline mode is enabled"));

    http::ClientOptions client_options;
    client_options.user_agent = std::string(kUserAgent);
    client_options.connect_timeout = options.connect_timeout;
    client_options.wait_timeout = options.wait_timeout;
    client_options.public_only = options.public_only;
    client_options.allow_loopback = options.allow_loopback;
    client_options.redirect_hook = std::move(options.redirect_hook);
    client_options.cancelled = std::move(options.cancelled);
    auto client = http::Client::create(std::move(client_options));
    if (!client) return tl::unexpected("http client build: " + client.error().display());

    http::Request request;
    request.url = url;
    request.headers = audio_headers();
    request.headers.push_back({"Icy-MetaData", title_listener ? "1" : "0"});
    if (options.start_at != 0) request.range_from = options.start_at;
    auto response = client->send(request);
    if (!response) return tl::unexpected("http get: " + response.error().display());
    const int status = response->status();
    if (status < 200 || status > 299)
        return tl::unexpected("http status " + std::to_string(status) + " " + std::string(http::reason_phrase(status)));
    // A 200 answer to a ranged request is accepted as the whole body, and then body_start_ and
    // pos_ begin at 0 rather than at start_at.
    const bool ranged = options.start_at != 0 && status == 206;
    if (ranged) {
        if (auto fault = range_start_fault(*response, options.start_at)) return tl::unexpected(std::move(*fault));
    }

    std::unique_ptr<HttpSource> source(new HttpSource());
    if (title_listener) {
        // metaint_ stays 0 without a listener or a usable header, and 0 is what sends read down
        // the plain path.
        if (const auto value = visible_header(*response, "icy-metaint"))
            source->metaint_ = base::parse_unsigned_decimal<std::uint64_t>(base::trim_blanks(*value)).value_or(0);
    }
    source->body_start_ = ranged ? options.start_at : 0;
    source->pos_ = source->body_start_;
    source->offers_ranges_ = offers_byte_ranges(*response);
    const auto content_length = response->content_length();
    // Content-Length counts only the bytes of this answer, so the start is added: a range from
    // 1000 with 4000 bytes ends at 5000.
    const auto resource_end =
        content_length ? std::optional<std::uint64_t>(source->body_start_ + *content_length) : std::nullopt;
    // Interleaved title blocks rule out seeking because byte offsets in the body would then count
    // the blocks as well as the audio.
    source->seekable_ = allow_seek && source->metaint_ == 0 && source->offers_ranges_ && content_length;
    if (source->seekable_) source->total_len_ = resource_end;
    if (source->metaint_ == 0) source->resource_length_ = resource_end;
    source->icy_bitrate_kbps_ = icy_bitrate(*response);
    source->content_type_ = visible_header(*response, "Content-Type");
    // A ranged body lacks the bytes before its start, so it is not recorded. If the file cannot be
    // created, cache_ stays null and playback goes on without it.
    if (cache_target && content_length && !ranged) {
        if (auto file = io::CachedFile::create(cache_target->dir, cache_target->file_name, *content_length,
                                               kCacheBudget, std::nullopt))
            source->cache_ = std::make_unique<io::CachedFile>(std::move(*file));
    }
    source->url_ = std::move(url);
    source->client_ = std::make_unique<http::Client>(std::move(*client));
    source->offline_ = std::move(options.offline);
    // The response is moved away here, so everything taken from its headers has to be read above
    // this point.
    source->reader_ = std::make_unique<BufferedBody>(std::move(*response));
    source->to_meta_ = source->metaint_;
    if (source->metaint_ != 0) source->title_listener_ = std::move(title_listener);
    return source;
}

media::Result<std::size_t> HttpSource::read(std::span<std::uint8_t> buffer) {
    // Set by a seek to or past the end, which leaves the old body in place; without this check its
    // bytes would still be returned.
    if (at_end_) return std::size_t{0};
    return metaint_ == 0 ? read_plain(buffer) : read_icy(buffer);
}

media::Result<std::size_t> HttpSource::read_plain(std::span<std::uint8_t> buffer) {
    http::Result<std::size_t> got = std::size_t{0};
    {
        const std::lock_guard lock(reader_lock_);
        got = reader_->read(buffer);
    }
    if (!got) return tl::unexpected(io_error(got.error()));
    // The bytes just read belong at the position before the advance: with pos_ at 8192 and 4096
    // bytes read, they are recorded at 8192 and pos_ becomes 12288.
    const std::uint64_t old_pos = pos_;
    pos_ += *got;
    if (*got == 0) return std::size_t{0};
    if (cache_) cache_->write_range(old_pos, buffer.first(*got));
    return *got;
}

media::Result<std::size_t> HttpSource::read_icy(std::span<std::uint8_t> buffer) {
    if (buffer.empty()) return std::size_t{0};
    // The outer optional says whether a title block was read, the inner one whether it named a
    // title. A zero length byte leaves the outer one empty, so the last title stands.
    std::optional<std::optional<std::string>> block_title;
    http::Result<std::size_t> got = std::size_t{0};
    {
        const std::lock_guard lock(reader_lock_);
        // The block is consumed at the start of the read after the audio run ends, so one call
        // never mixes audio from both sides of it.
        if (to_meta_ == 0) {
            std::uint8_t length = 0;
            if (auto ok = reader_->read_exact({&length, 1}); !ok) return tl::unexpected(ok.error());
            if (length != 0) {
                // The length byte counts units of 16 bytes: 3 means 48 bytes, and the largest
                // value, 255, means 4080.
                std::vector<std::uint8_t> block(std::size_t{length} * 16);
                if (auto ok = reader_->read_exact(block); !ok) return tl::unexpected(ok.error());
                block_title = parse_stream_title(block);
            }
            to_meta_ = metaint_;
        }
        // Stops the read at the next length byte. With 1000 audio bytes left and a 4096-byte
        // buffer, only 1000 are asked for; otherwise metadata would reach the decoder as audio.
        const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to_meta_));
        got = reader_->read(buffer.first(room));
        if (got) to_meta_ -= *got;
    }
    if (!got) return tl::unexpected(io_error(got.error()));
    // Reported after reader_lock_ is released, so the listener never runs while the lock is held.
    if (block_title) report_title(std::move(*block_title));
    return *got;
}

void HttpSource::report_title(std::optional<std::string> title) {
    // Stations repeat the current title, so only a change is passed on. Two absent titles are
    // equal too, so a stream that starts without one reports nothing.
    const bool same = (!title && !last_title_) || (title && last_title_ && *title == *last_title_);
    if (same) return;
    last_title_ = title;
    if (title_listener_ && *title_listener_) (*title_listener_)(std::move(title));
}

media::Result<std::uint64_t> HttpSource::seek(media::Whence whence, std::int64_t offset) {
    if (!seekable_) return tl::unexpected(media::Error::io(media::IoKind::Unsupported, "live HTTP stream is not seekable"));
    if (offline_ && offline_()) return tl::unexpected(other("offline mode is enabled"));

    auto add = [](std::uint64_t base, std::int64_t delta) -> std::uint64_t {
        if (delta < 0) {
            // Negating the smallest int64 directly would overflow. Adding 1 first and restoring it
            // after the cast gives 2^63 for that value, and 10 for -10.
            const auto back = static_cast<std::uint64_t>(-(delta + 1)) + 1;
            return back >= base ? 0 : base - back;
        }
        const auto fwd = static_cast<std::uint64_t>(delta);
        // Saturates at the largest value instead of wrapping round to a small offset.
        return base > std::numeric_limits<std::uint64_t>::max() - fwd ? std::numeric_limits<std::uint64_t>::max()
                                                                     : base + fwd;
    };
    std::uint64_t target = 0;
    switch (whence) {
        case media::Whence::Start: target = add(0, offset); break;
        case media::Whence::Current: target = add(pos_, offset); break;
        case media::Whence::End:
            if (!total_len_) return tl::unexpected(other("seek from end: unknown length"));
            target = add(*total_len_, offset);
            break;
    }
    if (total_len_ && target >= *total_len_) {
        // pos_ keeps the requested target even beyond the end, so a following relative seek counts
        // from there.
        pos_ = target;
        at_end_ = true;
        return target;
    }

    http::Request request;
    request.url = url_;
    request.headers = audio_headers();
    request.range_from = target;
    auto response = client_->send(request);
    if (!response) return tl::unexpected(other("range get: " + response.error().display()));
    // Unlike in open, a 200 is refused here, because its body would start at byte 0 and not at the
    // target.
    if (response->status() != 206)
        return tl::unexpected(other("range not honoured: HTTP " + std::to_string(response->status())));
    if (auto fault = range_start_fault(*response, target)) return tl::unexpected(other(std::move(*fault)));
    {
        // The body is replaced only after every check has passed, so a failed seek leaves the old
        // body, pos_ and at_end_ as they were.
        const std::lock_guard lock(reader_lock_);
        reader_ = std::make_unique<BufferedBody>(std::move(*response));
    }
    pos_ = target;
    at_end_ = false;
    return target;
}

}  // namespace larkspin::http_source
