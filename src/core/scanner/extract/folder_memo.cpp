#include "core/scanner/extract/folder_memo.hpp"

#include "core/base/netlib_uri.hpp"

namespace larkspin::netlib::folder_memo {

std::shared_ptr<Memo::Cell> Memo::cell_for(const std::string& folder) {
    std::lock_guard lock(mutex_);
    auto& cell = cells_[folder];
    if (!cell) cell = std::make_shared<Cell>();
    return cell;
}

std::optional<FolderResult> get_or_compute(Memo& memo, std::string_view track_address, const Compute& compute) {
    const auto parsed = netlib_uri::parse(track_address);
    if (!parsed) return std::nullopt;
    // The key keeps the source: two sources can hold folders of the same name.
    std::string folder(netlib_uri::kNetworkScheme);
    folder.append(parsed->source_id).append("/").append(netlib_uri::parent(parsed->path));
    const auto cell = memo.cell_for(folder);
    // A computation that throws leaves the cell unset, so the next caller tries again.
    std::call_once(cell->once, [&] { cell->value = compute(folder); });
    return cell->value;
}

}  // namespace larkspin::netlib::folder_memo
