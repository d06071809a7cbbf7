/*
 * Translates object ids between their text and a kind, a row id and folder segments, and derives
 * the id of the container above. Parsing tries the whole fixed texts, then the folder prefix, then
 * the prefixes that end in a row id; formatting reads the same tables backwards, so both
 * directions agree on one spelling. Nothing here asks the database: an id that parses may still
 * name no row.
 */
#include "app/dlna/cds/object_id.hpp"

#include <array>
#include <utility>

#include "core/base/decimal.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/text/percent.hpp"

namespace larkspin::dlna::cds {

namespace {

constexpr std::string_view kFoldersPrefix = "0/folders/";

// In kFixedIds the text is the whole id; in kRowIds it is a prefix, and its last slash must stay,
// as the number follows directly.
struct Fixed {
    std::string_view text;
    ObjectKind kind;
};
constexpr std::array<Fixed, 6> kFixedIds = {{{"0", ObjectKind::Root},
                                             {"0/artists", ObjectKind::Artists},
                                             {"0/albums", ObjectKind::Albums},
                                             {"0/genres", ObjectKind::Genres},
                                             {"0/playlists", ObjectKind::Playlists},
                                             {"0/folders", ObjectKind::Folders}}};

// The kinds that carry one row id, with their prefixes, in the order they are tried.
constexpr std::array<Fixed, 5> kRowIds = {{{"0/artists/", ObjectKind::Artist},
                                           {"0/albums/", ObjectKind::Album},
                                           {"0/genres/", ObjectKind::Genre},
                                           {"0/playlists/", ObjectKind::Playlist},
                                           {"0/track/", ObjectKind::Track}}};

// A kind stands in one table at most, so the first match decides. Folder is in neither and would
// give an empty text, which is why format() starts from kFoldersPrefix for it.
std::string_view fixed_text(ObjectKind kind) {
    for (const Fixed& f : kFixedIds) {
        if (f.kind == kind) return f.text;
    }
    for (const Fixed& f : kRowIds) {
        if (f.kind == kind) return f.text;
    }
    return {};
}

// Takes what follows "0/folders/": "12/Rock/Live%20Sets" gives id 12 with the segments "Rock" and
// "Live Sets", and "12" alone the library folder itself. One bad segment refuses the whole id.
std::optional<ObjectId> parse_folder(std::string_view rest) {
    const std::size_t slash = rest.find('/');
    auto id = base::parse_signed_decimal<std::int64_t>(rest.substr(0, slash));
    if (!id) return std::nullopt;
    ObjectId out{ObjectKind::Folder, *id, {}};
    if (slash == std::string_view::npos) return out;
    std::string_view segments = rest.substr(slash + 1);
    for (;;) {
        const std::size_t next = segments.find('/');
        // Cut first, decode after. A trailing or doubled slash leaves an empty segment here, so
        // "12/" is refused rather than read as "12".
        auto decoded = decode_segment(segments.substr(0, next));
        if (!decoded) return std::nullopt;
        out.segments.push_back(std::move(*decoded));
        if (next == std::string_view::npos) return out;
        segments.remove_prefix(next + 1);
    }
}

}  // namespace

// Each segment becomes one component of the path that folder_scope joins, so the tests look at the
// decoded text: "%2E%2E" is refused like "..", and "%2F" like a slash.
std::optional<std::string> decode_segment(std::string_view segment) {
    auto decoded = text::percent_decode_strict(segment);
    if (!decoded || decoded->empty() || *decoded == "." || *decoded == "..") return std::nullopt;
    if (decoded->find_first_of("/\\") != std::string::npos || !base::is_valid_utf8(*decoded)) return std::nullopt;
    return decoded;
}

std::string ObjectId::format() const {
    switch (kind) {
        case ObjectKind::Root:
        case ObjectKind::Artists:
        case ObjectKind::Albums:
        case ObjectKind::Genres:
        case ObjectKind::Playlists:
        case ObjectKind::Folders: return std::string(fixed_text(kind));
        case ObjectKind::Artist:
        case ObjectKind::Album:
        case ObjectKind::Genre:
        case ObjectKind::Playlist:
        case ObjectKind::Track: return std::string(fixed_text(kind)) + std::to_string(id);
        case ObjectKind::Folder: {
            std::string out = std::string(kFoldersPrefix) + std::to_string(id);
            // Segments are encoded one by one, leaving the joining slashes plain for parse_folder
            // to cut at.
            for (const auto& segment : segments) out += "/" + text::percent_encode(segment);
            return out;
        }
    }
    return {};
}

std::optional<ObjectId> ObjectId::parse(std::string_view text) {
    if (text.empty()) return ObjectId{};
    for (const Fixed& f : kFixedIds) {
        if (text == f.text) return ObjectId{f.kind, 0, {}};
    }
    // Everything below the folders is a folder or nothing.
    if (text.starts_with(kFoldersPrefix)) return parse_folder(text.substr(kFoldersPrefix.size()));
    // "0/albums/7" leaves "7" after its prefix and gives album 7; "0/albums/x" matches no later
    // prefix and ends as none.
    for (const Fixed& f : kRowIds) {
        if (!text.starts_with(f.text)) continue;
        if (auto id = base::parse_signed_decimal<std::int64_t>(text.substr(f.text.size()))) {
            return ObjectId{f.kind, *id, {}};
        }
    }
    return std::nullopt;
}

std::string ObjectId::parent() const {
    switch (kind) {
        // The parent id that UPnP's ContentDirectory gives the root.
        case ObjectKind::Root: return "-1";
        case ObjectKind::Artist: return std::string(fixed_text(ObjectKind::Artists));
        case ObjectKind::Album: return std::string(fixed_text(ObjectKind::Albums));
        case ObjectKind::Genre: return std::string(fixed_text(ObjectKind::Genres));
        case ObjectKind::Playlist: return std::string(fixed_text(ObjectKind::Playlists));
        case ObjectKind::Folder: {
            if (segments.empty()) return std::string(fixed_text(ObjectKind::Folders));
            // Climbs one segment at a time: "0/folders/12/Rock" gives "0/folders/12", whose parent
            // is then "0/folders".
            ObjectId up = *this;
            up.segments.pop_back();
            return up.format();
        }
        // The fixed containers lie directly below the root. A track's id names no container, so it
        // answers the root too.
        default: return "0";
    }
}

}  // namespace larkspin::dlna::cds
