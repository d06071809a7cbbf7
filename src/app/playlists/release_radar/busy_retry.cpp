#include "app/playlists/release_radar/busy_retry.hpp"

#include "app/scan/folder.hpp"

namespace larkspin::release_radar {

bool is_busy_error(const DatabaseError& error) { return db::is_busy_or_locked(error); }

bool is_busy_error(const AppError& error) {
    const auto* database = std::get_if<AppError::Database>(&error.value());
    return database != nullptr && db::is_busy_or_locked(database->error);
}

void wait_for_library_scans(const std::function<bool()>& cancelled) {
    constexpr std::chrono::milliseconds kScanPoll{500};
    while (scan::folder::scans_in_flight() > 0) {
        if (cancelled && cancelled()) return;
        std::this_thread::sleep_for(kScanPoll);
        if (cancelled && cancelled()) return;
    }
}

}  // namespace larkspin::release_radar
