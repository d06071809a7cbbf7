#pragma once
// The tag workshop's write plan for one file: which fields a proposal changes,
// checked against the values the user saw when the proposal was made.
#include <optional>
#include <string_view>
#include <vector>

#include "core/tagio/tag_value.hpp"

namespace larkspin::tag_workshop {

// The changes that `proposed` (completed for the MusicBrainz artist ids) makes to
// the file's `current` values, in field order, each with its normalised before
// and after text. None when the before texts of those changes are not exactly
// `expected` (a field more or less, or another text): the file changed since the
// preview. An empty list means the file already holds every proposed value.
// `album_artist_text` is the file's album-artist values joined with "; ". Pure.
inline std::optional<std::vector<tagio::TagFieldChange>> plan_file_write(const tagio::FieldMap& current,
                                                                      const tagio::FieldMap& proposed,
                                                                      const tagio::FieldMap& expected,
                                                                      std::string_view album_artist_text) {
    return tag_value::recheck_changes(current, proposed, expected, album_artist_text);
}

}  // namespace larkspin::tag_workshop
