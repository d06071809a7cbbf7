/*
 * Tells whether two paths are the same or one lies inside the other, from their text alone.
 * normalize cleans a path and cuts it into a list of prefix, root and parts, lower-casing the
 * Windows ones, and relate then compares two such lists from the front. Comparing whole elements
 * keeps "/ab" from counting as inside "/a".
 */
#include "core/text/path_relate.hpp"

#include <algorithm>

#include "core/text/path_names.hpp"
#include "core/unicode/case_map.hpp"

namespace larkspin::paths {
namespace {

bool relate_is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool relate_has_drive(std::string_view p) { return p.size() >= 2 && relate_is_letter(p[0]) && p[1] == ':'; }

// The form rule of the lexical clean-up, applied to the path as given (the
// cleaned text of a Windows relative path can lose its last backslash).
bool relate_is_windows_form(std::string_view p) {
    if (p.empty() || p.front() == '/') return false;
    if (relate_has_drive(p) || p.front() == '\\') return true;
    return p.find('\\') != std::string_view::npos && p.find('/') == std::string_view::npos;
}

// Views into the cleaned text, which must outlive the split; normalize keeps it in a local for
// that reason.
struct RelateSplit {
    std::string_view prefix;
    bool root = false;
    std::string_view rest;
};

// Takes the drive, UNC, device or verbatim prefix and the root off a cleaned
// Windows path. Verbatim ("\\?\") paths separate by backslashes only.
RelateSplit relate_windows_head(std::string_view p, bool verbatim) {
    const auto is_separator = [verbatim](char c) { return c == '\\' || (c == '/' && !verbatim); };
    const auto part_end = [&](std::size_t at) {
        while (at < p.size() && !is_separator(p[at])) ++at;
        return at;
    };
    std::size_t prefix = 0;
    if (relate_has_drive(p)) {
        prefix = 2;
    } else if (p.starts_with("\\\\?\\") || p.starts_with("\\\\.\\")) {
        prefix = part_end(4);
    } else if (p.size() >= 2 && is_separator(p[0]) && is_separator(p[1])) {
        prefix = part_end(2);                                  // server
        // The share belongs to the prefix, so two shares of one server differ in their first
        // element and are unrelated.
        if (prefix < p.size()) prefix = part_end(prefix + 1);  // share
    }
    RelateSplit split{p.substr(0, prefix), false, p.substr(prefix)};
    if (!split.rest.empty() && is_separator(split.rest.front())) {
        split.root = true;
        // Takes off one separator only; relate_append_parts skips any further ones as empty parts.
        split.rest.remove_prefix(1);
    }
    return split;
}

void relate_append_parts(std::string_view rest, bool windows, bool verbatim, std::vector<std::string>& out) {
    const auto is_separator = [&](char c) { return windows ? c == '\\' || (c == '/' && !verbatim) : c == '/'; };
    std::size_t at = 0;
    while (at < rest.size()) {
        std::size_t end = at;
        while (end < rest.size() && !is_separator(rest[end])) ++end;
        if (end > at) {
            const auto part = rest.substr(at, end - at);
            // Windows parts compare without regard to case, Linux parts exactly: "C:\Music" equals
            // "c:\music", but "/Music" and "/music" differ.
            out.push_back(windows ? unicode::to_lower(part) : std::string(part));
        }
        at = end + 1;
    }
}

}  // namespace

// "C:\Music\A" gives "c:", "\", "music", "a", and "/a/b" gives "/", "a", "b". The root is an
// element of its own, so "C:a" and "C:\a" come out unrelated.
std::vector<std::string> normalize(std::string_view path) {
    const std::string cleaned = text::lexical_normalize_path(path);
    std::vector<std::string> out;
    // Asks about the original text: "A\.\" cleans to "A", which by itself would pass as a Linux
    // path and keep its capital.
    if (!relate_is_windows_form(path)) {
        std::string_view rest = cleaned;
        if (rest.starts_with('/')) {
            out.emplace_back("/");
            rest.remove_prefix(1);
        }
        relate_append_parts(rest, false, false, out);
        return out;
    }
    // The clean-up has already taken "\\?\" off drive and UNC paths, so "\\?\C:\a" and "c:\A" give
    // the same list.
    const bool verbatim = std::string_view(cleaned).starts_with("\\\\?\\");
    const RelateSplit split = relate_windows_head(cleaned, verbatim);
    if (!split.prefix.empty()) {
        std::string prefix = unicode::to_lower(split.prefix);
        // "\\server/share" and "\\server\share" name one share.
        if (!verbatim) std::replace(prefix.begin(), prefix.end(), '/', '\\');
        out.push_back(std::move(prefix));
    }
    if (split.root) out.emplace_back("\\");
    relate_append_parts(split.rest, true, verbatim, out);
    return out;
}

std::uint8_t relate(std::string_view a, std::string_view b) {
    const auto first = normalize(a);
    const auto second = normalize(b);
    // "" and "." clean to nothing. Without this test an empty list would match the start of any
    // other and seem to contain it.
    if (first.empty() || second.empty()) return kUnrelatedPaths;
    const std::size_t shared = std::min(first.size(), second.size());
    if (!std::equal(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(shared), second.begin())) {
        return kUnrelatedPaths;
    }
    // One list is now known to begin the other, so the sizes decide: "/a/b" against "/a" is
    // kFirstInsideSecond.
    if (first.size() == second.size()) return kSamePath;
    return first.size() > second.size() ? kFirstInsideSecond : kSecondInsideFirst;
}

}  // namespace larkspin::paths
