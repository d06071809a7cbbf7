#pragma once
// Repair of APEv2 tags that end a file with a footer but no header: some tag
// writers cannot rewrite such a tag, so a header is added before the rewrite.
#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::ape_tag {

// On a descriptor open for reading and writing: when the file's APEv2 tag (before
// any ID3v1 tag and Lyrics3v2 block) has a footer without a header, writes a
// header in front of the tag's items (the file grows by 32 bytes) and marks the
// footer as having one. Leaves the position at 0. I/O errors are returned at once;
// a failure halfway leaves the file partly moved, so callers repair a copy.
tl::expected<void, IoError> ensure_header(int fd);

}  // namespace larkspin::ape_tag
