/*
 * Settles at start-up which folder holds the caches. The configured root is read from the
 * settings, probed for writing and then claimed with a marker file; the result is either the
 * layout moved to that folder or the unchanged layout with the reason for the refusal. The probe
 * has to come first because it creates a missing folder, which the claim then lists. The two
 * setting writers differ in what they run on, a pool or a connection the caller holds, and both
 * treat a missing value as a deletion.
 */
#include "app/storage/root.hpp"

#include <chrono>
#include <fstream>
#include <system_error>

#include "app/preferences/app_settings.hpp"
#include "app/preferences/setting_read.hpp"
#include "app/storage/location.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"
#include "core/logging/log.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::storage::root {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRootLogTarget = "larkspin::commands::storage::root";
// Real bytes are written because a full disk may still allow an empty file to be created.
constexpr std::string_view kProbeContent = "larkspin";
// A root is a plain text setting whatever an older row said it was.
constexpr std::string_view kWriteRootSetting =
    "INSERT INTO app_setting (key, value, value_type, updated_at) VALUES (?, ?, 'string', ?) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value, value_type = excluded.value_type, "
    "updated_at = excluded.updated_at";

// The nanosecond count makes it unlikely that two probes share a name. A clock set before 1970
// gives the suffix 0 instead of a minus sign.
std::string probe_file_name() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return ".larkspin-write-probe-" + std::to_string(nanos < 0 ? 0 : nanos);
}

// Creates the probe file only when it does not exist yet, and writes the probe bytes.
std::error_code write_new_file(const fs::path& file) {
    std::FILE* out = std::fopen(file.c_str(), "wxe");
    if (out == nullptr) return std::error_code(errno, std::generic_category());
    std::error_code ec;
    if (std::fwrite(kProbeContent.data(), 1, kProbeContent.size(), out) != kProbeContent.size())
        ec = std::error_code(errno, std::generic_category());
    // The eight bytes may stay in the stdio buffer until the close, so a full disk can show up
    // only here. An earlier write error is kept, as it is the first cause.
    if (std::fclose(out) != 0 && !ec) ec = std::error_code(errno, std::generic_category());
    return ec;
}

}  // namespace

std::optional<std::string> read_app_setting(db::Pool& app_pool, std::string_view key) {
    auto value = preferences::stored_text(app_pool, preferences::SettingScope::App, key);
    // Tested in order: the read failed, there is no stored text, the text is blank. The trimmed
    // form serves only this test.
    if (!value || !*value || text::trim_white_space(**value).empty()) return std::nullopt;
    return std::move(**value);
}

tl::expected<void, AppError> write_app_setting(db::Pool& app_pool, std::string_view key,
                                               std::optional<std::string_view> value) {
    // No value and an empty text differ here: the first deletes the row, the second stores one,
    // which read_app_setting then reports as none.
    if (!value) return preferences::delete_app_setting(app_pool, key);
    return preferences::upsert_app_setting(app_pool, key, *value, preferences::SettingType::String);
}

tl::expected<void, DatabaseError> write_root_setting(db::SqliteConnection& conn, std::string_view key,
                                                     std::optional<std::string_view> value) {
    if (!value) return preferences::delete_stored(conn, preferences::SettingScope::App, key);
    // The stamp is in whole seconds: 1999 ms becomes 1. Nothing is committed here, which leaves
    // the transaction to the caller.
    auto stmt = conn.bound(kWriteRootSetting, key, *value, clock::now_ms() / 1000);
    if (!stmt) return tl::unexpected(stmt.error());
    return (*stmt)->run();
}

std::optional<fs::path> configured_cache_root(db::Pool& app_pool) {
    auto text = read_app_setting(app_pool, kCacheRootKey);
    if (!text) return std::nullopt;
    return fs::path(*text);
}

tl::expected<void, std::string> probe_writable(const fs::path& folder) {
    std::error_code ec;
    // An existing folder is no error for create_directories.
    fs::create_directories(folder, ec);
    if (ec) return tl::unexpected("cannot create " + folder.string() + ": " + ec.message());
    const fs::path probe = folder / probe_file_name();
    // Kept apart from ec, which the removal overwrites.
    const auto written = write_new_file(probe);
    fs::remove(probe, ec);  // a failed delete is not the folder's fault
    if (written) return tl::unexpected("cannot write to " + folder.string() + ": " + written.message());
    return {};
}

tl::expected<void, std::string> claim_cache_root(const fs::path& folder) {
    std::error_code ec;
    // The marker is looked for before the listing because a root claimed in an earlier run
    // normally holds the very folder names refused below. An error here is not reported; the
    // listing that follows meets the folder again and reports its own.
    if (fs::is_regular_file(folder / kMarkerName, ec)) return {};
    const auto inspect_failed = [&](const std::error_code& e) {
        return tl::unexpected("cannot inspect " + folder.string() + ": " + e.message());
    };
    fs::directory_iterator it(folder, ec);
    if (ec) return inspect_failed(ec);
    // On an error the increment turns the iterator into the end iterator, so the loop stops as if
    // the listing were finished. Only the check of ec after the loop tells the two apart; without
    // it a half-read folder could be claimed.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (const auto cache_name : kCacheFolderNames) {
            if (name == cache_name) {
                return tl::unexpected(folder.string() + " already contains a \"" + name +
                                      "\" folder that Larkspin did not create");
            }
        }
    }
    if (ec) return inspect_failed(ec);
    std::ofstream marker(folder / kMarkerName, std::ios::binary | std::ios::trunc);
    if (marker) marker.write(kMarkerContent.data(), static_cast<std::streamsize>(kMarkerContent.size()));
    // Closed by hand so that a failed flush sets the stream's state before it is tested; the
    // destructor would swallow it.
    if (marker) marker.close();
    if (!marker) {
        // Streams do not promise to set errno, so EIO stands in when it is zero.
        const std::error_code why(errno ? errno : EIO, std::generic_category());
        return tl::unexpected("cannot mark " + folder.string() + " as a cache folder: " + why.message());
    }
    return {};
}

StartupPaths startup_paths(db::Pool& app_pool, const AppPaths& paths) {
    const auto configured = configured_cache_root(app_pool);
    // A configured root that is the data root itself needs no probe or marker and is not a
    // fallback.
    if (!configured || location::same_folder(*configured, paths.data_root())) return StartupPaths{paths, std::nullopt};

    // The claim runs only after a successful probe, and checked holds the error of whichever step
    // failed.
    auto checked = probe_writable(*configured).and_then([&] { return claim_cache_root(*configured); });
    if (checked) return StartupPaths{paths.with_cache_root(*configured), std::nullopt};

    log::warn(kRootLogTarget, "configured cache root unusable; falling back to the app-data tree for this session",
              {{"path", configured->string()}, {"reason", checked.error()}});
    // The stored setting is left alone, so the next start tries the same folder again, for
    // instance once a drive is back.
    return StartupPaths{paths, CacheRootFallback{*configured, checked.error()}};
}

}  // namespace larkspin::storage::root
