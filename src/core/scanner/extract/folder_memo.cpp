#include "core/scanner/extract/folder_memo.hpp"

#include "core/base/netlib_uri.hpp"

namespace larkspin::netlib::folder_memo {

std::shared_ptr<Memo::Cell> Memo::cell_for(std::string_view folder) {
    std::lock_guard lock(mutex_);
    if (auto found = cells_.find(folder); found != cells_.end()) {
        if (most_folders_ != 0) recent_.splice(recent_.begin(), recent_, found->second.recent);
        return found->second.cell;
    }
    auto cell = std::make_shared<Cell>();
    Entry entry{cell, {}};
    if (most_folders_ != 0) {
        recent_.emplace_front(folder);
        entry.recent = recent_.begin();
    }
    cells_.emplace(std::string(folder), std::move(entry));
    // A cell let go while another thread computes in it lives on with that
    // thread; whoever asks next starts a new one.
    if (most_folders_ != 0 && cells_.size() > most_folders_) {
        const auto oldest = cells_.find(recent_.back());
        cells_.erase(oldest);
        recent_.pop_back();
    }
    return cell;
}

std::size_t Memo::size() const {
    std::lock_guard lock(mutex_);
    return cells_.size();
}

std::optional<FolderResult> get_or_compute_folder(Memo& memo, std::string_view folder, const Compute& compute) {
    const auto cell = memo.cell_for(folder);
    // A computation that throws leaves the cell unset, so the next caller tries again.
    std::call_once(cell->once, [&] { cell->value = compute(folder); });
    return cell->value;
}

std::optional<FolderResult> get_or_compute(Memo& memo, std::string_view track_address, const Compute& compute) {
    const auto parsed = netlib_uri::parse(track_address);
    if (!parsed) return std::nullopt;
    // The key keeps the source: two sources can hold folders of the same name.
    std::string folder(netlib_uri::kNetworkScheme);
    folder.append(parsed->source_id).append("/").append(netlib_uri::parent(parsed->path));
    return get_or_compute_folder(memo, folder, compute);
}

}  // namespace larkspin::netlib::folder_memo
