/*
 * Tests an extension against one fixed list by exact comparison: "flac" matches, "FLAC" and
 * ".flac" do not.
 */
#include "app/remote_library/import/transfer_formats.hpp"

#include <algorithm>
#include <array>

namespace larkspin::remote_library::import {

namespace {

// Keep the count equal to the entries: a larger one adds empty views, which an empty extension
// would match.
constexpr std::array<std::string_view, 15> kTransferExtensions = {
    "wv", "mp3", "wav", "aif", "ogg", "oga", "m4a", "mp4", "aac", "ape", "dsf", "dff", "flac", "aiff", "opus"};

}  // namespace

bool is_transfer_extension(std::string_view extension) noexcept {
    return std::find(kTransferExtensions.begin(), kTransferExtensions.end(), extension) != kTransferExtensions.end();
}

}  // namespace larkspin::remote_library::import
