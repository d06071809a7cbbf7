/*
 * Maps four AIFF text chunks to TagLib properties and back. Reading gathers the chunks into a
 * property map; writing compares two such maps and touches only the chunks whose property differs,
 * so the others stay as they are.
 */
#include "core/scanner/extract/aiff_text_chunks.hpp"

#include <array>
#include <string_view>

namespace larkspin::scanner::extract {

namespace {

struct AiffTextChunk {
    const char* id;
    const char* property;
};

// Ids are exactly four bytes long, so the space that ends "(c) " is part of the id. Each property
// belongs to one id, which lets the writer treat each row on its own.
constexpr std::array kAiffTextChunks = {AiffTextChunk{"NAME", "TITLE"}, AiffTextChunk{"AUTH", "ARTIST"},
                                        AiffTextChunk{"(c) ", "COPYRIGHT"}, AiffTextChunk{"ANNO", "COMMENT"}};

const AiffTextChunk* aiff_text_chunk(const TagLib::ByteVector& id) {
    for (const auto& chunk : kAiffTextChunks)
        if (id == TagLib::ByteVector(chunk.id, 4)) return &chunk;
    return nullptr;
}

// Chunk text as writers store it: bytes, sometimes closed by NULs.
TagLib::String aiff_chunk_text(TagLib::ByteVector data) {
    while (!data.isEmpty() && data.at(data.size() - 1) == '\0') data.resize(data.size() - 1);
    // A chunk of nothing but NULs becomes an empty string, which still counts as a value.
    return TagLib::String(data, TagLib::String::UTF8);
}

TagLib::StringList aiff_values(const TagLib::PropertyMap& map, const char* property) {
    const auto it = map.find(property);
    // A missing property reads as an empty list, so it compares equal to one without values.
    return it == map.end() ? TagLib::StringList() : it->second;
}

}  // namespace

std::optional<TagLib::PropertyMap> AiffWithTextChunks::text_chunks() {
    TagLib::PropertyMap found;
    bool any = false;
    for (unsigned i = 0; i < chunkCount(); ++i) {
        const AiffTextChunk* chunk = aiff_text_chunk(chunkName(i));
        if (chunk == nullptr) continue;
        // Set even when the text is empty: none means that the file has no such chunk at all.
        any = true;
        const TagLib::String text = aiff_chunk_text(chunkData(i));
        // Repeated chunks become several values in file order, so two "ANNO" chunks give COMMENT
        // two values.
        if (found.contains(chunk->property))
            found[chunk->property].append(text);
        else
            found.insert(chunk->property, TagLib::StringList(text));
    }
    if (!any) return std::nullopt;
    return found;
}

// `before` has to describe the chunks now in the file, because its number of values decides
// between overwriting and rebuilding.
void AiffWithTextChunks::set_text_chunks(const TagLib::PropertyMap& before, const TagLib::PropertyMap& after) {
    for (const auto& chunk : kAiffTextChunks) {
        const TagLib::StringList old_values = aiff_values(before, chunk.property);
        const TagLib::StringList new_values = aiff_values(after, chunk.property);
        if (old_values == new_values) continue;
        const TagLib::ByteVector id(chunk.id, 4);
        // One chunk for one value keeps its place in the file.
        if (old_values.size() == 1 && new_values.size() == 1) {
            setChunkData(id, new_values.front().data(TagLib::String::UTF8));
            continue;
        }
        // Removes every chunk with this id. With no new values that is the whole change.
        removeChunk(id);
        // The last argument makes TagLib add a new chunk each time; without it the second value
        // would overwrite the first. Going from {a, b} to {a, c, d} removes two chunks and adds
        // three.
        for (const auto& value : new_values) setChunkData(id, value.data(TagLib::String::UTF8), true);
    }
}

}  // namespace larkspin::scanner::extract
