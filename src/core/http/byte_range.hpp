#pragma once
// The one "range" header a media server honours: a single byte range of a file
// of known size, or the whole file for anything it does not take (several
// ranges, another unit, a malformed value). Shared by the media loopback and
// the DLNA server.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace larkspin::byte_range {

struct WholeFile {
    friend bool operator==(const WholeFile&, const WholeFile&) = default;
};
struct Span {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
    friend bool operator==(const Span&, const Span&) = default;
};
struct NotSatisfiable {
    friend bool operator==(const NotSatisfiable&, const NotSatisfiable&) = default;
};

using Range = std::variant<WholeFile, Span, NotSatisfiable>;

// `header` is the request's "range" value (none without one); `size` the file's.
Range parse(std::optional<std::string_view> header, std::uint64_t size);

// The "content-range" value of a partial answer: "bytes first-last/size".
std::string content_range(const Span& span, std::uint64_t size);
// The "content-range" value that goes with a 416 answer: "bytes */size".
std::string unsatisfied_content_range(std::uint64_t size);

}  // namespace larkspin::byte_range
