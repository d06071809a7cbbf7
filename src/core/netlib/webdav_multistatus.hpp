#pragma once
// The 207 multistatus answer of a PROPFIND, read into its entries.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::netlib::webdav {

struct RawEntry {
    std::string href;
    std::uint64_t size = 0;
    std::int64_t modified_ms = 0;
    bool collection = false;
    friend bool operator==(const RawEntry&, const RawEntry&) = default;
};

inline constexpr std::string_view kCutShortText = "the listing was cut short";
inline constexpr std::string_view kEntryWithoutDataText = "an entry of the listing has no data";

// Elements are matched by local name. A propstat counts when its status line's
// second word is "200" (or it has none); an entry's accepted sets are merged. An
// entry without an accepted set fails the whole listing (kEntryWithoutDataText),
// one without an href is dropped. A body that ends before "multistatus" closes is
// kCutShortText; other malformed XML "invalid XML: " + the reader's message.
// References to entities other than lt, gt, amp, quot and apos are left out.
tl::expected<std::vector<RawEntry>, std::string> parse_multistatus(std::string_view body);

}  // namespace larkspin::netlib::webdav
