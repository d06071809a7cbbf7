#pragma once
// Opening a file's tags for the scan: the chapter guard, a best-attempt and a
// relaxed read, the patched re-read of legacy text in frames that claim UTF-8,
// the APE completion of Monkey's Audio and WavPack files, and the repair of
// legacy-encoded ID3 text.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/media/read_seek.hpp"
#include "core/scanner/extra_tags/extra_tags.hpp"
#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::extract {

// The custom tags of the file as it holds them: what the custom-tag pass finds
// when it reads the file once more (best attempt, nothing repaired), taken from
// the first reading attempt, which is that very read, instead of a second parse.
// `tags` stays empty when that attempt failed (a relaxed or patched re-read then
// gave the fields), as a second read would fail too. `took`: the pass's own time.
struct CustomTagsRead {
    std::optional<extra_tags::ExtraTags> tags;
    std::chrono::microseconds took{0};
};

// A local file. The error is a readable sentence: the chapter refusal or the
// first reading attempt's error. `custom`, when given, receives the custom tags.
tl::expected<FileTags, std::string> read_tagged_file(const std::filesystem::path& path,
                                                     CustomTagsRead* custom = nullptr);

// The same over the local file's bytes that the caller already holds open (or
// in memory), read from its start.
tl::expected<FileTags, std::string> read_tagged_source(const std::filesystem::path& path, media::ReadSeek& source,
                                                       CustomTagsRead* custom = nullptr);

// An open, seekable reader whose length is known (a network share's file),
// rewound first; `name_hint` is the file name, the type hint. No APE completion.
tl::expected<FileTags, std::string> read_tagged_reader(media::ReadSeek& reader, std::string_view name_hint,
                                                       CustomTagsRead* custom = nullptr);

}  // namespace larkspin::scanner::extract
