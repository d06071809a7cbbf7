/*
 * Answers a media request for a clip on a network share. serve_media works as a chain of checks:
 * the grant yields the live source, the locator yields the content type and the path, and the
 * share yields the size that the requested range is measured against. Only then is a
 * ShareClipStream built, which reads nothing until its next_chunk is called. The size taken at the
 * start fixes both the headers and the point where the stream ends.
 */
#include "app/library/media/share_clip_route.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/netlib/clip_tokens.hpp"
#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/timed_calls.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/http/byte_range.hpp"
#include "core/logging/log.hpp"

namespace larkspin::library::media_loopback {

namespace server = ::larkspin::media_loopback;

namespace {

constexpr std::string_view kShareClipLogTarget = "larkspin::media_loopback";
// 1 MiB, the most that one read asks of the share.
constexpr std::uint64_t kShareClipChunk = 1048576;
constexpr std::string_view kSourcesChanged = "the sources changed";
constexpr std::string_view kClipShrank = "the clip on the share is shorter than it was";

struct VideoType {
    std::string_view extension;
    std::string_view content_type;
};
constexpr std::array<VideoType, 5> kVideoTypes = {{{"mp4", "video/mp4"},
                                                   {"m4v", "video/mp4"},
                                                   {"mov", "video/quicktime"},
                                                   {"mkv", "video/x-matroska"},
                                                   {"webm", "video/webm"}}};

// Changes only A to Z, so the result does not depend on the locale and other bytes pass through as
// they are.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

// Reduces an error to its code, which is what the log lines and the stream's own error carry.
std::string share_error_code(const netlib::NetError& error) { return netlib::describe_connect_error(error).code; }

// The clip's bytes from `position` up to `end`, read from the share one chunk at
// a time; stops when the source is replaced or the file turns out shorter.
class ShareClipStream final : public server::MediaBody {
public:
    // end_ is exclusive: first 1000 with length 500 reads positions 1000 to 1499.
    ShareClipStream(std::shared_ptr<netlib::LiveNetworkSource> source, std::string path, std::uint64_t first,
                    std::uint64_t length)
        : source_(std::move(source)), path_(std::move(path)), position_(first), end_(first + length) {}

    tl::expected<std::vector<std::uint8_t>, std::string> next_chunk() override {
        // An empty chunk marks the regular end of the body, so a clip of zero bytes ends on the
        // first call.
        if (position_ >= end_) return std::vector<std::uint8_t>{};
        // Asked before each read and compared by identity, so a stream also stops when another
        // source object has been registered under the same id.
        if (netlib::sources::get(source_->id()) != source_) return tl::unexpected(std::string(kSourcesChanged));
        // The last chunk is cut to what is left: 2500000 bytes are asked for as 1048576, 1048576
        // and 402848.
        auto read = netlib::read_range_blocking(source_, path_, position_, std::min(end_ - position_, kShareClipChunk));
        if (!read) {
            const std::string code = share_error_code(read.error());
            log::warn(kShareClipLogTarget, "media loopback: a clip on a share stopped", {{"code", code}});
            return tl::unexpected(code);
        }
        // Passing an empty read on would look like the regular end although bytes promised in the
        // content length are still owed, so it becomes an error.
        if (read->empty()) return tl::unexpected(std::string(kClipShrank));
        // Moves on by what arrived, not by what was asked, so a short read leaves no gap: the next
        // call continues right after it.
        position_ += read->size();
        return std::move(*read);
    }

private:
    std::shared_ptr<netlib::LiveNetworkSource> source_;
    std::string path_;
    std::uint64_t position_;
    std::uint64_t end_;
};

// The clip's body: `length` bytes from `first`, read from the share as the
// player takes them.
std::shared_ptr<server::MediaBody> read_stream(std::shared_ptr<netlib::LiveNetworkSource> source, std::string path,
                                               std::uint64_t first, std::uint64_t length) {
    return std::make_shared<ShareClipStream>(std::move(source), std::move(path), first, length);
}

// The size and kind of the clip's path, asked of the share.
netlib::NetResult<netlib::RemoteEntry> stat_task(const std::shared_ptr<netlib::LiveNetworkSource>& source,
                                                  const std::string& path) {
    return netlib::stat_blocking(source, path);
}

// The answer for the span chosen: 200 with the whole file or 206 with one
// range, its headers, and the bytes streamed from the share.
server::MediaAnswer media_response(std::shared_ptr<netlib::LiveNetworkSource> source, std::string path,
                                   std::string_view content_type, const byte_range::Range& range, std::uint64_t size) {
    server::MediaAnswer answer;
    answer.headers = {{"content-type", std::string(content_type)}, {"accept-ranges", "bytes"}};
    std::uint64_t first = 0;
    // A span includes its last byte, hence the + 1: first 100 and last 199 give a length of 100.
    // Anything else here means the whole file, because serve_media has already turned away ranges
    // that cannot be satisfied.
    if (const auto* span = std::get_if<byte_range::Span>(&range)) {
        answer.status = 206;
        first = span->first;
        answer.content_length = span->last - span->first + 1;
        answer.headers.emplace_back("content-range", byte_range::content_range(*span, size));
    } else {
        answer.status = 200;
        answer.content_length = size;
    }
    // The stream is bounded by the same length the answer announces, so the two cannot drift
    // apart.
    answer.body = read_stream(std::move(source), std::move(path), first, answer.content_length);
    return answer;
}

// Besides the status it carries the clip's real size, from which the player can work out a range
// that exists.
server::MediaAnswer unsatisfiable(std::uint64_t size) {
    auto answer = server::MediaAnswer::refusal(416);
    answer.headers = {{"accept-ranges", "bytes"}, {"content-range", byte_range::unsatisfied_content_range(size)}};
    return answer;
}

}  // namespace

std::optional<std::string_view> video_content_type(std::string_view locator) {
    const auto dot = locator.rfind('.');
    const auto slash = locator.rfind('/');
    // A dot before the last slash belongs to a folder name: "live.2020/clip" has no extension,
    // while "live.2020/clip.MP4" gives "mp4" after lowering.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
    const std::string extension = ascii_lower(locator.substr(dot + 1));
    for (const auto& type : kVideoTypes)
        if (type.extension == extension) return type.content_type;
    return std::nullopt;
}

server::MediaAnswer serve_media(const server::MediaRequest& request) {
    if (request.locator.empty()) return server::MediaAnswer::refusal(403);
    // The grant is resolved for this very locator and before the locator is examined, so a request
    // without a grant gets 403 even when its locator is malformed.
    const auto source = netlib::clip_tokens::resolve(request.grant, request.locator);
    if (!source) return server::MediaAnswer::refusal(403);
    const auto content_type = video_content_type(request.locator);
    const auto parsed = netlib_uri::parse(request.locator);
    if (!content_type || !parsed) return server::MediaAnswer::refusal(400);
    const std::string path(parsed->path);

    // The size has to be known before the range can be parsed. This call also tells a missing file
    // (404) from a share that fails in some other way (502, logged).
    const auto entry = stat_task(source, path);
    if (!entry) {
        if (entry.error().kind == netlib::NetError::Kind::NotFound) return server::MediaAnswer::refusal(404);
        log::warn(kShareClipLogTarget, "media loopback: a clip on a share did not answer",
                  {{"code", share_error_code(entry.error())}});
        return server::MediaAnswer::refusal(502);
    }
    if (entry->is_dir) return server::MediaAnswer::refusal(404);

    // A clip that grows after this point is served only up to this size; one that shrinks ends the
    // stream with kClipShrank.
    const std::uint64_t size = entry->size;
    const auto range = byte_range::parse(request.range, size);
    if (std::holds_alternative<byte_range::NotSatisfiable>(range)) return unsatisfiable(size);
    return media_response(source, path, *content_type, range, size);
}

}  // namespace larkspin::library::media_loopback
