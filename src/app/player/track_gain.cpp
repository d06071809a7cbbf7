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

// The seven columns, each read by its storage type: a value of another type is a
// failed read, and the track then plays without gain data rather than with a
// figure made from text.
struct GainColumns {
    std::optional<double> tag_track_gain, tag_track_peak, tag_album_gain, tag_album_peak;
    std::optional<double> analysed_gain, analysed_peak;
    std::optional<std::int64_t> analysis_version;
};

tl::expected<GainColumns, DatabaseError> read_gain_columns(const db::SqliteStatement& s) {
    GainColumns c;
    std::optional<double>* reals[] = {&c.tag_track_gain, &c.tag_track_peak, &c.tag_album_gain,
                                      &c.tag_album_peak, &c.analysed_gain,  &c.analysed_peak};
    for (int i = 0; i < 6; ++i)
        if (auto read = db::detail::read_column(s, i, "gain", *reals[i]); !read) return tl::unexpected(read.error());
    if (auto read = db::detail::read_column(s, 6, "analysis_version", c.analysis_version); !read)
        return tl::unexpected(read.error());
    return c;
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
        auto c = read_gain_columns(**stmt);
        if (!c) return g;
        const bool trusted_analysis = c->analysis_version == kTrustedAnalysisVersion;
        g.track_gain_db = c->tag_track_gain ? c->tag_track_gain : c->analysed_gain;
        g.track_peak = c->tag_track_peak ? c->tag_track_peak : c->analysed_peak;
        g.album_gain_db = c->tag_album_gain;
        g.album_peak = c->tag_album_peak;
        g.peak_untrusted = !c->tag_track_peak && !trusted_analysis;
        return g;
    });
    return gain.value_or(audio::TrackGain{});
}

}  // namespace larkspin::player
