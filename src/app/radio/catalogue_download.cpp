/*
 * Replaces the local radio station tables and their full-text index with a listing fetched over
 * HTTP. Control passes from the offline check through the request, the size-capped read and the
 * parse, and only then to a writer driven as one begin, an add per record and one finish. The
 * writer shares one numbering between the two tables and spreads the rows over several
 * transactions. The synchronisation setting frames them: blanked in the first transaction and
 * filled in the last, so a filled value means the whole listing was stored. Clearing uses the same
 * emptying step in a single transaction.
 */
#include "app/radio/catalogue_download.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/preferences/offline.hpp"
#include "app/radio/catalogue_search.hpp"
#include "app/radio/log_target.hpp"
#include "core/base/clock.hpp"
#include "core/base/strings.hpp"
#include "core/db/transaction.hpp"
#include "core/http/client.hpp"
#include "core/logging/log.hpp"
#include "core/text/unicode_space.hpp"
#include "core/wire/json_array_stream.hpp"
#include "platform/runtime/async_mutex.hpp"

namespace larkspin::radio {
namespace {

using namespace std::chrono_literals;

// Room reserved for the listing before its first byte arrives.
constexpr std::size_t kListingReserve = 8 * 1024 * 1024;
constexpr std::size_t kListingPiece = 64 * 1024;
// The path starts with a slash, so a directory's base_url must end without one. Stations are asked
// for by votes, highest first, so a listing cut at the limit loses the least voted ones, and the
// ids given out in add follow that order.
constexpr std::string_view kListingPath = "/json/stations/search?hidebroken=true&order=votes&reverse=true&limit=100000";
constexpr std::string_view kCatalogueUserAgent = "Larkspin/1.0";
constexpr std::string_view kOfflineCatalogueText =
    "offline mode is enabled \u2014 disable it to download the station catalogue";
constexpr std::string_view kProgressDownload = "download";
constexpr std::string_view kProgressInsert = "insert";
constexpr std::string_view kDeleteStations = "DELETE FROM radio_station";
// This is FTS5's own command for dropping the whole index, not a row being inserted. FTS5 accepts
// it only for contentless and external-content tables, so redefining radio_station_fts as an
// ordinary table would make it fail.
constexpr std::string_view kDeleteAllFts = "INSERT INTO radio_station_fts(radio_station_fts) VALUES('delete-all')";
// The placeholders are filled by position: the eleven columns here and the arguments bound in add
// must be changed together.
constexpr std::string_view kInsertStation =
    "INSERT INTO radio_station (id, stationuuid, name, stream_url, homepage, favicon, country, country_code, tags,"
    " bitrate, votes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr std::string_view kInsertFts = "INSERT INTO radio_station_fts (rowid, name, tags, country) VALUES (?, ?, ?, ?)";

AppError message(std::string text) { return AppError::other(std::move(text)); }

// Touches a single key, kLastSyncedAtKey: empty text while a catalogue is being replaced, or after
// a clear, and the time in milliseconds as decimal text once a download finishes.
tl::expected<void, DatabaseError> write_setting(db::SqliteConnection& conn, std::string_view value) {
    return write_app_setting(conn, kLastSyncedAtKey, value);
}

// Both tables emptied and the catalogue marked incomplete, inside `tx`.
tl::expected<void, DatabaseError> empty_catalogue(db::Transaction& tx) {
    if (auto done = tx->exec(kDeleteStations); !done) return done;
    if (auto done = tx->exec(kDeleteAllFts); !done) return done;
    // Blanking the time in the same transaction as the deletes keeps an old time from standing
    // beside a partly filled catalogue if a later batch fails.
    return write_setting(*tx, "");
}

// The playable address: the resolved one when the directory has it, else the
// registered one; none when both are empty.
std::optional<std::string> station_stream_url(const RbStation& station) {
    if (station.url_resolved && !station.url_resolved->empty()) return station.url_resolved;
    if (!station.url.empty()) return station.url;
    return std::nullopt;
}

// The storing half of a download: one open transaction at a time, committed
// every 200 stations.
class CatalogueWriter {
public:
    explicit CatalogueWriter(db::Pool& pool) : pool_(pool) {}

    // Must succeed before add or finish, which both use tx_ unchecked. The emptying stays
    // uncommitted until the first full batch, or finish, commits it.
    tl::expected<void, DatabaseError> begin() {
        auto tx = db::Transaction::begin(pool_);
        if (!tx) return tl::unexpected(tx.error());
        tx_.emplace(std::move(*tx));
        return empty_catalogue(*tx_);
    }

    // Stores the station unless it has no address or no name; true when stored.
    tl::expected<bool, DatabaseError> add(const RbStation& station) {
        const auto url = station_stream_url(station);
        const std::string_view name = text::trim_white_space(station.name);
        // Skipped records leave before the counter moves, so ids have no gaps: of three records
        // with the second nameless, the first gets id 1 and the third id 2. Starting from 1 cannot
        // clash with old rows, since begin has deleted them.
        if (!url || name.empty()) return false;
        const std::int64_t id = ++stored_;
        // An empty favicon text is treated like a missing one, so the row is bound without a value
        // in both cases.
        std::optional<std::string_view> favicon;
        if (station.favicon && !station.favicon->empty()) favicon = *station.favicon;
        std::optional<std::int64_t> bitrate;
        if (station.bitrate) bitrate = *station.bitrate;
        auto row = (*tx_)->bound(kInsertStation, id, station.stationuuid, name, *url, station.homepage, favicon,
                                 station.country, base::to_upper_ascii(station.countrycode), station.tags, bitrate,
                                 station.votes);
        if (!row) return tl::unexpected(row.error());
        if (auto ran = (*row)->run(); !ran) return tl::unexpected(ran.error());
        // The index row takes the station's id as its rowid, which is what links a text match back
        // to its station, and it indexes the same trimmed name that the station row holds.
        auto fts = (*tx_)->bound(kInsertFts, id, name, station.tags, station.country);
        if (!fts) return tl::unexpected(fts.error());
        if (auto ran = (*fts)->run(); !ran) return tl::unexpected(ran.error());
        // With 450 stored stations this commits after number 200 and number 400, and the last 50
        // wait for finish. A new transaction is opened at once, so one is open whenever add
        // succeeds. After a failure here tx_ may be empty, and the writer must not be used again.
        if (++in_batch_ == kCatalogueBatch) {
            if (auto committed = tx_->commit(); !committed) return tl::unexpected(committed.error());
            tx_.reset();
            in_batch_ = 0;
            auto tx = db::Transaction::begin(pool_);
            if (!tx) return tl::unexpected(tx.error());
            tx_.emplace(std::move(*tx));
        }
        return true;
    }

    // The time commits together with the last rows. When the stored count is an exact multiple of
    // the batch size, this transaction holds only the time. An empty listing also ends here,
    // leaving an empty catalogue with a time.
    tl::expected<void, DatabaseError> finish() {
        if (auto written = write_setting(**tx_, std::to_string(clock::now_ms())); !written) return written;
        auto committed = tx_->commit();
        tx_.reset();
        return committed;
    }

    std::int64_t stored() const noexcept { return stored_; }

private:
    db::Pool& pool_;
    std::optional<db::Transaction> tx_;  // rolled back when dropped uncommitted
    // Both the number of stations stored and the last id given out, so it runs on across batches
    // while in_batch_ starts again at 0.
    std::int64_t stored_ = 0;
    std::size_t in_batch_ = 0;
};

tl::expected<http::Response, AppError> request_listing(const std::string& address) {
    http::ClientOptions options;
    options.user_agent = std::string(kCatalogueUserAgent);
    // The 90 s cover the whole exchange and are its only limit: a directory
    // that is slow to start its answer, or pauses in it, still has them all.
    options.total_timeout = 90s;
    options.wait_timeout = 90s;
    auto client = http::Client::create(std::move(options));
    if (!client) return tl::unexpected(message("http client build: " + client.error().display()));
    http::Request request;
    request.url = address;
    request.headers.push_back({"Accept", "application/json"});
    auto response = client->send(request);
    if (!response) return tl::unexpected(message("catalogue download failed: " + response.error().display()));
    const int status = response->status();
    if (status < 200 || status > 299)
        return tl::unexpected(message("catalogue download status " + std::to_string(status) + " " +
                                      std::string(http::reason_phrase(status))));
    // Refuses an oversized listing before its body is read. A response that announces no length
    // passes, and the cap in read_listing then decides; exactly kCatalogueMaxBytes is still
    // accepted.
    if (const auto announced = response->content_length(); announced && *announced > kCatalogueMaxBytes)
        return tl::unexpected(message("station dump too large (" + std::to_string(*announced) + " bytes, max " +
                                      std::to_string(kCatalogueMaxBytes) + ")"));
    return std::move(*response);
}

// The whole body, up to the cap, with room for a typical listing reserved up front.
tl::expected<std::string, AppError> read_listing(http::Response& response) {
    std::string body;
    body.reserve(kListingReserve);
    // Pieces are joined as raw bytes, and one may end in the middle of a character or a JSON
    // token. That is harmless because parsing starts only on the complete body.
    auto read = response.read_capped(kCatalogueMaxBytes, kListingPiece, [&](std::span<const std::uint8_t> piece) {
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    });
    if (!read) {
        if (read.error().kind == http::Error::Kind::TooLarge)
            return tl::unexpected(
                message("station dump exceeds max size (" + std::to_string(kCatalogueMaxBytes) + " bytes)"));
        return tl::unexpected(message("catalogue read failed: " + read.error().display()));
    }
    return body;
}

// Replaces the catalogue with `stations`, in batches of 200 per transaction.
tl::expected<std::int64_t, AppError> store_listing(db::Pool& app_pool, const std::vector<RbStation>& stations,
                                                    const CatalogueProgressSink& progress) {
    const std::uint64_t total = stations.size();
    CatalogueWriter writer(app_pool);
    if (auto begun = writer.begin(); !begun) return tl::unexpected(AppError(begun.error()));
    for (std::uint64_t at = 0; at < total; ++at) {
        auto added = writer.add(stations[at]);
        if (!added) return tl::unexpected(AppError(added.error()));
        // The sink runs while a transaction is open, so a slow one keeps that transaction open
        // longer. With 4500 records, all stored, it is told 0, 2000 and 4000 here, then 4500 after
        // the final commit.
        if (*added && at % kCatalogueProgressStep == 0)
            progress(CatalogueProgress{std::string(kProgressInsert), at, total});
    }
    if (auto finished = writer.finish(); !finished) return tl::unexpected(AppError(finished.error()));
    progress(CatalogueProgress{std::string(kProgressInsert), total, total});
    // Can be lower than the total just reported, since skipped records count as positions but not
    // as stored stations.
    return writer.stored();
}

// The listing read and parsed whole before the catalogue is touched, so a cut or
// unreadable listing leaves the stored one as it was.
tl::expected<std::int64_t, AppError> fetch_and_store(db::Pool& app_pool, const CatalogueDirectory& directory,
                                                      const CatalogueProgressSink& progress) {
    auto body = fetch_station_dump(directory.base_url + std::string(kListingPath));
    if (!body) return tl::unexpected(std::move(body.error()));
    auto stations = parse_listing(*body);
    if (!stations) return tl::unexpected(std::move(stations.error()));
    // Clearing alone would keep the capacity, which can be many megabytes; shrink_to_fit asks for
    // it to be given back.
    body->clear();
    body->shrink_to_fit();  // the text is not needed while the stations are written
    return store_listing(app_pool, *stations, progress);
}

}  // namespace

tl::expected<std::string, AppError> fetch_station_dump(const std::string& address) {
    auto response = request_listing(address);
    if (!response) return tl::unexpected(std::move(response.error()));
    return read_listing(*response);
}

tl::expected<std::vector<RbStation>, AppError> parse_listing(std::string_view body) {
    std::vector<RbStation> stations;
    wire::RecordArrayStream<RbStation> listing([&](RbStation&& station) {
        stations.push_back(std::move(station));
        return true;
    });
    auto parsed = listing.feed(body);
    // Runs only when feed succeeded, so the error reported is the first one met.
    if (parsed) parsed = listing.finish();
    if (!parsed) return tl::unexpected(message("parse station dump: " + parsed.error()));
    return stations;
}

runtime::AsyncMutex& catalogue_writes() {
    // Built on the first call; the language makes that initialisation thread-safe, so callers
    // arriving together get the same mutex.
    static runtime::AsyncMutex writes;
    return writes;
}

tl::expected<std::int64_t, AppError> download_radio_catalogue(db::Pool& app_pool, const CatalogueDirectory& directory,
                                                               const CatalogueProgressSink& progress) {
    // Checked before the first progress report and any network use; this refusal is returned
    // without the warning logged for later failures.
    if (offline::is_offline())
        return tl::unexpected(AppError::coded(ErrorCode::OfflineRadioCatalogue, std::string(kOfflineCatalogueText)));
    // The totals are zero because the listing's size is not known yet. The sink is called without
    // a check, so it must hold a callable: an empty std::function throws.
    progress(CatalogueProgress{std::string(kProgressDownload), 0, 0});
    auto stored = fetch_and_store(app_pool, directory, progress);
    if (!stored) {
        log::warn(kLogTarget, "radio catalogue download failed", {{"error", stored.error().to_string()}});
        return stored;
    }
    log::info(kLogTarget, "radio catalogue downloaded", {{"stations", std::to_string(*stored)}});
    return stored;
}

// An early return drops the uncommitted transaction, which rolls it back, so the tables and the
// time are cleared together or not at all.
tl::expected<void, AppError> clear_radio_catalogue(db::Pool& app_pool) {
    auto tx = db::Transaction::begin(app_pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    if (auto emptied = empty_catalogue(*tx); !emptied) return tl::unexpected(AppError(emptied.error()));
    if (auto committed = tx->commit(); !committed) return tl::unexpected(AppError(committed.error()));
    return {};
}

}  // namespace larkspin::radio
