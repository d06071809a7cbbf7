/*
 * Takes a version text apart from its right-hand end. Build metadata is cut off at the first "+",
 * then the pre-release at the first "-" of what is left, and the remaining core must hold three
 * numbers. A failure at any stage returns an error quoting the whole input, so a caller never
 * receives a partly filled SemVer.
 */
#include "platform/context/identity.hpp"

#include <charconv>

namespace larkspin::context {
namespace {

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-].
bool valid_identifiers(std::string_view text) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Catches a leading, trailing or doubled dot: for "rc." the second round starts at the end
        // of the text and finds an empty part.
        if (part.empty()) return false;
        for (char c : part)
            if (!is_identifier_char(c)) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

tl::expected<std::uint64_t, std::string> parse_number(std::string_view part, std::string_view whole) {
    if (part.empty() || (part.size() > 1 && part[0] == '0'))
        return tl::unexpected("invalid version number in \"" + std::string(whole) + "\"");
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size())
        return tl::unexpected("invalid version number in \"" + std::string(whole) + "\"");
    return value;
}

}  // namespace

tl::expected<SemVer, std::string> parse_semver(std::string_view text) {
    SemVer out;
    std::string_view core = text;
    // The build part must go first because it may itself contain "-": in "1.2.3+a-b", looking for
    // "-" first would take "b" as the pre-release.
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        out.build = std::string(core.substr(plus + 1));
        if (!valid_identifiers(out.build)) return tl::unexpected("invalid build metadata in \"" + std::string(text) + "\"");
        core = core.substr(0, plus);
    }
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        out.pre_release = std::string(core.substr(dash + 1));
        if (!valid_identifiers(out.pre_release))
            return tl::unexpected("invalid pre-release in \"" + std::string(text) + "\"");
        core = core.substr(0, dash);
    }
    const auto first = core.find('.');
    const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos)
        return tl::unexpected("expected MAJOR.MINOR.PATCH, found \"" + std::string(text) + "\"");
    auto major = parse_number(core.substr(0, first), text);
    auto minor = parse_number(core.substr(first + 1, second - first - 1), text);
    auto patch = parse_number(core.substr(second + 1), text);
    if (!major) return tl::unexpected(major.error());
    if (!minor) return tl::unexpected(minor.error());
    if (!patch) return tl::unexpected(patch.error());
    out.major = *major;
    out.minor = *minor;
    out.patch = *patch;
    return out;
}

}  // namespace larkspin::context
