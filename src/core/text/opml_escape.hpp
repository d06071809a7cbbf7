#pragma once
// Text for a double-quoted attribute of the podcast OPML export. Line breaks and tabs
// become spaces (an attribute value must not break the outline's line), the five
// markup characters become entities, and characters XML 1.0 cannot carry are dropped.
#include <string>
#include <string_view>

namespace larkspin::opml {

// UTF-8 in and out; never fails. Invalid UTF-8 bytes are dropped.
std::string escape_text(std::string_view text);

}  // namespace larkspin::opml
