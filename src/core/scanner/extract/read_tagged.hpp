#pragma once
// Opening a file's tags for the scan: the chapter guard, a best-attempt and a
// relaxed read, the patched re-read of legacy text in frames that claim UTF-8,
// the APE completion of Monkey's Audio and WavPack files, and the repair of
// legacy-encoded ID3 text.
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/media/read_seek.hpp"
#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::extract {

// A local file. The error is a readable sentence: the chapter refusal or the
// first reading attempt's error.
tl::expected<FileTags, std::string> read_tagged_file(const std::filesystem::path& path);

// The same over the local file's bytes that the caller already holds open (or
// in memory), read from its start.
tl::expected<FileTags, std::string> read_tagged_source(const std::filesystem::path& path, media::ReadSeek& source);

// An open, seekable reader whose length is known (a network share's file),
// rewound first; `name_hint` is the file name, the type hint. No APE completion.
tl::expected<FileTags, std::string> read_tagged_reader(media::ReadSeek& reader, std::string_view name_hint);

}  // namespace larkspin::scanner::extract
