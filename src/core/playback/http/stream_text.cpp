// The small text services of the HTTP source: log form of a stream URL, Icy
// title blocks, Content-Range values and the ranged-request headers.
#include <algorithm>

#include "core/base/decimal.hpp"
#include "core/base/strings.hpp"
#include "core/playback/http/http_source.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/url_parse.hpp"

namespace larkspin::http_source {
namespace {

std::string_view trim_nul(std::string_view s) noexcept {
    while (!s.empty() && s.front() == '\0') s.remove_prefix(1);
    while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
    return s;
}

// UTF-8 with each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b = bytes[i];
        std::size_t len = 0;
        std::uint32_t min = 0;
        if (b < 0x80) len = 1;
        else if ((b & 0xE0) == 0xC0) { len = 2; min = 0x80; }
        else if ((b & 0xF0) == 0xE0) { len = 3; min = 0x800; }
        else if ((b & 0xF8) == 0xF0) { len = 4; min = 0x10000; }
        std::size_t good = 0;  // continuation bytes that fit before the sequence broke
        bool ok = len != 0 && i + len <= bytes.size();
        std::uint32_t cp = len == 1 ? b : (len == 2 ? b & 0x1F : (len == 3 ? b & 0x0F : b & 0x07));
        for (std::size_t k = 1; len > 1 && k < len && i + k < bytes.size(); ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (bytes[i + k] & 0x3F);
            ++good;
        }
        if (ok && len > 1 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            i += 1 + (len > 1 ? std::min(good, len - 1) : 0);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> parse_stream_title(std::span<const std::uint8_t> block) {
    const std::string text = lossy_utf8(block);
    constexpr std::string_view kMarker = "StreamTitle='";
    const auto at = text.find(kMarker);
    if (at == std::string::npos) return std::nullopt;
    const auto start = at + kMarker.size();
    auto end = text.find("';", start);
    if (end == std::string::npos) end = text.find('\0', start);
    std::string_view value = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The block is decoded text: a no-break space around the title is white space too.
    value = text::trim_white_space(trim_nul(text::trim_white_space(value)));
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

std::string redact_url(std::string_view url) {
    const auto parts = text::parse_url(url);
    if (!parts) return std::string(url);
    std::string path = parts->path;
    constexpr std::string_view kTicketPrefix = "/api/v2/stream/";
    if (const auto at = path.find(kTicketPrefix); at != std::string::npos) {
        const auto seg_start = at + kTicketPrefix.size();
        const auto seg_end = std::min(path.find('/', seg_start), path.size());
        if (seg_end > seg_start) path.replace(seg_start, seg_end - seg_start, "<ticket>");
    }
    // An address without a host still loses its query, which may carry a secret.
    std::string out = parts->scheme + "://" + parts->host.value_or("");
    if (parts->port) out += ":" + std::to_string(*parts->port);
    return out + path;
}

std::map<std::string, std::string> stream_headers(std::uint64_t start) {
    return {{"Accept", std::string(kAcceptAudio)}, {"Range", "bytes=" + std::to_string(start) + "-"}};
}

}  // namespace larkspin::http_source
