#pragma once
#include <string>
#include <string_view>

namespace larkspin {

// A LIKE pattern (escape character: one backslash) that matches `text` as a
// literal substring: "\", "%" and "_" get a backslash in front, and the result is
// wrapped in "%" on both sides.
std::string sql_like_pattern(std::string_view text);

// The track search's test of one term's pattern, true when it occurs in the
// track's title, its album's title, its primary artist's name or one of their
// pinyin transcriptions; the pattern is bound to each of its six "?". Written
// for a statement over `track t`: the album and the artist are tested through
// the sets of matching ids, so the test needs nothing but the track row and
// runs before the album and artist rows are joined (a track without album or
// artist matches through its own columns only, as with the joined names).
inline constexpr std::string_view kTrackTermLikeGroup =
    "(t.title LIKE ? ESCAPE '\\' OR t.pinyin LIKE ? ESCAPE '\\'"
    " OR t.album_id IN (SELECT id FROM album WHERE title LIKE ? ESCAPE '\\' OR pinyin LIKE ? ESCAPE '\\')"
    " OR t.primary_artist IN (SELECT id FROM artist WHERE name LIKE ? ESCAPE '\\' OR pinyin LIKE ? ESCAPE '\\'))";
inline constexpr int kTrackTermLikeValues = 6;

}  // namespace larkspin
