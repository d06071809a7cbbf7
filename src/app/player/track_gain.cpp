#include "app/player/track_gain.hpp"

#include <optional>

#include "core/db/row.hpp"

namespace larkspin::player {
namespace {

constexpr std::string_view kLoadGain =
    "SELECT t.rg_track_gain_db, t.rg_track_peak,\n"
    "                t.rg_album_gain_db, t.rg_album_peak,\n"
    "                a.replay_gain_db, a.peak, a.analysis_version\n"
    "           FROM track t\n"
    "           LEFT JOIN track_analysis a ON a.track_id = t.id\n"
    "          WHERE t.id = ?";

// Analyses of this version measure true peaks; older ones may under-report them.
constexpr std::int64_t kTrustedAnalysisVersion = 4;

// The seven columns, read by name and each by its storage type: a value of
// another type is a failed read, and the track then plays without gain data
// rather than with a figure made from text.
struct GainColumns {
    std::optional<double> rg_track_gain_db, rg_track_peak, rg_album_gain_db, rg_album_peak;
    std::optional<double> replay_gain_db, peak;
    std::optional<std::int64_t> analysis_version;
};

constexpr auto describe(wire::Tag<GainColumns>) {
    return wire::record<GainColumns>(
        "GainColumns", wire::field("rg_track_gain_db", &GainColumns::rg_track_gain_db),
        wire::field("rg_track_peak", &GainColumns::rg_track_peak),
        wire::field("rg_album_gain_db", &GainColumns::rg_album_gain_db),
        wire::field("rg_album_peak", &GainColumns::rg_album_peak),
        wire::field("replay_gain_db", &GainColumns::replay_gain_db), wire::field("peak", &GainColumns::peak),
        wire::field("analysis_version", &GainColumns::analysis_version));
}

}  // namespace

audio::TrackGain load_track_gain(db::Pool& pool, std::int64_t track_id) {
    auto gain = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<audio::TrackGain, DatabaseError> {
        auto stmt = conn.bound(kLoadGain, track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        audio::TrackGain g;
        if (!*row) return g;
        auto c = db::read_row<GainColumns>(**stmt);
        if (!c) return g;
        const bool trusted_analysis = c->analysis_version == kTrustedAnalysisVersion;
        g.track_gain_db = c->rg_track_gain_db ? c->rg_track_gain_db : c->replay_gain_db;
        g.track_peak = c->rg_track_peak ? c->rg_track_peak : c->peak;
        g.album_gain_db = c->rg_album_gain_db;
        g.album_peak = c->rg_album_peak;
        g.peak_untrusted = !c->rg_track_peak && !trusted_analysis;
        return g;
    });
    return gain.value_or(audio::TrackGain{});
}

}  // namespace larkspin::player
