#pragma once
// Plain lyrics text: one untimed line per text line, a run of blank lines
// between two text lines kept as one empty line.
#include <string>
#include <string_view>

#include "core/lyrics/document.hpp"

namespace larkspin::lyrics::plain {

// Never fails; metadata and agents stay empty.
Document parse(std::string_view text);

// The line texts, each followed by LF, with one blank line for each run of
// word-less lines between two lines with words. Times, agents, metadata,
// background, translations and romanizations are not written.
std::string write(const Document& document);

}  // namespace larkspin::lyrics::plain
