/*
 * Reduces a metadata log to its newest revision and maps tag names from several tagging schemes to
 * one set of standard tags.
 */
#include "core/media/metadata.hpp"

#include <string_view>

#include "core/base/strings.hpp"

namespace larkspin::media {

// Discards the older revisions for good; the returned pointer refers to the one left in the log.
const MetadataRevision* MetadataLog::skip_to_latest() {
    while (revisions.size() > 1) revisions.pop_front();
    return revisions.empty() ? nullptr : &revisions.back();
}

// Compares whole names regardless of ASCII case, so "Title" and "TIT2" both give TrackTitle, while
// an unlisted name gives None.
StandardTag standard_tag_for_key(std::string_view key) {
    const std::string k = base::to_upper_ascii(key);
    if (k == "TITLE" || k == "TIT2" || k == "TT2") return StandardTag::TrackTitle;
    if (k == "ARTIST" || k == "TPE1" || k == "TP1") return StandardTag::Artist;
    if (k == "ALBUM" || k == "TALB" || k == "TAL") return StandardTag::Album;
    if (k == "ALBUMARTIST" || k == "ALBUM_ARTIST" || k == "ALBUM ARTIST" || k == "TPE2") return StandardTag::AlbumArtist;
    if (k == "GENRE" || k == "TCON") return StandardTag::Genre;
    if (k == "DATE" || k == "YEAR" || k == "TDRC" || k == "TYER") return StandardTag::Date;
    if (k == "TRACKNUMBER" || k == "TRACK" || k == "TRCK") return StandardTag::TrackNumber;
    if (k == "COMMENT" || k == "COMM") return StandardTag::Comment;
    return StandardTag::None;
}

}  // namespace larkspin::media
