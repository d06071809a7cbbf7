#pragma once
// Whether a file's ID3v2 tags nest chapter frames ("CHAP"/"CTOC" inside one
// another) or could not be looked through. Tag readers and writers ask before they
// touch a file's ID3v2 tags, and refuse the file on a yes: nested chapter frames
// are what crashes and hangs tag parsers, so the answer errs on the side of yes.
//
// All functions work within one call on the caller's source; nothing is shared.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/media/read_seek.hpp"

namespace larkspin::tagio {

// The refusal of a file whose chapter frames nest or could not be looked through.
struct NestedChapters {
    static constexpr std::string_view kText =
        "refusing to read the ID3v2 tags: their chapter frames nest, or they could not be looked through";
    static constexpr std::string_view kDebugName = "NestedChapters";
    std::string_view display() const { return kText; }
};

}  // namespace larkspin::tagio

namespace larkspin::tagio::chapter_nesting {

inline constexpr std::string_view kLogTarget = "larkspin_core::tagio::chapter_nesting";

// Opens the file read-only and scans it from its start. A file that cannot be
// opened answers false: the caller's own open reports that.
bool path_has_nested_chapters(const std::filesystem::path& path);

// Scans `source` from its current position and seeks it back there. Any read or
// seek failure, a used-up read budget (1 GiB) or a failed seek back answers true.
bool reader_has_nested_chapters(media::ReadSeek& source);

// Decides for the bytes of one whole tag, header included. Version 2 tags and
// bytes that do not start with "ID3" answer false.
bool tag_has_nested_chapters(std::span<const std::uint8_t> tag);

}  // namespace larkspin::tagio::chapter_nesting
