/*
 * Interprets a Range header against a known file size and writes the matching Content-Range texts.
 * parse accepts a single byte range and answers WholeFile for anything malformed or with several
 * ranges. Span bounds are both inclusive.
 */
#include "core/http/byte_range.hpp"

#include <algorithm>
#include <charconv>

namespace larkspin::byte_range {
namespace {

constexpr std::string_view kBytesUnit = "bytes=";

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    const auto start = text.find_first_not_of(kSpace);
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(kSpace) - start + 1);
}

// A part of the range: empty (none), a number, or malformed.
struct Part {
    bool malformed = false;
    std::optional<std::uint64_t> value;
};

// An empty part is valid and has no value, unlike a malformed one. One leading plus is accepted,
// and a number too large for 64 bits is malformed.
Part read_part(std::string_view text) {
    if (text.empty()) return {};
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {true, std::nullopt};
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return {true, std::nullopt};
    return {false, value};
}

}  // namespace

Range parse(std::optional<std::string_view> header, std::uint64_t size) {
    if (!header) return WholeFile{};
    const std::string_view value = trim(*header);
    // The zero check also keeps size - 1 below from wrapping around.
    if (!value.starts_with(kBytesUnit) || size == 0) return WholeFile{};
    const std::string_view rest = value.substr(kBytesUnit.size());
    if (rest.find(',') != std::string_view::npos) return WholeFile{};
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos) return WholeFile{};
    const Part a = read_part(trim(rest.substr(0, dash)));
    const Part b = read_part(trim(rest.substr(dash + 1)));
    if (a.malformed || b.malformed) return WholeFile{};
    if (a.value) {
        // Tested before the size: with 1000 bytes, "2000-1500" gives WholeFile, while "2000-"
        // gives NotSatisfiable.
        if (b.value && *b.value < *a.value) return WholeFile{};
        const std::uint64_t last = b.value ? std::min(*b.value, size - 1) : size - 1;
        if (*a.value > size - 1) return NotSatisfiable{};
        return Span{*a.value, last};
    }
    if (!b.value) return WholeFile{};
    if (*b.value == 0) return NotSatisfiable{};
    // A lone second number counts from the end: of 1000 bytes, "-200" gives 800 to 999. The
    // minimum stops "-5000" from underflowing and yields the full 0 to 999.
    return Span{size - std::min(*b.value, size), size - 1};
}

// Expects a span parsed against this same size, for example "bytes 800-999/1000".
std::string content_range(const Span& span, std::uint64_t size) {
    return "bytes " + std::to_string(span.first) + "-" + std::to_string(span.last) + "/" + std::to_string(size);
}

std::string unsatisfied_content_range(std::uint64_t size) { return "bytes */" + std::to_string(size); }

}  // namespace larkspin::byte_range
