#pragma once
// Reading one file of a network share for the scan: the same record as a local
// file by the same rules, from a reader that the scan's network half opens with
// the head and tail of the file fetched ahead. Sizes and times come from the
// share's listing, never from the share's metadata. Blocking; never touches the
// database.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <tl/expected.hpp>

#include "core/media/read_seek.hpp"
#include "core/scanner/extract/extracted_track.hpp"
#include "core/scanner/extract/folder_memo.hpp"

namespace larkspin::scanner::extract {

// One file as the share's listing gave it.
struct ListedFacts {
    std::uint64_t size = 0;
    std::int64_t modified_ms = 0;  // 0 when the share gave none
};

// Opens a reader over the share file at `locator` of `size` bytes, with what
// fingerprinting and tag reading need fetched ahead; the error is the share's.
using ShareReaderOpener =
    std::function<tl::expected<std::unique_ptr<media::ReadSeek>, std::string>(std::string_view locator,
                                                                              std::uint64_t size)>;

// What the scan of one share folder lends every extraction; read-only here and
// shared by the scan's workers.
struct ShareScanContext {
    const std::unordered_map<std::string, ListedFacts>* listing = nullptr;
    ShareReaderOpener open_reader;
    netlib::folder_memo::Memo* folder_memo = nullptr;
    netlib::folder_memo::Compute folder_cover;
};

inline constexpr std::string_view kNotALocator = "not a locator";
inline constexpr std::string_view kNotInListing = "not in the listing";

// The share file at `locator`, `size` bytes long as listed, with its head and
// tail fetched: "not a locator" for a text that is not one, else the share's
// error. Blocking.
tl::expected<std::unique_ptr<media::ReadSeek>, std::string> open_network_reader(const ShareScanContext& share,
                                                                                const std::string& locator,
                                                                                std::uint64_t size);

// The record, or the error text: "not a locator", "not in the listing", "read: …",
// "hash: …", the nested-chapter refusal, "tag reader: …", the decode check's
// texts, "this build cannot decode Speex".
tl::expected<ExtractedTrack, std::string> read_network_file(const std::filesystem::path& locator,
                                                            const ShareScanContext& share,
                                                            const std::filesystem::path& artwork_folder,
                                                            ScanStats& stats);

}  // namespace larkspin::scanner::extract
