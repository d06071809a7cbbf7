/*
 * Recognises busy or locked database errors, bare or wrapped in an application error, and blocks
 * until folder scans end or the caller cancels.
 */
#include "app/playlists/release_radar/busy_retry.hpp"

#include "app/scan/folder.hpp"

namespace larkspin::release_radar {

bool is_busy_error(const DatabaseError& error) { return db::is_busy_or_locked(error); }

bool is_busy_error(const AppError& error) {
    const auto* database = std::get_if<AppError::Database>(&error.value());
    return database != nullptr && db::is_busy_or_locked(database->error);
}

void wait_for_library_scans(const std::function<bool()>& cancelled) {
    // Calling an empty std::function throws, so that case takes the wait without a time limit.
    if (!cancelled) {
        scan::folder::wait_for_no_scans();
        return;
    }
    constexpr std::chrono::milliseconds kCancelCheck{500};
    while (scan::folder::scans_in_flight() > 0) {
        if (cancelled()) return;
        if (scan::folder::wait_for_no_scans(kCancelCheck)) return;
        if (cancelled()) return;
    }
}

}  // namespace larkspin::release_radar
