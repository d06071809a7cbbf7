#pragma once
// The lyrics editor's document commands: a lyrics text read into the lyric
// document, and a document written as the text of a chosen format.
namespace larkspin::dispatch {
class CommandTable;
}

namespace larkspin::commands {

// read_lyrics_document, write_lyrics_document (synchronous).
void register_lyrics_document_commands(dispatch::CommandTable& table);

}  // namespace larkspin::commands
