#pragma once
// The per-scan memo of network folders: a track on a network source without a
// cover of its own takes its folder's cover, and the folder is looked at once per
// scan however many of its files are extracted, even when several scan workers
// ask at the same time.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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
// ("lsnet://nas/Music/Album"; "lsnet://nas/" for the source's root).
using Compute = std::function<std::optional<FolderResult>(std::string_view folder)>;

class Memo {
public:
    struct Cell {
        std::once_flag once;
        std::optional<FolderResult> value;
    };

    // The cell of a folder, created empty on first use. The map lock is held only
    // here, never while a folder is computed.
    std::shared_ptr<Cell> cell_for(const std::string& folder);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<Cell>> cells_;
};

// The folder result for the folder of `track_address`, computed at most once per
// folder and memo; a concurrent caller for the same folder waits for that one run.
// None for an address that is not a network-library address (local files never
// use the memo) and when the computation found nothing.
std::optional<FolderResult> get_or_compute(Memo& memo, std::string_view track_address, const Compute& compute);

}  // namespace larkspin::netlib::folder_memo
