#pragma once
// Reading one local audio file for the scan: its identity (size, time, content
// fingerprint), tags or, when they cannot be read, its audio stream, DSD files by
// the program's own readers, and the AAC/MP4 decode check. Blocking; never
// touches the database.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/audio_format/decoder_open.hpp"
#include "core/scanner/extract/extracted_track.hpp"
#include "core/scanner/extract/folder_memo.hpp"
#include "core/tagio/byte_cursor.hpp"

namespace larkspin::scanner::extract {

// One record, or the error text that says why the file is not listed ("metadata:
// …", "hash: …", "dsd open: …", "dsf parse: …", "dff parse: …", the nested-chapter
// refusal, "tag reader: …", "open: …", the decode check's texts). Nothing is
// thrown and no partial record is returned. A file without a picture of its own
// takes its folder's cover, through `covers` when the caller reads many files
// of a folder (tagged_record.hpp).
tl::expected<ExtractedTrack, std::string> read_local_file(const std::filesystem::path& path,
                                                          const std::filesystem::path& artwork_folder,
                                                          ScanStats& stats,
                                                          netlib::folder_memo::Memo* covers = nullptr);

// The record of a file listed from its audio stream alone, its tags unreadable.
ExtractedTrack fallback_record(const std::filesystem::path& path, const host_impl::StreamInfo& info,
                               std::optional<ExtractedArtwork> artwork, std::uint64_t file_size,
                               std::int64_t file_modified, std::string fingerprint);

// The quick fingerprint of a file of `size` bytes (its size as the scan read
// it). A file small enough to be fingerprinted whole is left in `content`, so the
// tag reader reads those bytes instead of the file.
media::Result<std::string> fingerprint_file(const std::filesystem::path& path, std::uint64_t size,
                                            std::optional<tagio::ByteCursor>& content);

// The lossy text of a path: bytes that are not UTF-8 become U+FFFD. For display
// only: a path stored or matched as text must be UTF-8 already.
std::string path_text(const std::filesystem::path& path);

// Whether the path can be stored as text exactly: its bytes are UTF-8. Linux
// allows any bytes in a name, but a row holding a lossy copy of such a path
// names a file that does not exist.
bool has_text_path(const std::filesystem::path& path);

// Why a file whose path is not UTF-8 is left out.
inline constexpr std::string_view kRefusedNameReason = "the file name is not valid UTF-8; rename the file to add it";
// Such a path as text that still finds the file: its bad bytes escaped ("\xFF").
std::string refused_name_text(const std::filesystem::path& path);
// Both in one text: "<path>: " + kRefusedNameReason.
std::string refused_name_error(const std::filesystem::path& path);

}  // namespace larkspin::scanner::extract
