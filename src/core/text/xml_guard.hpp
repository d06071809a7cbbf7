#pragma once
// One pass over XML from outside (feeds, OPML, TTML) before any parser sees it.
// It refuses what would make an in-memory parser do unbounded work: document type
// declarations (the door to entity expansion), more than 32 attributes in one
// element or 2,000,000 in the document, and runaway namespace declarations (more
// than 32 in scope, or 100,000 in-scope declarations summed over the declaring
// elements). Nesting depth is not limited here: the tree walkers that read an
// admitted document must not recurse without a bound of their own.
#include <string_view>

namespace larkspin::xml_guard {

// Whether the document may be handed to the parser. Also refuses unterminated
// comments, CDATA sections, processing instructions and tags, and attributes
// without a quoted value.
bool admits(std::string_view text);

}  // namespace larkspin::xml_guard
