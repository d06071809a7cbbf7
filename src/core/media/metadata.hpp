#pragma once
// Tags found in a stream: the metadata log keeps one revision per set of tags the
// stream carried (a chained Ogg stream adds one per link), newest last.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace larkspin::media {

enum class StandardTag : std::uint8_t { None, TrackTitle, Artist, Album, AlbumArtist, Genre, Date, TrackNumber, Comment };

struct Tag {
    StandardTag standard = StandardTag::None;
    std::string key;    // the container's own key (e.g. "TITLE", "TIT2")
    std::string value;
};

struct MetadataRevision {
    std::vector<Tag> tags;
};

struct MetadataLog {
    std::deque<MetadataRevision> revisions;

    void push(MetadataRevision revision) { revisions.push_back(std::move(revision)); }
    // Drops every revision but the newest; answers it (none when the log is empty).
    const MetadataRevision* skip_to_latest();
};

// The standard meaning of common tag keys of Vorbis comments, ID3v2 frames and
// container dictionaries; None for the rest.
StandardTag standard_tag_for_key(std::string_view key);

}  // namespace larkspin::media
