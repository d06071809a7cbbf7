#pragma once
// The per-scan memo of folders: a track without a cover of its own takes its
// folder's cover, and the folder is looked at once per scan however many of its
// files are extracted, even when several scan workers ask at the same time. A
// network scan keeps every folder of its share; a local scan keeps the last few
// folders it asked for, so that a library of 100,000 folders costs it no more
// memory than one of a hundred.
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/base/text_hash.hpp"

namespace larkspin::netlib::folder_memo {

// What the caller's folder computation found: the folder cover's identity (its
// content hash), its format and the caller's flag.
struct FolderResult {
    std::string hash;
    std::string format;
    bool flag = false;
    bool operator==(const FolderResult&) const = default;
};

// Runs for one folder, given as the source's address prefix plus the folder path
// ("lsnet://nas/Music/Album"; "lsnet://nas/" for the source's root), or as a
// local folder's path.
using Compute = std::function<std::optional<FolderResult>(std::string_view folder)>;

class Memo {
public:
    struct Cell {
        std::once_flag once;
        std::optional<FolderResult> value;
    };

    // Keeps every folder asked for: the network scan's cover pass asks again
    // for the folders its files were read from.
    Memo() = default;
    // Keeps the `most_folders` folders asked for most recently; a folder asked
    // for after it was let go is computed again. A scan reads its files in the
    // walk's order, a few dozen at a time, so it has let go of a folder only
    // once its reads have long moved on.
    explicit Memo(std::size_t most_folders) : most_folders_(most_folders) {}
    Memo(const Memo&) = delete;
    Memo& operator=(const Memo&) = delete;

    // The cell of a folder, created empty on first use. The map lock is held only
    // here, never while a folder is computed.
    std::shared_ptr<Cell> cell_for(std::string_view folder);

    // How many folders are kept now.
    std::size_t size() const;

private:
    struct Entry {
        std::shared_ptr<Cell> cell;
        std::list<std::string>::iterator recent;  // its place in recent_ when bounded
    };

    mutable std::mutex mutex_;
    std::size_t most_folders_ = 0;  // none: every folder is kept
    std::list<std::string> recent_;  // the most recently asked for first, when bounded
    std::unordered_map<std::string, Entry, base::TextHash, std::equal_to<>> cells_;
};

// The result for `folder`, computed at most once while the memo keeps it; a
// concurrent caller for the same folder waits for that one run.
std::optional<FolderResult> get_or_compute_folder(Memo& memo, std::string_view folder, const Compute& compute);

// The folder result for the folder of `track_address`, computed at most once per
// folder and memo; a concurrent caller for the same folder waits for that one run.
// None for an address that is not a network-library address (local files use
// get_or_compute_folder) and when the computation found nothing.
std::optional<FolderResult> get_or_compute(Memo& memo, std::string_view track_address, const Compute& compute);

}  // namespace larkspin::netlib::folder_memo
