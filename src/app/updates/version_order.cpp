#include "app/updates/version_order.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "core/base/strings.hpp"

namespace larkspin::updater {

namespace {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string_view> pre;  // empty: a release
};

bool identifier_chars(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

std::optional<std::uint64_t> numeric_part(std::string_view s) {
    if (!base::is_ascii_digits(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<SemVer> parse_semver(std::string_view text) {
    if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        for (const auto id : split_dots(text.substr(plus + 1))) {
            if (!identifier_chars(id)) return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    std::string_view pre_text;
    bool has_pre = false;
    if (const std::size_t hyphen = text.find('-'); hyphen != std::string_view::npos) {
        pre_text = text.substr(hyphen + 1);
        text = text.substr(0, hyphen);
        has_pre = true;
    }
    const auto core = split_dots(text);
    if (core.size() != 3) return std::nullopt;
    SemVer v;
    const auto major = numeric_part(core[0]);
    const auto minor = numeric_part(core[1]);
    const auto patch = numeric_part(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    if (has_pre) {
        for (const auto id : split_dots(pre_text)) {
            if (!identifier_chars(id) || (base::is_ascii_digits(id) && !numeric_part(id))) return std::nullopt;
            v.pre.push_back(id);
        }
    }
    return v;
}

// <0, 0, >0 as a pre-release identifier orders before, with or after another.
int compare_identifier(std::string_view a, std::string_view b) {
    const bool a_num = base::is_ascii_digits(a);
    const bool b_num = base::is_ascii_digits(b);
    if (a_num && b_num) {
        const auto x = *numeric_part(a);
        const auto y = *numeric_part(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a_num != b_num) return a_num ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare(const SemVer& a, const SemVer& b) {
    for (const auto& [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.pre.empty() || b.pre.empty()) return a.pre.empty() == b.pre.empty() ? 0 : (a.pre.empty() ? 1 : -1);
    const std::size_t shared = std::min(a.pre.size(), b.pre.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (const int c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
    }
    return a.pre.size() == b.pre.size() ? 0 : (a.pre.size() < b.pre.size() ? -1 : 1);
}

}  // namespace

bool is_newer_version(std::string_view candidate, std::string_view reference) {
    const auto c = parse_semver(candidate);
    if (!c) return false;
    const auto r = parse_semver(reference);
    if (!r) return true;
    return compare(*c, *r) > 0;
}

std::vector<std::size_t> newest_indices(std::span<const std::string> versions, std::size_t newest, std::size_t first,
                                        std::size_t last) {
    std::vector<std::size_t> kept;
    if (newest >= versions.size()) return kept;
    for (std::size_t i = first; i < last && i < versions.size(); ++i) {
        if (!is_newer_version(versions[newest], versions[i])) kept.push_back(i);
    }
    return kept;
}

std::vector<UpdateCandidate> take_candidates(std::vector<std::optional<UpdateCandidate>>& slots,
                                             std::span<const std::size_t> indices) {
    std::vector<UpdateCandidate> taken;
    for (const std::size_t i : indices) {
        if (i >= slots.size() || !slots[i]) continue;
        taken.push_back(std::move(*slots[i]));
        slots[i].reset();
    }
    return taken;
}

std::vector<UpdateCandidate> keep_newest(std::vector<UpdateCandidate> found) {
    std::vector<std::string> versions;
    versions.reserve(found.size());
    std::size_t newest = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        versions.push_back(found[i].version);
        if (is_newer_version(found[i].version, found[newest].version)) newest = i;
    }
    const auto indices = newest_indices(versions, newest, 0, versions.size());
    std::vector<std::optional<UpdateCandidate>> slots(std::make_move_iterator(found.begin()),
                                                      std::make_move_iterator(found.end()));
    return take_candidates(slots, indices);
}

}  // namespace larkspin::updater
