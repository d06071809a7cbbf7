/*
 * Chooses the reader or writer for a stored format and brings their results into one return type
 * each way.
 */
#include "core/lyrics/lyrics_doc.hpp"

#include "core/lyrics/lrc.hpp"
#include "core/lyrics/plain.hpp"
#include "core/lyrics/ttml.hpp"

namespace larkspin::lyrics_doc {

using lyrics::Format;
using lyrics::LyricsWriteOutcome;

tl::expected<lyrics::Document, lyrics::TimedTextError> parse_as(std::string_view text, Format format) {
    switch (format) {
        // One reader serves both: it looks for word stamps line by line, so a text labelled with
        // the wrong one of the two reads the same.
        case Format::Lrc:
        case Format::EnhancedLrc: return lyrics::lrc::parse(text);
        case Format::Ttml: return lyrics::ttml::parse(text);
        case Format::Plain: break;
    }
    return lyrics::plain::parse(text);
}

LyricsWriteOutcome write_as(const lyrics::Document& document, Format format, const lyrics::LyricsWriteOptions& options) {
    // Starts out holding an empty string, not an error; each format then replaces it.
    tl::expected<std::string, lyrics::write_outcome::Unsynced> text;
    switch (format) {
        case Format::Lrc:
        case Format::EnhancedLrc:
            text = lyrics::lrc::write(document, {.enhanced = format == Format::EnhancedLrc,
                                                 .millisecond_stamps = false,
                                                 .translations = options.translations,
                                                 .headers = true});
            break;
        case Format::Ttml: text = lyrics::ttml::write(document, {.line_timing_only = false}); break;
        case Format::Plain: text = lyrics::plain::write(document); break;
    }
    // A time that cannot be derived is returned as one of the outcomes, so callers must check
    // which one they hold before using the text.
    if (!text) return LyricsWriteOutcome{text.error()};
    return LyricsWriteOutcome{lyrics::write_outcome::Written{std::move(*text)}};
}

}  // namespace larkspin::lyrics_doc
