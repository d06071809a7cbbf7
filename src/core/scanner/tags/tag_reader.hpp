#pragma once
// The tag reader: TagLib behind our own byte streams (a local file, an open
// reader such as a network file, or a patched view of either), turned into the
// FileTags model. TagLib's headers stay inside the reader's source files.
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/media/read_seek.hpp"
#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::tags {

// BestAttempt skips malformed parts where it can; Relaxed accepts more of what is
// malformed (the second attempt after a failed first one).
enum class ReadMode : std::uint8_t { BestAttempt, Relaxed };

// Reads a local file's tags and stream properties. The file type is guessed from
// the content; the extension decides only when the content does not tell. The
// error is a readable sentence.
tl::expected<FileTags, std::string> read_path(const std::filesystem::path& path, ReadMode mode);

// The same over an open, seekable reader whose length is known, read from its
// start; `name_hint` is the file name, used as the type hint.
tl::expected<FileTags, std::string> read_reader(media::ReadSeek& reader, std::string_view name_hint,
                                                ReadMode mode);

}  // namespace larkspin::scanner::tags
