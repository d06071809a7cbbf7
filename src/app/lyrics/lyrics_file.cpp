/*
 * Reads a lyrics file under a size limit and decodes it to text, sorting what can go wrong into
 * the three kinds of LyricsFileError. Callers build their messages from the kind.
 */
#include "app/lyrics/lyrics_file.hpp"

#include <utility>
#include <vector>

#include "core/io/capped_read.hpp"
#include "core/text/text_encoding.hpp"

namespace larkspin::lyrics {

tl::expected<std::string, LyricsFileError> read_lyrics_file(const std::filesystem::path& path) {
    auto bytes = io::read_regular_within(path, kLyricsFileMaxBytes);
    // Told apart from other read errors because it carries the size for the caller's message,
    // where Io carries a description.
    if (!bytes && bytes.error().stage == io::CappedReadError::Stage::TooLarge)
        return tl::unexpected(LyricsFileError{LyricsFileError::Kind::TooLarge, {}, bytes.error().size});
    if (!bytes) return tl::unexpected(LyricsFileError{LyricsFileError::Kind::Io, io::describe(bytes.error()), {}});
    auto text = text_encoding::decode_text(std::string(bytes->begin(), bytes->end()));
    if (!text) return tl::unexpected(LyricsFileError{LyricsFileError::Kind::NotText, {}, {}});
    return std::move(*text);
}

}  // namespace larkspin::lyrics
