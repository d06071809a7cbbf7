#pragma once
// Which file of the external-files queue a path names, for the lookups that may
// read only files the user opened from outside the library. Any thread.
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/external_playback/services.hpp"

namespace larkspin::external_playback::external_queue {

// The queue item equal to `requested` as a path (component by component), else
// the only item whose text equals it; none without a queue, without a match, or
// with several textual matches. The item's own path is answered.
std::optional<std::filesystem::path> resolve_path(const FileSession* files, std::string_view requested);

}  // namespace larkspin::external_playback::external_queue
