/*
 * Copies lyrics into files beside the audio after three checks in turn: the arguments alone, one
 * settings read, then one track query. A check that does not pass ends the call quietly, and a
 * database error leaves only a debug line, so callers get no result to test. Both database reads
 * are over before the first file is written.
 */
#include "app/lyrics/sidecar_export.hpp"

#include <exception>
#include <string>
#include <vector>

#include "app/lyrics/sidecar.hpp"
#include "app/preferences/setting_table.hpp"
#include "core/base/exception_text.hpp"
#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"
#include "core/logging/log.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::lyrics::lyrics_cache {

namespace {

constexpr std::string_view kExportLogTarget = "larkspin_lib::commands::lyrics::cache";
constexpr std::string_view kDestinationKey = preferences::setting::lyrics_default_destination.key;
constexpr std::string_view kSidecarDestination = "sidecar";
constexpr std::string_view kSelectDestination = "SELECT value FROM app.app_setting WHERE key = ?";
// One hash can match several track rows, so this may give many paths. Network URIs are left out
// because there is no local folder to write beside.
constexpr std::string_view kSelectLocalPaths =
    "SELECT file_path FROM track WHERE file_hash = ? AND file_path NOT LIKE 'lsnet://%'";

tl::expected<std::vector<std::string>, DatabaseError> local_paths(db::Pool& pool, std::string_view file_hash) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<std::string>, DatabaseError> {
            auto stmt = conn.bound(kSelectLocalPaths, file_hash);
            if (!stmt) return tl::unexpected(stmt.error());
            std::vector<std::string> paths;
            // The paths are copied out here, so the caller's file work does not run inside
            // with_connection.
            if (auto read = db::append_text_column(**stmt, paths); !read) return tl::unexpected(read.error());
            return paths;
        });
}

}  // namespace

void export_sidecar(db::Pool& pool, std::string_view file_hash, std::string_view content, Format format,
                    LyricsSource source) {
    // Trimming serves only this test; the export below gets the content as it came, outer white
    // space included.
    if (source != LyricsSource::Api || text::trim_white_space(content).empty()) return;
    auto destination = db::optional_text(pool, kSelectDestination, kDestinationKey);
    if (!destination) {
        log::debug(kExportLogTarget, "lyrics sidecar export: destination unreadable",
                   {{"error", destination.error().message}});
        return;
    }
    // An unset key gives an empty optional, which is unequal to any text, so without the setting
    // nothing is exported.
    if (*destination != kSidecarDestination) return;
    auto paths = local_paths(pool, file_hash);
    if (!paths) {
        log::debug(kExportLogTarget, "lyrics sidecar export: track lookup failed", {{"error", paths.error().message}});
        return;
    }
    for (const auto& path : *paths) {
        try {
            sidecar::export_file(path, content, format);
        } catch (...) {
            // One file's failure never stops the others.
            log::debug(kExportLogTarget, "lyrics sidecar export failed",
                       {{"path", path}, {"error", base::exception_text(std::current_exception())}});
        }
    }
}

}  // namespace larkspin::lyrics::lyrics_cache
