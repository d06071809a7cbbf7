#pragma once
// The document entry points of the lyrics editor: any lyrics text read in a
// given format, and a document written in a chosen one.
#include <string_view>

#include <tl/expected.hpp>

#include "core/lyrics/document.hpp"
#include "core/lyrics/format.hpp"
#include "core/lyrics/lyrics_inputs.hpp"
#include "core/lyrics/timed_text_error.hpp"
#include "core/lyrics/write_outcome.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::lyrics_doc {

// The answer of reading a lyrics text: the format it was read as and the document.
struct LyricsDocumentRead {
    lyrics::Format format = lyrics::Format::Plain;
    lyrics::Document document;
};

constexpr auto describe(wire::Tag<LyricsDocumentRead>) {
    return wire::record<LyricsDocumentRead>("LyricsDocumentRead", wire::field("format", &LyricsDocumentRead::format),
                                            wire::field("document", &LyricsDocumentRead::document));
}

// lrc and enhanced_lrc by the LRC reader, ttml by the TTML reader, plain by the
// plain reader. Only TTML fails.
tl::expected<lyrics::Document, lyrics::TimedTextError> parse_as(std::string_view text, lyrics::Format format);

// LRC with headers (word stamps for enhanced_lrc, translations when the options
// ask), TTML with word spans wherever the words are fully timed, or plain text.
// A timing gap is the unsynced outcome naming the line (and word).
lyrics::LyricsWriteOutcome write_as(const lyrics::Document& document, lyrics::Format format,
                              const lyrics::LyricsWriteOptions& options);

}  // namespace larkspin::lyrics_doc
