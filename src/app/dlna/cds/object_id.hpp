#pragma once
// The ids of the objects renderers browse: the texts written into every answer
// and read back from every Browse request.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::dlna::cds {

enum class ObjectKind {
    Root,       // "0"
    Artists,    // "0/artists"
    Artist,     // "0/artists/<artist id>"
    Albums,     // "0/albums"
    Album,      // "0/albums/<album id>"
    Genres,     // "0/genres"
    Genre,      // "0/genres/<genre id>"
    Playlists,  // "0/playlists"
    Playlist,   // "0/playlists/<playlist id>"
    Folders,    // "0/folders"
    Folder,     // "0/folders/<library folder id>" then "/<segment>" per level
    Track,      // "0/track/<track id>"
};

struct ObjectId {
    ObjectKind kind = ObjectKind::Root;
    std::int64_t id = 0;                 // the row id of the kinds that carry one
    std::vector<std::string> segments;  // Folder only: one name per level below the library folder

    bool operator==(const ObjectId&) const = default;

    // The text form; folder segments percent-encoded over their UTF-8 bytes
    // (letters, digits and "-._~" kept, "%XX" with capital hex digits else).
    std::string format() const;
    // None for any text that is not an id ("" and "0" are the root).
    static std::optional<ObjectId> parse(std::string_view text);
    // The id text of the container that holds this one: "-1" for the root, the
    // folder minus its last segment, the kind's top container, "0" else.
    std::string parent() const;
};

// One folder segment decoded: each "%" with two hex digits stands for a byte.
// None for a malformed escape, bytes that are not UTF-8, an empty text, "." or
// "..", and any slash or backslash.
std::optional<std::string> decode_segment(std::string_view segment);

}  // namespace larkspin::dlna::cds
