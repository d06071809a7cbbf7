/*
 * Cleans paths by their text alone. form_of picks Linux or Windows rules, windows_head measures
 * the prefix and root, and lexical_normalize_path resolves the remaining parts and joins them
 * again. The file name is taken from the path as given, so it can differ from the last part of the
 * cleaned path.
 */
#include "core/text/path_names.hpp"

#include <optional>

namespace larkspin::text {
namespace {

// The separator rules of one path; the default value is the Linux form, where only "/" separates.
struct Form {
    bool windows = false;
    bool verbatim = false;  // "\\?\" paths: only "\" separates
    bool is_separator(char c) const { return (c == '/' && !verbatim) || (c == '\\' && windows); }
};

struct Head {
    std::size_t prefix_length = 0;
    bool root = false;
    // How the prefix is written out: verbatim drive and UNC prefixes lose their
    // "\\?\" form, UNC prefixes use backslashes; none means as written.
    std::optional<std::string> prefix_text;
};

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool has_drive(std::string_view p) { return p.size() >= 2 && is_ascii_letter(p[0]) && p[1] == ':'; }

Form form_of(std::string_view p) {
    if (p.empty() || p.front() == '/') return {};
    if (has_drive(p) || p.front() == '\\') return {true, p.starts_with("\\\\?\\")};
    // A relative path is Windows only if it has backslashes and no "/": "a\b" is, while "a\b/c"
    // and "abc" are not.
    const bool windows = p.find('\\') != std::string_view::npos && p.find('/') == std::string_view::npos;
    return {windows, false};
}

// The end of the part that starts at `from`.
std::size_t part_end(std::string_view p, std::size_t from, const Form& form) {
    while (from < p.size() && !form.is_separator(p[from])) ++from;
    return from;
}

// Length of the Windows prefix, and whether it carries a root of its own (UNC
// and device prefixes always stand for a rooted path).
Head windows_head(std::string_view p, const Form& form) {
    Head head;
    if (form.verbatim) {
        std::size_t at = 4;
        // "\\?\UNC\srv\share\x" gets the prefix text "\\srv\share", and the walk goes on behind
        // "share".
        if (p.substr(at).starts_with("UNC\\")) {
            const std::size_t server = at + 4;
            at = part_end(p, server, form);
            head.prefix_text = "\\\\" + std::string(p.substr(server, at - server));
            if (at < p.size()) {
                const std::size_t share = at + 1;
                at = part_end(p, share, form);
                *head.prefix_text += "\\" + std::string(p.substr(share, at - share));
            }
        } else if (has_drive(p.substr(at)) && (p.size() == at + 2 || p[at + 2] == '\\')) {
            head.prefix_text = std::string(p.substr(at, 2));
            at += 2;
        } else {
            at = part_end(p, at, form);
        }
        head.prefix_length = at;
    } else if (p.size() >= 2 && p[0] == '\\' && form.is_separator(p[1])) {
        // Must come before the server case, which would otherwise read the "." of "\\.\name" as a
        // server name.
        if (p.size() >= 4 && p[2] == '.' && form.is_separator(p[3])) {
            head.prefix_length = part_end(p, 4, form);  // device
        } else {
            std::size_t at = part_end(p, 2, form);  // server
            head.prefix_text = "\\\\" + std::string(p.substr(2, at - 2));
            if (at < p.size()) {
                const std::size_t share = at + 1;
                at = part_end(p, share, form);
                *head.prefix_text += "\\" + std::string(p.substr(share, at - share));
            }
            head.prefix_length = at;
        }
        // Set even when nothing follows, so "\\srv\share" comes out as "\\srv\share\".
        head.root = true;
    } else if (has_drive(p)) {
        head.prefix_length = 2;
    }
    // "C:\a" has a root and "C:a" has none, so the latter is joined again without a separator
    // after the drive.
    if (head.prefix_length < p.size() && form.is_separator(p[head.prefix_length])) head.root = true;
    return head;
}

}  // namespace

std::string lexical_normalize_path(std::string_view path) {
    const Form form = form_of(path);
    Head head;
    if (form.windows) {
        head = windows_head(path, form);
    } else {
        head.root = !path.empty() && path.front() == '/';
    }

    // Views into `path`, which has to stay unchanged until they are joined below.
    std::vector<std::string_view> parts;
    std::size_t at = head.prefix_length;
    while (at < path.size()) {
        if (form.is_separator(path[at])) {
            ++at;
            continue;
        }
        const std::size_t end = part_end(path, at, form);
        const std::string_view part = path.substr(at, end - at);
        at = end;
        if (part == ".") continue;
        if (part == "..") {
            // With no part left, ".." simply vanishes: "/../a" becomes "/a" and "../a" becomes
            // "a".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }

    const char separator = form.windows ? '\\' : '/';
    // For "C:\a\.\b\..\c" this starts with "C:", then come the root and the parts "a" and "c",
    // giving "C:\a\c".
    std::string out = head.prefix_text.value_or(std::string(path.substr(0, head.prefix_length)));
    if (head.root) out += separator;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// For "a/b/.." the path is "a" but the file name is ".."; for "a/b/" the path is "a/b" and there
// is no file name.
PathNames path_and_file_name(std::string_view path) {
    const Form form = form_of(path);
    std::size_t start = path.size();
    while (start > 0 && !form.is_separator(path[start - 1])) --start;
    PathNames names{lexical_normalize_path(path), std::nullopt};
    if (start < path.size()) names.file_name = std::string(path.substr(start));
    return names;
}

// Run it once per entry: "a/b/" first yields "a/b" without a file name, and a second run over that
// result would set the file name "b".
void fill_path_names(std::vector<PathEntry>& entries) {
    for (auto& entry : entries) {
        auto names = path_and_file_name(entry.path);
        entry.path = std::move(names.path);
        entry.file_name = std::move(names.file_name);
    }
}

}  // namespace larkspin::text
