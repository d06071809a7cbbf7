#pragma once
// One edit of an audio file's tags, as every tag writer takes it: field values,
// a new front cover, a rating, or lyrics. Plain data: it owns its texts and image
// bytes and carries no path; the writers take the path beside it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/tagio/tag_value.hpp"

namespace larkspin::tagio {

// Field values: each field present is written (the empty text removes the
// field), absent fields keep the file's value.
struct FieldsEdit {
    FieldMap fields;
    // Several album-artist values to write one by one; only the workshop's undo
    // fills it, to put back every value a file held. Fewer than two: unused.
    std::vector<std::string> album_artist_values;
};

// Replaces the front cover (and a picture of type "other") by this image.
struct CoverEdit {
    std::vector<std::uint8_t> bytes;
    std::string mime;  // "image/png", "image/jpeg", …
};

// Sets (a byte 0..255, the popularimeter scale) or removes (none) the rating.
struct RatingEdit {
    std::optional<std::uint8_t> rating;
};

enum class LyricsTagValue : std::uint8_t {
    Remove,  // delete the lyrics items; the text is ignored
    Text,    // plain or LRC text: the unsynchronised-lyrics item
    Ttml,    // a TTML document: the general lyrics item
};

struct LyricsEdit {
    LyricsTagValue value = LyricsTagValue::Remove;
    std::string text;
};

// A variant whose alternatives also go by their kinds' names
// (TagEditRequest::FrontCover); std::visit and std::get_if take it as the
// variant it is.
struct TagEditRequest : std::variant<FieldsEdit, CoverEdit, RatingEdit, LyricsEdit> {
    using Fields = FieldsEdit;
    using FrontCover = CoverEdit;
    using Cover = CoverEdit;  // the per-format rewriters' name for the same kind
    using Rating = RatingEdit;
    using Lyrics = LyricsEdit;
    using variant::variant;
};

// The name the per-format rewriters know the request by.
using TagEdit = TagEditRequest;

// The largest picture data a FLAC PICTURE block can hold with its fixed fields
// (a 24-bit block length); the writers refuse a bigger cover for every format,
// before touching the file, so that a cover one format holds never fails in
// another.
inline constexpr std::size_t kMaxCoverBytes = 16 * 1024 * 1024 - 1024;

inline constexpr const char* kCoverTooLarge =
    "the cover image is larger than the 16 MiB an audio file's picture block can hold";

}  // namespace larkspin::tagio
