#pragma once
// The track record of a file whose tags were read: which tag is used, which
// fields feed which record fields, how the audio properties are settled, where
// the cover comes from and how the title falls back to the file name. Local files
// and files on network sources share it.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/scanner/extract/extracted_track.hpp"
#include "core/scanner/extract/folder_memo.hpp"
#include "core/scanner/extract/read_tagged.hpp"
#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::extract {

struct RecordContext {
    std::filesystem::path artwork_folder;
    ScanStats* stats = nullptr;  // optional
    // The channel count of the first packet that decoded (AAC and MP4 files).
    std::optional<std::uint32_t> decoded_channels;
    // For a file on a network source: the scan's folder memo and the computation
    // that finds a folder's cover on the share.
    netlib::folder_memo::Memo* folder_memo = nullptr;
    netlib::folder_memo::Compute folder_cover;
    // For a local file: the scan's memo of its folders' covers, so that a folder
    // is listed once however many of its tracks lack a picture (listed for each,
    // a folder of N tracks cost N times N names). None: the file's folder is
    // listed for it alone.
    netlib::folder_memo::Memo* local_covers = nullptr;
    // The custom tags that the tag read found in the file as it holds them. None:
    // the custom-tag pass reads the file at the path.
    const CustomTagsRead* custom_tags = nullptr;
};

// Never fails: a part that cannot be read is left empty. `path` is the local
// path or the network address; identity fields (path text, hash, size, time)
// are the caller's.
ExtractedTrack record_from_tags(const std::filesystem::path& path, const FileTags& file, const RecordContext& context);

// The cover of the file's folder: for a network address through the context's
// folder memo, for a local file from its folder. None when there is none.
std::optional<ExtractedArtwork> folder_artwork(const std::filesystem::path& path, const RecordContext& context);

// The cover of a local track's folder (artwork::find_folder_cover), looked up
// through `covers` when it is given. None when there is none.
std::optional<ExtractedArtwork> local_folder_cover(const std::filesystem::path& track,
                                                   const std::filesystem::path& artwork_folder,
                                                   netlib::folder_memo::Memo* covers);

// The title of a file without a tag title: its name without the extension when
// that is valid UTF-8 (an empty stem gives ""), else "Unknown".
std::string title_from_file_name(const std::filesystem::path& path);

// Adds the microseconds elapsed since `start` to `counter`.
void add_elapsed_us(std::atomic<std::uint64_t>& counter, std::chrono::steady_clock::time_point start);

}  // namespace larkspin::scanner::extract
