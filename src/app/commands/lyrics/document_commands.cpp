/*
 * Turns lyrics text into a structured document and back, through two synchronous commands that
 * keep no state between calls. Reading settles on a format, parses the text with it and returns
 * the document with that format; writing takes a document and a format and returns an outcome.
 */
#include "app/commands/lyrics/lyrics_commands.hpp"

#include "app/dispatch/command_builder.hpp"
#include "core/lyrics/detect_format.hpp"
#include "core/lyrics/lyrics_doc.hpp"

namespace larkspin::commands {

namespace {

using lyrics::Format;

// Without a format the text's own markers decide; a given format is not second-guessed.
tl::expected<lyrics_doc::LyricsDocumentRead, AppError> read_lyrics_document(std::string content,
                                                                            std::optional<Format> format) {
    // value_or takes an already computed argument, so detection runs in either case; its result
    // counts only when no format was given.
    const Format used = format.value_or(lyrics::detect_format(content));
    auto document = lyrics_doc::parse_as(content, used);
    if (!document) return tl::unexpected(AppError::other("lyrics document: " + lyrics::to_string(document.error())));
    // The format used goes back with the document, so a caller that sent none learns which one was
    // detected and can pass it on when writing.
    return lyrics_doc::LyricsDocumentRead{used, std::move(*document)};
}

// A timing gap is an answer (the unsynced outcome), not a failure.
lyrics::LyricsWriteOutcome write_lyrics_document(lyrics::Document document, Format format,
                                           std::optional<lyrics::LyricsWriteOptions> options) {
    // Missing options mean a default-constructed LyricsWriteOptions.
    return lyrics_doc::write_as(document, format, options.value_or(lyrics::LyricsWriteOptions{}));
}

}  // namespace

void register_lyrics_document_commands(dispatch::CommandTable& table) {
    using dispatch::arg;
    table.add(dispatch::sync_command("read_lyrics_document", read_lyrics_document, arg<std::string>("content"),
                                     arg<std::optional<Format>>("format")));
    table.add(dispatch::sync_command("write_lyrics_document", write_lyrics_document,
                                     arg<lyrics::Document>("document"), arg<Format>("format"),
                                     arg<std::optional<lyrics::LyricsWriteOptions>>("options")));
}

}  // namespace larkspin::commands
