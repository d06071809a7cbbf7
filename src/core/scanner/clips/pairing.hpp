#pragma once
// Which files of a walked list are clips: MP4 files that pair by name with
// another file of the list (beside it, or in a "clips" sub-folder below it) and
// really carry a video track. Pairing is by names alone; only the candidates it
// finds are opened.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/media/read_seek.hpp"

namespace larkspin::scanner::clips {

// Name keys (parent folder, lower-cased stem) of a set of walked files.
using NameIndex = std::unordered_set<std::string>;

// Indices into the walked list.
using ClipSet = std::unordered_set<std::size_t>;

// Answers true once the scan's task has been cancelled; empty when the caller has
// no task.
using CancelCheck = std::function<bool()>;

// "clips" in any ASCII case, exactly five characters.
bool is_clips_folder_name(std::string_view name);

// Whether an MP4 path pairs with another file: its name key is among the files
// that are not MP4, or its folder is a "clips" folder and the key of the folder
// above with its stem is among all files.
bool is_clip_candidate(const std::filesystem::path& mp4, const NameIndex& all_files, const NameIndex& non_mp4_files);

// The indices of the MP4 files that pair with another file, in walk order.
// The walked files are their paths' texts (a library's worth of path objects
// would cost several times as much).
std::vector<std::size_t> clip_candidates(const std::vector<std::string>& walked);

// Adds each candidate that has a video track to `clips`. A candidate reached
// after the task was cancelled is left out, so a cancelled scan stops opening
// files.
void confirm_local_clips(const std::vector<std::string>& walked, const std::vector<std::size_t>& candidates,
                         const CancelCheck& is_cancelled, ClipSet& clips);

// The listed size of a walked network file, by its full address; none for a file
// the walk's listing does not hold.
using ListedSize = std::function<std::optional<std::uint64_t>(const std::string& uri)>;
// A reader over a network file of the walked source: its path inside the
// source and its listed size.
using NetworkReaderOpener =
    std::function<std::unique_ptr<media::ReadSeek>(std::string_view rel_path, std::uint64_t size)>;

// The same for the walked addresses of one network source: each candidate whose
// address parses and whose size the listing holds is read through the share; a
// read error counts as no video.
void confirm_network_clips(const std::vector<std::string>& walked, const std::vector<std::size_t>& candidates,
                           const ListedSize& listed_size, const NetworkReaderOpener& open_reader,
                           const CancelCheck& is_cancelled, ClipSet& clips);

}  // namespace larkspin::scanner::clips
