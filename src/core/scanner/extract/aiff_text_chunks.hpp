#pragma once
// An AIFF file with its own text chunks ("NAME", "AUTH", "(c) ", "ANNO") beside
// the ID3v2 chunk that the tag library reads: the chunks as generic properties
// (TITLE, ARTIST, COPYRIGHT, COMMENT) and written back from them. TagLib-facing:
// included only by the tag writers' sources.
#include <taglib/aifffile.h>
#include <taglib/tpropertymap.h>

#include <optional>

namespace larkspin::scanner::extract {

class AiffWithTextChunks final : public TagLib::RIFF::AIFF::File {
public:
    explicit AiffWithTextChunks(TagLib::FileName file) : TagLib::RIFF::AIFF::File(file, false) {}

    // Each text chunk's text under its property, in file order; none when the
    // file has no text chunk at all.
    std::optional<TagLib::PropertyMap> text_chunks();

    // Rewrites, in the file, the chunks of each property whose values differ
    // between `before` and `after`: one chunk per value, none for no value. Other
    // properties are not chunks and are left out. Writes at once (call on a copy).
    void set_text_chunks(const TagLib::PropertyMap& before, const TagLib::PropertyMap& after);
};

}  // namespace larkspin::scanner::extract
