#pragma once
// Answering "which thumbnails exist?" for a whole listing: with many rows the
// artwork folder is listed once and every lookup is answered from that list; with
// few rows each lookup asks the file system. Lives for one listing: it does not
// see files written after it was built. A folder's list is kept between listings
// while the folder's modification time stays what it was, so a library browsed
// again is not listed again. Blocking file-system work when built (and per lookup
// without a list); run on a blocking worker.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace larkspin::thumbnails {

class ThumbnailIndex {
public:
    // Listings of at least this many lookups read the folder once.
    static constexpr std::size_t kListingThreshold = 64;

    // A folder that does not exist gives an index that answers "absent" to
    // everything; a folder that cannot be listed (a WARN is logged) falls back to
    // asking per file.
    static ThumbnailIndex build(const std::filesystem::path& folder, std::size_t expected_lookups);

    // Whether the file at `path` is present.
    bool contains(const std::filesystem::path& path) const;

    // The thumbnail's path text for size 64 or 128, when present.
    std::optional<std::string> thumbnail_path(std::string_view hash, int size) const;

    // thumbnail_path for 64 and for 128.
    std::pair<std::optional<std::string>, std::optional<std::string>> thumbnail_paths(std::string_view hash) const;

    // Whether the 64 and the 128 thumbnail are present: what thumbnail_paths
    // answers, without making the path texts.
    std::pair<bool, bool> thumbnail_flags(std::string_view hash) const;

    // Whether a file list is kept (false: every lookup asks the file system).
    bool listed() const { return names_ != nullptr; }

private:
    explicit ThumbnailIndex(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The folder's entry names, kept end to end in one text with a set of views
    // into it, so a listing of thousands of files costs a few allocations, not
    // one per name. Shared and never moved, so the views stay valid when the
    // index is moved or copied and a kept list serves many indexes.
    struct Names {
        std::string text;
        std::unordered_set<std::string_view> views;
        // Per thumbnail hash, which of its two files are listed (kSmallFlag,
        // kLargeFlag): a listing's rows ask once per hash, not once per file.
        // An open-addressed table, a power of two in size and at most half
        // full (empty for a folder that does not exist): a lookup reads one slot
        // and the name it points at, where a node-based map reads a bucket, a
        // node and the name, each a likely cache miss in a listing's loop.
        struct ThumbnailSlot {
            std::size_t at = 0;        // where the hash part of the name starts in `text`
            std::uint32_t hashed = 0;  // the low bits of its std::hash
            std::uint16_t size = 0;    // its length; 0: the slot is free
            std::uint8_t flags = 0;
        };
        std::vector<ThumbnailSlot> thumbnails;
    };
    static constexpr std::uint8_t kSmallFlag = 1;
    static constexpr std::uint8_t kLargeFlag = 2;
    using SharedNames = std::shared_ptr<const Names>;
    struct FolderStamp;
    class KeptListings;

    static SharedNames list_names(const std::filesystem::path& folder);
    // Notes `name` in the hash table when it is a thumbnail file with `suffix`.
    static void note_thumbnail(Names& names, std::string_view name, std::string_view suffix, std::uint8_t flag);
    // The place of the slot that holds `hash`, else of the free slot where it
    // would go; kNoSlot when the table is empty or no name is that long.
    static constexpr std::size_t kNoSlot = SIZE_MAX;
    static std::size_t thumbnail_slot(const Names& names, std::string_view hash);
    static SharedNames kept_or_listed_names(const std::filesystem::path& folder);

    // Whether the thumbnail file `hash` + `suffix` + ".jpg" is present.
    bool has_thumbnail(std::string_view hash, std::string_view suffix) const;

    std::filesystem::path folder_;
    SharedNames names_;  // null: every lookup asks the file system
};

}  // namespace larkspin::thumbnails
