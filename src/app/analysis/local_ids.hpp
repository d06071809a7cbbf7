#pragma once
// Which tracks the audio analysis can read from local files. Blocking (asks the
// file system through the network cache); run on the blocking pool.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/io/local_path.hpp"

namespace larkspin::analysis {

// The ids, in order, whose path resolves to a local file: plain paths always,
// network-library files only through a cached copy.
std::vector<std::int64_t> locally_available_ids(const std::vector<std::pair<std::int64_t, std::string>>& tracks,
                                                const netlib::CachedFileLookup& cached_file);

}  // namespace larkspin::analysis
