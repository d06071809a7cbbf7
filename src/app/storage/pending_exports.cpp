/*
 * Keeps the list of running export targets on disk, so that targets still noted after a kill can
 * be found at the next start. Every change reads the whole list, edits it in memory and writes it
 * back, under one process-wide mutex, so guards on different threads do not lose each other's
 * entries. A guard adds its target when built and takes one equal entry out when destroyed.
 * take_unfinished_exports empties the record, so it has to run before the first guard exists;
 * later it would report live exports as unfinished.
 */
#include "app/storage/pending_exports.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "core/base/atomic_write.hpp"
#include "core/io/whole_file.hpp"
#include "core/logging/log.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::storage {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPendingLogTarget = "larkspin::storage::pending_exports";

// Guards every read and write of the record in this process.
std::mutex& record_lock() {
    // Built on first use, which C++ makes thread-safe, so no caller can meet an unconstructed
    // mutex.
    static std::mutex lock;
    return lock;
}

fs::path record_path(const fs::path& data_root) { return data_root / kPendingExportsRecord; }

// The targets in the record; none when it is missing, unreadable (logged) or not
// an array of texts (logged).
std::vector<std::string> read_targets(const fs::path& data_root) {
    std::error_code ec;
    // A failed check also yields false, so it gives an empty list without throwing or logging.
    if (!fs::exists(record_path(data_root), ec)) return {};
    auto bytes = io::read_file_bytes(record_path(data_root));
    if (!bytes) {
        log::warn(kPendingLogTarget, "the record of running exports cannot be read",
                  {{"path", record_path(data_root).string()}, {"err", bytes.error().message()}});
        return {};
    }
    auto targets = wire::from_json<std::vector<std::string>>(std::string(bytes->begin(), bytes->end()));
    if (!targets) {
        log::warn(kPendingLogTarget, "the record of running exports is not a list of paths",
                  {{"path", record_path(data_root).string()}});
        return {};
    }
    return std::move(*targets);
}

// Replaces the whole record, or deletes it when the list is empty, so no file remains once the
// last export ends. Both branches leave their failure in ec for the one log call at the end; the
// callers are told nothing.
void write_targets(const fs::path& data_root, const std::vector<std::string>& targets) {
    std::error_code ec;
    if (targets.empty()) {
        // Removing a file that is not there leaves ec clear, so a missing record logs nothing.
        fs::remove(record_path(data_root), ec);
    } else {
        const std::string text = wire::to_json(targets);
        auto written = atomic_write::write_file(
            record_path(data_root), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        if (!written) ec = written.error().code;
    }
    if (ec)
        log::warn(kPendingLogTarget, "the record of running exports cannot be written",
                  {{"path", record_path(data_root).string()}, {"err", ec.message()}});
}

}  // namespace

PendingExport::PendingExport(fs::path data_root, fs::path target)
    : data_root_(std::move(data_root)), target_(std::move(target)) {
    // The next start may run in another working folder.
    std::error_code ec;
    if (auto absolute = fs::absolute(target_, ec); !ec) target_ = std::move(absolute);
    std::lock_guard lock(record_lock());
    auto targets = read_targets(data_root_);
    // Added even when an equal target is listed: two exports to /a/x.zip give two entries, and the
    // first to end leaves one.
    targets.push_back(target_.string());
    write_targets(data_root_, targets);
}

PendingExport::~PendingExport() {
    std::lock_guard lock(record_lock());
    // Read afresh, since other guards may have changed the record since this one was built.
    auto targets = read_targets(data_root_);
    // One note per export: another export of the same target keeps its own.
    if (const auto it = std::find(targets.begin(), targets.end(), target_.string()); it != targets.end())
        targets.erase(it);
    write_targets(data_root_, targets);
}

std::vector<fs::path> take_unfinished_exports(const fs::path& data_root) {
    std::lock_guard lock(record_lock());
    const auto targets = read_targets(data_root);
    std::error_code ignored;
    fs::remove(record_path(data_root), ignored);
    return {targets.begin(), targets.end()};
}

}  // namespace larkspin::storage
