// The generated smart playlists through the command table: daily mixes, On Repeat
// and the themed mixes over a seeded library and listening history, checked
// against an independent Python version of the selection and its seeded draws,
// and the writer that stores them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "app/commands/mix/mix_commands.hpp"
#include "app/commands/playlist/playlist_commands.hpp"
#include "app/commands/radar/radar_commands.hpp"
#include "app/commands/repeat/repeat_commands.hpp"
#include "app/playlists/mixes/daily_mixes.hpp"
#include "app/playlists/mixes/generated_writer.hpp"
#include "app/playlists/mixes/themed_mixes.hpp"
#include "app/state/activation.hpp"
#include "core/base/clock.hpp"
#include "core/wire/codec.hpp"
#include "playlist_fixture.hpp"

namespace larkspin::test {
namespace {

// The reference: its own reading of the seeded rows, its own xorshift and day seed.
constexpr std::string_view kOracle = R"PY(
import math, sqlite3, sys

M = (1 << 64) - 1
GOLD = 0x9E3779B97F4A7C15
DAYK = 0xD1B54A32D192ED03
DAY_MS = 86400000


def xs(x):
    x ^= (x << 13) & M
    x ^= x >> 7
    x ^= (x << 17) & M
    return x


def seed_sql(library, now):
    out = []
    for a in range(1, 9):
        out.append(f"INSERT INTO artist (id, name, canonical_name) VALUES ({a}, 'Artist {a}', 'artist {a}')")
    out.append("INSERT INTO genre (id, name, canonical_name) VALUES (1, 'Rock', 'rock'), (2, 'Jazz', 'jazz')")
    energy = {1: 0.2, 2: 0.2, 3: 0.5, 4: 0.5, 5: 0.5, 6: 0.8, 7: 0.8, 8: 0.8}
    tid = 0
    rows = []
    for a in range(1, 9):
        for k in range(8):
            tid += 1
            rows.append((tid, a, f"Song {a}-{k}", 16))
    # A second copy of one recording, title differing in case and spacing, in 24 bits.
    tid += 1
    rows.append((tid, 1, "  song 1-0 ", 24))
    for (t, a, title, depth) in rows:
        year = 1990 + (t % 10) if a <= 4 else 2000 + (t % 10)
        out.append(
            "INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, primary_artist,"
            f" year, duration_ms, added_at, is_available, bit_depth, sample_rate) VALUES ({t}, {library},"
            f" '/seeded/{t}.flac', 'h{t}', 1000, 1, '{title}', {a}, {year}, 200000, 1, 1, {depth}, 44100)")
        out.append(f"INSERT INTO track_artist (track_id, artist_id, role, position) VALUES ({t}, {a}, 'main', 0)")
        out.append(f"INSERT INTO track_genre (track_id, genre_id) VALUES ({t}, {1 if a <= 4 else 2})")
        out.append(f"INSERT INTO track_analysis (track_id, bpm, energy, analyzed_at) VALUES ({t}, 120, {energy[a]}, 1)")
    pid = 0
    for (t, a, title, depth) in rows:
        for p in range((t * 7) % 5):
            pid += 1
            played = now - (t % 40) * DAY_MS - p * 3600000 - t * 1000
            out.append(f"INSERT INTO play_event (id, track_id, played_at, listened_ms) VALUES ({pid}, {t}, {played},"
                       f" {30000 + 1000 * ((t * 13) % 17)})")
    # Listening sessions of artists 1 to 3 together, before the 90-day window.
    for s in range(5):
        for a in (1, 2, 3):
            pid += 1
            out.append(f"INSERT INTO play_event (id, track_id, played_at, listened_ms) VALUES ({pid}, {(a - 1) * 8 + 1},"
                       f" {now - (100 + s) * DAY_MS + a * 60000}, 1000)")
    return out


def query(db, sql, *args):
    return db.execute(sql, args).fetchall()


def plays(db):
    return dict(query(db, "SELECT track_id, COUNT(*) FROM play_event WHERE track_id IS NOT NULL GROUP BY track_id"))


def daily(db, now):
    since = now - 7776000000
    ms = {}
    for t, played, listened in query(db, "SELECT track_id, played_at, listened_ms FROM play_event"):
        if played >= since:
            ms[t] = ms.get(t, 0) + listened
    tracks = {r[0]: r for r in query(db, "SELECT t.id, ta.artist_id, an.bpm, an.energy FROM track t JOIN track_artist ta"
                                         " ON ta.track_id = t.id AND ta.position = 0 LEFT JOIN track_analysis an ON"
                                         " an.track_id = t.id WHERE t.is_available = 1")}
    per = {}
    for t, m in ms.items():
        if t not in tracks:
            continue
        _, a, bpm, en = tracks[t]
        e = per.setdefault(a, [0, [], []])
        e[0] += m
        if bpm is not None: e[1].append(bpm)
        if en is not None: e[2].append(en)
    artists = sorted([a for a in per if per[a][0] > 0], key=lambda a: (-per[a][0], a))[:60]
    if len(artists) < 6:
        return {}
    buckets = {1: [], 2: [], 3: []}
    for a in artists:
        en = per[a][2]
        bp = per[a][1]
        if en:
            v = sum(en) / len(en)
            s = 3 if v >= 0.65 else (1 if v < 0.4 else 2)
        elif bp:
            v = sum(bp) / len(bp)
            s = 3 if v >= 130 else (1 if v < 95 else 2)
        else:
            s = 2
        buckets[s].append(a)
    pc = plays(db)
    out = {}
    for slot in (1, 2, 3):
        mix = buckets[slot][:12]
        if not mix:
            continue
        cands = []
        for a in mix:
            own = sorted([t for t in tracks if tracks[t][1] == a], key=lambda t: (-pc.get(t, 0), t))[:50]
            cands += [(t, a) for t in own]
        cands.sort(key=lambda c: (-pc.get(c[0], 0), c[0]))
        x = slot ^ 0xDA171A1ADEADBEEF
        for c in range(len(cands), 1, -1):
            x = xs(x)
            j = x % c
            cands[c - 1], cands[j] = cands[j], cands[c - 1]
        distinct = max(1, len({a for _, a in cands}))
        cap = max(3, -(-50 // distinct))
        taken, count = [], {}
        for t, a in cands:
            if len(taken) >= 50: break
            if count.get(a, 0) >= cap: continue
            count[a] = count.get(a, 0) + 1
            taken.append(t)
        out[slot] = taken
    return out


def canon(title):
    return " ".join(title.lower().split())


def pick_artist(rows, seed, own):
    return pick(rows, seed, lambda a: 15 if a == own else 4)


def pick(rows, seed, cap):
    groups, order = {}, []
    for r in rows:
        t, a, p, title, depth, rate = r
        key = (a, canon(title)) if a is not None and canon(title) else ("#", t)
        if key not in groups:
            groups[key] = list(r)
            order.append(key)
            continue
        g = groups[key]
        total = g[2] + p
        rank = lambda v: -1 if v is None else v
        if (rank(depth), rank(rate), -t) > (rank(g[4]), rank(g[5]), -g[0]):
            groups[key] = list(r)
        groups[key][2] = total
    collapsed = [groups[k] for k in order]
    x = seed if seed else GOLD
    scored = []
    for r in collapsed:
        x = xs(x)
        scored.append((math.log(1 + max(r[2], 0)) + (x >> 11) * 2.0 ** -53, r))
    scored.sort(key=lambda s: (-s[0], s[1][0]))
    taken, count = [], {}
    for _, r in scored:
        if len(taken) >= 50: break
        limit = cap(r[1]) if callable(cap) else cap
        if count.get(r[1], 0) >= limit: continue
        count[r[1]] = count.get(r[1], 0) + 1
        taken.append(r[0])
    for i in range(len(taken), 1, -1):
        x = xs(x)
        j = x % i
        taken[i - 1], taken[j] = taken[j], taken[i - 1]
    return taken, len(collapsed)


def theme_seed(salt, key, now):
    day = max(now // DAY_MS, 0)
    return (salt ^ ((key * GOLD) & M) ^ ((day * DAYK) & M)) & M


def themed(db, now):
    pc = plays(db)
    rows = query(db, "SELECT id, primary_artist, title, bit_depth, sample_rate, year FROM track WHERE is_available = 1"
                     " ORDER BY id")
    genre_of = {}
    for t, g in query(db, "SELECT track_id, genre_id FROM track_genre"):
        genre_of.setdefault(t, set()).add(g)
    out = {}
    for g in (1, 2):
        rs = [(r[0], r[1], pc.get(r[0], 0), r[2], r[3], r[4]) for r in rows if g in genre_of.get(r[0], ())]
        taken, n = pick(rs, theme_seed(0x6E4E5E00, g, now), 3)
        if n >= 25: out[f"genre {g}"] = taken
    for d in (1990, 2000):
        rs = [(r[0], r[1], pc.get(r[0], 0), r[2], r[3], r[4]) for r in rows if r[5] is not None and d <= r[5] <= d + 9]
        taken, n = pick(rs, theme_seed(0xDEC4DE00, d, now), 3)
        if n >= 25: out[f"decade {d}"] = taken
    top = {}
    since = now - 7776000000
    avail = {r[0]: r[1] for r in rows}
    events = query(db, "SELECT id, track_id, played_at, listened_ms FROM play_event WHERE track_id IS NOT NULL")
    for _, t, played, listened in events:
        if played >= since and avail.get(t) is not None:
            top[avail[t]] = top.get(avail[t], 0) + listened
    for a in sorted(top, key=lambda a: (-top[a], a))[:9]:
        if len([k for k in out if k.startswith("artist")]) >= 3:
            break
        co = {}
        for pa, ta, played_a, _ in events:
            if avail.get(ta) != a or played_a < now - 31536000000:
                continue
            for pb, tb, played_b, _ in events:
                b = avail.get(tb)
                if b is not None and b != a and abs(played_b - played_a) <= 1800000:
                    co.setdefault(b, set()).add(pb)
        ranked = sorted(co, key=lambda b: (-len(co[b]), b))[:16]
        related = []
        if ranked:
            threshold = max(3, math.ceil(0.25 * len(co[ranked[0]])))
            related = [b for b in ranked if len(co[b]) >= threshold][:8]
        mix = [a] + related
        rs = [(r[0], r[1], pc.get(r[0], 0), r[2], r[3], r[4]) for r in rows if r[1] in mix]
        taken, _ = pick_artist(rs, theme_seed(0xA2715700, a, now), a)
        others = {avail[t] for t in taken} - {a}
        if len(taken) >= 15 and len(others) >= 2:
            out[f"artist {a}"] = taken
    return out


if __name__ == "__main__":
    if sys.argv[1] == "seed":
        print("\n".join(seed_sql(int(sys.argv[2]), int(sys.argv[3]))))
    else:
        db = sqlite3.connect(f"file:{sys.argv[2]}?mode=ro", uri=True)
        now = int(sys.argv[3])
        for slot, ids in daily(db, now).items():
            print(f"daily {slot}:" + ",".join(map(str, ids)))
        for key, ids in themed(db, now).items():
            print(f"{key}:" + ",".join(map(str, ids)))
)PY";

// Milliseconds since 1970, eight hours into UTC day 20833. The themed draws take their seed from
// the day number, so runs at this fixed time repeat exactly.
constexpr std::int64_t kMixNow = 1'800'000'000'000;
// Advancing by this raises the day number by one and shifts the listening windows by the same
// amount.
constexpr std::int64_t kMixDayMs = 86'400'000;

// Gives the command's standard output. The exit status is not looked at: a command that fails
// shows up as missing or short output, which the comparisons in the tests then catch.
std::string mix_output_of(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

// Blank lines are dropped, so empty output gives no lines at all and not one empty entry.
std::vector<std::string> mix_lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The tests find the themed playlists by the names these templates produce, such as "Rock Mix" and
// "1990s". No release radar text is given, so that playlist gets its default description.
constexpr std::string_view kMixLabels =
    R"({"labels":{"genre_name":"{name} Mix","genre_description":"All {name}","decade_name":"{decade}s",)"
    R"("decade_description":"Back to {decade}","artist_name":"{name} Radio","artist_description":"With {name}"}})";

// Every test runs at a fixed time with the Python reference written to a scratch folder. The
// script first supplies the SQL for the listening history and later reads the same database to
// compute the track lists that the commands should have stored.
class MixCommandsTest : public PlaylistFixture {
protected:
    void SetUp() override {
        PlaylistFixture::SetUp();
        commands::register_mix_commands(h.table);
        commands::register_on_repeat_commands(h.table);
        commands::register_release_radar_playlist_commands(h.table);
        commands::register_smart_playlist_regeneration_commands(h.table);
        oracle_file = scratch.path() / "oracle.py";
        // The unnamed stream closes at the end of the statement, so the script is complete on disk
        // before Python is started.
        std::ofstream(oracle_file) << kOracle;
        clock_.emplace(kMixNow);
    }
    void TearDown() override {
        // The test clock is given up before the fixture is taken down, the reverse of the order in
        // SetUp.
        clock_.reset();
        PlaylistFixture::TearDown();
    }

    // Path of the active profile's database, for the reference to open by itself; empty when no
    // profile is active.
    std::string db_file() {
        auto active = state->active_profile();
        return active ? db::database_path(*active->first).string() : std::string();
    }
    // Python prints one statement per line, so splitting at line breaks is enough. It seeds eight
    // artists with eight songs each, ids counted through, so artist a holds (a - 1) * 8 + 1 to a *
    // 8. Track 65 is a second copy of track 1. Artists 1 to 4 are Rock from the 1990s, 5 to 8 Jazz
    // from the 2000s.
    void seed_history() {
        for (const auto& statement :
             mix_lines_of(mix_output_of("python3 '" + oracle_file.string() + "' seed " + std::to_string(library) + " " +
                                    std::to_string(clock_->now()))))
            exec(statement);
    }
    // "daily 1", "genre 2", "decade 1990", ... to the comma-joined track ids.
    std::map<std::string, std::string> expected_mixes() {
        // The reference reads the database and the clock as they are at the call, so call this
        // after changing tracks or time and before the next change. A line such as "genre 1:5,9"
        // is split at its first colon.
        std::map<std::string, std::string> mixes;
        for (const auto& line : mix_lines_of(mix_output_of("python3 '" + oracle_file.string() + "' expect '" + db_file() +
                                                       "' " + std::to_string(clock_->now())))) {
            const auto colon = line.find(':');
            mixes[line.substr(0, colon)] = line.substr(colon + 1);
        }
        return mixes;
    }
    // The inner query sorts by position before group_concat joins the ids, because the result is
    // compared as an ordered list.
    std::string tracks_of(std::int64_t playlist) {
        const auto rows = sqlite_rows(
            "SELECT group_concat(track_id) FROM (SELECT track_id FROM playlist_track WHERE playlist_id = " +
            std::to_string(playlist) + " ORDER BY position)");
        return rows.empty() ? "" : rows[0];
    }
    // The columns are an SQL expression, which lets a test join several with bars. An empty result
    // means that the playlist is gone, which some tests check for.
    std::string row_of(std::int64_t playlist, const std::string& columns) {
        const auto rows = sqlite_rows("SELECT " + columns + " FROM playlist WHERE id = " + std::to_string(playlist));
        return rows.empty() ? "" : rows[0];
    }
    // One string per smart playlist with id, position, name and rules, so that a rerun can be
    // compared as a whole.
    std::vector<std::string> smart_rows() {
        return sqlite_rows("SELECT id || '|' || position || '|' || name || '|' || smart_rules FROM playlist"
                           " WHERE is_smart = 1 ORDER BY position");
    }
    wire::Value regenerate_all() { return ok("regenerate_all_smart_playlists", std::string(kMixLabels)); }

    TempDir scratch;
    std::filesystem::path oracle_file;
    // Optional because the time is fixed only in SetUp and released in TearDown, not for the whole
    // life of the fixture object.
    std::optional<clock::ScopedTestClock> clock_;
};

TEST_F(MixCommandsTest, MixesHoldTheReferenceTracksInOrderAndKeepTheirIdsOnRerun) {
    seed_history();
    const auto first = regenerate_all();
    ASSERT_TRUE(first.is_object());
    std::vector<std::string> keys;
    for (const auto& item : first.members()) keys.push_back(item.first);
    // The members are compared as a list, so their order in the answer counts as well as their
    // names.
    EXPECT_EQ(keys, (std::vector<std::string>{"daily_mix_ids", "on_repeat_id", "release_radar_id", "artist_mix_ids",
                                              "genre_mix_ids", "decade_mix_ids"}));
    // The history holds no discovered releases, so there is nothing to build a release radar from.
    EXPECT_TRUE(first["release_radar_id"].is_null());
    EXPECT_EQ(first["artist_mix_ids"].size(), 3u);

    const auto expected = expected_mixes();
    // Three daily mixes, two genres, two decades and three artist mixes. Checking the number first
    // keeps a failed Python run from looking like a wrong selection.
    ASSERT_EQ(expected.size(), 10u);
    ASSERT_EQ(first["daily_mix_ids"].size(), 3u);
    // Slots count from 1 and the answer's array from 0. The slot is also the stored position of
    // its mix.
    for (std::size_t slot = 1; slot <= 3; ++slot) {
        const auto id = test::as<std::int64_t>(first["daily_mix_ids"][slot - 1]);
        EXPECT_EQ(tracks_of(id), expected.at("daily " + std::to_string(slot))) << "slot " << slot;
        EXPECT_EQ(row_of(id, "name || '|' || position || '|' || color_id || '|' || icon_id"),
                  "Daily Mix " + std::to_string(slot) + "|" + std::to_string(slot) + "|violet|sparkles");
    }
    // Genres come out by recent listening, decades too; the reference lists them by id.
    std::map<std::string, std::int64_t> themed;
    for (const auto& id : first["genre_mix_ids"].elements())
        themed[row_of(test::as<std::int64_t>(id), "name")] = test::as<std::int64_t>(id);
    for (const auto& id : first["decade_mix_ids"].elements())
        themed[row_of(test::as<std::int64_t>(id), "name")] = test::as<std::int64_t>(id);
    // Keyed by name, so four entries also prove that the four playlists have four different names.
    ASSERT_EQ(themed.size(), 4u);
    // Artists 1 to 3 listened together: each one's mix draws on the other two.
    for (const auto& id : first["artist_mix_ids"].elements()) {
        // The template gives "Artist 2 Radio", and the character at index 7 is the artist's number
        // in the reference's key.
        const auto name = row_of(test::as<std::int64_t>(id), "name");
        EXPECT_EQ(tracks_of(test::as<std::int64_t>(id)), expected.at("artist " + name.substr(7, 1))) << name;
    }
    EXPECT_EQ(tracks_of(themed.at("Rock Mix")), expected.at("genre 1"));
    EXPECT_EQ(tracks_of(themed.at("Jazz Mix")), expected.at("genre 2"));
    EXPECT_EQ(tracks_of(themed.at("1990s")), expected.at("decade 1990"));
    EXPECT_EQ(tracks_of(themed.at("2000s")), expected.at("decade 2000"));
    // The name and the description are both filled with the bare number 1990; the "s" comes from
    // the name template.
    EXPECT_EQ(row_of(themed.at("1990s"), "description || '|' || smart_rules"),
              R"(Back to 1990|{"kind":"decade_mix","decade":1990})");
    // Two copies of one recording: only the 24-bit copy (track 65) may stand for it.
    EXPECT_EQ(("," + tracks_of(themed.at("Rock Mix")) + ",").find(",1,"), std::string::npos);

    // Taken before the rerun, so that a playlist deleted and created again would show through its
    // new id.
    const auto before = smart_rows();
    const auto second = regenerate_all();
    EXPECT_EQ(second, first);
    EXPECT_EQ(smart_rows(), before);
    EXPECT_EQ(tracks_of(themed.at("Jazz Mix")), expected.at("genre 2"));

    // The next day draws the themed mixes again: same rows, the reference's new order.
    clock_->advance(kMixDayMs);
    const auto third = regenerate_all();
    EXPECT_EQ(third["genre_mix_ids"], first["genre_mix_ids"]);
    // Asked again after the clock moved, since the reference derives its seed from the current
    // day.
    const auto next_day = expected_mixes();
    // Makes sure that the two days really differ; otherwise a mix left over from yesterday would
    // pass the next check.
    EXPECT_NE(next_day.at("genre 1"), expected.at("genre 1"));
    EXPECT_EQ(tracks_of(themed.at("Rock Mix")), next_day.at("genre 1"));
    EXPECT_EQ(tracks_of(themed.at("2000s")), next_day.at("decade 2000"));
}


// Mixes that no longer qualify are handled in two ways: a themed one is deleted, a daily one stays
// as last written.
TEST_F(MixCommandsTest, StaleMixesGoAndThinHistoryLeavesDailyMixesAsTheyWere) {
    seed_history();
    const auto first = regenerate_all();
    ASSERT_EQ(first["genre_mix_ids"].size(), 2u);
    // Artists 5 to 8 leave the library: Jazz and the 2000s no longer qualify, and
    // four listened artists are too few to rebuild the daily mixes.
    exec("UPDATE track SET is_available = 0 WHERE primary_artist > 4");
    const auto second = regenerate_all();
    // The answer lists the mixes written in this run, so the daily ones are missing here although
    // their playlists still exist.
    EXPECT_EQ(second["daily_mix_ids"], wire::Value::array());
    EXPECT_EQ(second["genre_mix_ids"].size(), 1u);
    EXPECT_EQ(second["decade_mix_ids"].size(), 1u);
    const auto rows = sqlite_rows("SELECT name FROM playlist WHERE is_smart = 1 ORDER BY position");
    for (const auto& gone : {"Jazz Mix", "2000s"}) EXPECT_EQ(std::count(rows.begin(), rows.end(), gone), 0) << gone;
    // A count of exactly one also rules out that the rerun stored a second copy next to the old
    // one.
    for (const auto& kept : {"Daily Mix 1", "Daily Mix 2", "Daily Mix 3", "Rock Mix", "1990s"})
        EXPECT_EQ(std::count(rows.begin(), rows.end(), kept), 1) << kept;
}

TEST_F(MixCommandsTest, OnRepeatNeedsEightRecentTracksAndIsDeletedBelow) {
    std::vector<std::int64_t> tracks;
    // Nine tracks for a threshold of eight, so that one can be made unavailable and the list still
    // qualifies.
    for (int i = 0; i < 9; ++i) tracks.push_back(seed_track(std::nullopt, "Recent " + std::to_string(i)));
    // Eight counted tracks: one played exactly 30 days ago, one unavailable, one older.
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t p = 0; p <= i; ++p)
            exec("INSERT INTO play_event (track_id, played_at, listened_ms) VALUES (?, ?, 1000)", tracks[i],
                 kMixNow - 1000 * static_cast<std::int64_t>(p + 1));
    // 2,592,000,000 ms is 30 days to the millisecond: the old edge of the window is included.
    exec("INSERT INTO play_event (track_id, played_at, listened_ms) VALUES (?, ?, 1000)", tracks[8],
         kMixNow - 2'592'000'000);
    // One millisecond older than the window, and on the track that is made unavailable next.
    exec("INSERT INTO play_event (track_id, played_at, listened_ms) VALUES (?, ?, 1000)", tracks[0],
         kMixNow - 2'592'000'001);
    // Tracks 1 to 7 and track 8 remain, exactly the eight that are needed.
    exec("UPDATE track SET is_available = 0 WHERE id = ?", tracks[0]);

    const auto id = ok("regenerate_on_repeat");
    ASSERT_TRUE(id.is_number());
    // Most played first; the unavailable track's plays never count.
    std::string expected;
    // Track i was played i + 1 times, so the order runs from track 7 with eight plays down to
    // track 1 with two. Track 8, with its single play, comes last, and the loop stops before the
    // unavailable track 0.
    for (std::size_t i = 7; i >= 1; --i) expected += std::to_string(tracks[i]) + ",";
    EXPECT_EQ(tracks_of(test::as<std::int64_t>(id)), expected + std::to_string(tracks[8]));
    EXPECT_EQ(row_of(test::as<std::int64_t>(id), "name || '|' || description || '|' || position || '|' || smart_rules"),
              R"(On Repeat|Tes morceaux les plus écoutés ces 30 derniers jours|0|{"kind":"on_repeat"})");
    // The stored hash is the cover's file name. The picture is measured with an outside tool, so
    // the check does not lean on the code that drew it.
    const auto hash = row_of(test::as<std::int64_t>(id), "cover_hash");
    EXPECT_EQ(mix_output_of("identify -format '%m %w %h' '" + (metadata_artwork / (hash + ".jpg")).string() + "'"),
              "JPEG 640 640");
    // A second run fills the same playlist again and gives back its id.
    EXPECT_EQ(ok("regenerate_on_repeat"), id);

    // A day later the exactly-30-days play falls out of the window: seven tracks remain.
    clock_->advance(kMixDayMs);
    // Too few tracks answer null, and the playlist of the earlier run is deleted instead of being
    // left out of date.
    EXPECT_TRUE(ok("regenerate_on_repeat").is_null());
    EXPECT_TRUE(sqlite_rows("SELECT id FROM playlist").empty());
    // The entries must go together with their playlist.
    EXPECT_TRUE(sqlite_rows("SELECT 1 FROM playlist_track").empty());
}

TEST_F(MixCommandsTest, LabelsWithoutArtistNameAreRefusedBeforeAnyWrite) {
    seed_history();
    auto labels = test::parse_json(kMixLabels);
    // Removes the one member from the parsed labels, so that the missing name is the only reason
    // left for the refusal.
    std::erase_if(labels.if_object()->find("labels")->if_object()->entries,
                  [](const auto& member) { return member.first == "artist_name"; });
    const auto answer = h.call("regenerate_all_smart_playlists", labels.dump());
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.json.find("artist_name"), std::string::npos) << answer.json;
    // The labels are checked before the first mix is stored, so a refusal leaves no daily mixes
    // behind either.
    EXPECT_TRUE(smart_rows().empty());

    // Without the optional release radar text, and in the array form, the labels read.
    auto as_array = wire::Value::array({"{name} Mix", "d", "{decade}s", "d", "{name} Radio", "d"});
    // The array carries the six texts by place: name and description for genre, decade and artist
    // in turn.
    EXPECT_TRUE(h.call("regenerate_all_smart_playlists", wire::Value::object({{"labels", as_array}}).dump()).ok);
}

TEST_F(MixCommandsTest, CoversAreJpegsOf640Pixels) {
    seed_history();
    std::filesystem::create_directories(artwork);
    // The source is 300 by 200, neither square nor 640 wide, so the cover size checked below
    // cannot come from a plain copy.
    ASSERT_EQ(std::system(("convert -size 300x200 xc:red '" + (artwork / "redcover.jpg").string() + "'").c_str()), 0);
    const auto art = seed_artwork("redcover");
    // All tracks share the red artwork, so a blue cover can come only from an artist picture.
    exec("UPDATE track SET artwork_id = ?", art);
    // Artist 1 leads the calm bucket and has a picture: Daily Mix 1 is made from it
    // alone, the other mixes from the red album artwork.
    std::filesystem::create_directories(metadata_artwork);
    ASSERT_EQ(std::system(("convert -size 200x200 xc:blue '" + (metadata_artwork / "bluepic.jpg").string() + "'").c_str()), 0);
    // The picture is stored in the app database and the artist in the profile's. The shared
    // deezer_id, set on the artist below, links the two.
    ASSERT_TRUE(state->app_pool().with_connection([](db::SqliteConnection& c) {
        return c.execute("INSERT INTO metadata_artist (deezer_id, name, picture_hash, fetched_at, expires_at)"
                         " VALUES (77, 'Artist 1', 'bluepic', 0, 0)");
    }));
    exec("UPDATE artist SET deezer_id = 77 WHERE id = 1");
    const auto result = regenerate_all();
    // Looks at one pixel in the middle of the width near the top edge and prints 1 if it is more
    // blue than red. If the tool fails, the output is empty and equals neither answer.
    const auto blue_at_top = [&](std::int64_t id) {
        const auto file = (metadata_artwork / (row_of(id, "cover_hash") + ".jpg")).string();
        return mix_output_of("convert '" + file + "' -format '%[fx:p{320,100}.b > p{320,100}.r ? 1 : 0]' info:");
    };
    EXPECT_EQ(blue_at_top(test::as<std::int64_t>(result["daily_mix_ids"][0])), "1");
    EXPECT_EQ(blue_at_top(test::as<std::int64_t>(result["daily_mix_ids"][1])), "0");
    std::vector<std::int64_t> ids;
    for (const auto* key : {"daily_mix_ids", "genre_mix_ids", "decade_mix_ids", "artist_mix_ids"})
        for (const auto& id : result[key].elements()) ids.push_back(test::as<std::int64_t>(id));
    ids.push_back(test::as<std::int64_t>(result["on_repeat_id"]));
    // A full run gives ten mixes and On Repeat. The lower bound keeps the loop from passing on an
    // almost empty list.
    ASSERT_GE(ids.size(), 8u);
    for (const auto id : ids) {
        // IFNULL turns a missing cover into an empty string, so the next line can report it with
        // the playlist's id.
        const auto hash = row_of(id, "IFNULL(cover_hash, '')");
        ASSERT_FALSE(hash.empty()) << id;
        EXPECT_EQ(mix_output_of("identify -format '%m %w %h' '" + (metadata_artwork / (hash + ".jpg")).string() + "'"),
                  "JPEG 640 640");
    }
}

// Calls the writer directly. It recognises its playlist by the marker of the slot, so a new name
// on the second write must still reach the same row.
TEST_F(MixCommandsTest, WriterFindsItsPlaylistByMarkerAndReplacesTracks) {
    auto active = state->active_profile();
    ASSERT_TRUE(active);
    db::Pool& pool = *active->first;
    const auto a = seed_track(std::nullopt, "A");
    const auto b = seed_track(std::nullopt, "B");
    // Everything but the marker and the slot's rules can vary between calls. A failed write is
    // reported here and returns 0.
    const auto write = [&](std::uint8_t slot, std::string name, std::optional<std::string> cover,
                           std::vector<std::int64_t> tracks) {
        auto id = mixes::write_generated_playlist(
            pool, {std::move(name), "d", mixes::daily_mix_marker(slot), std::move(cover),
                   R"({"kind":"daily_mix","slot":)" + std::to_string(slot) + R"(,"album_mode":false})", slot,
                   std::move(tracks)});
        EXPECT_TRUE(id);
        return id.value_or(0);
    };
    // "A" stands at 0 and again at 2. An entry is unique per track, so two rows remain, at
    // positions 1 and 2.
    const auto one = write(1, "First", "abc", {a, b, a});
    const auto two = write(2, "Second", std::nullopt, {b});
    // A track given twice keeps its later place; the earlier one stays a gap.
    EXPECT_EQ(entries(one), (std::vector<std::string>{"B@1", "A@2"}));
    // A colour and a creation time that the writer would not choose itself, to see whether they
    // outlive the next write.
    exec("UPDATE playlist SET color_id = 'teal', created_at = 5 WHERE id = ?", one);

    clock_->advance(1000);
    EXPECT_EQ(write(1, "Renamed", std::nullopt, {b}), one);
    // The rewrite takes over the name, the time of the update and the cover, where no cover clears
    // the old one. The colour and the creation time stay.
    EXPECT_EQ(row_of(one, "name || '|' || color_id || '|' || icon_id || '|' || created_at || '|' || updated_at || '|' ||"
                          " IFNULL(cover_hash, 'NULL') || '|' || is_smart"),
              "Renamed|teal|sparkles|5|" + std::to_string(kMixNow + 1000) + "|NULL|1");
    EXPECT_EQ(entries(one), (std::vector<std::string>{"B@0"}));
    // The other slot's entries are untouched by the rewrite of the first.
    EXPECT_EQ(entries(two), (std::vector<std::string>{"B@0"}));

    // Deleting goes by the slot too: of the two playlists the second one remains.
    ASSERT_TRUE(mixes::delete_daily_mix_slot(pool, 1));
    EXPECT_EQ(sqlite_rows("SELECT id FROM playlist"), (std::vector<std::string>{std::to_string(two)}));
}

TEST_F(MixCommandsTest, CoverArtworksRepeatAnAlbumPictureAndSkipMissingFiles) {
    auto active = state->active_profile();
    ASSERT_TRUE(active);
    const auto target = state->paths().profile_artwork_target(profile_id);
    std::filesystem::create_directories(artwork);
    // The content is no picture, so the function can only be checking that the file exists;
    // nothing is decoded at this stage.
    std::ofstream(artwork / "cafe.png") << "x";
    const auto album = insert("INSERT INTO album (title, canonical_title, artwork_id) VALUES ('Al', 'al', ?)",
                              seed_artwork("cafe", "png"));
    // Three tracks of one album around a single one that has neither album nor artwork.
    const std::vector<std::int64_t> tracks{seed_track(album, "1"), seed_track(std::nullopt, "bare"),
                                           seed_track(album, "2"), seed_track(album, "3")};
    const auto file = (artwork / "cafe.png").string();
    const auto paths = mixes::cover_artworks(*active->first, tracks, target, 3);
    // The bare track gives no path and does not use up one of the three places. The album's
    // picture is repeated for each of its tracks instead of being listed once.
    ASSERT_EQ(paths.size(), 3u);
    for (const auto& path : paths) EXPECT_EQ(path.string(), file);
    // The candidates are read by these column names.
    EXPECT_EQ(wire::to_json(mixes::CoverArtworkRow{7, "cafe", "png"}), R"({"track_id":7,"hash":"cafe","format":"png"})");
    // A picture whose format is not text fails the rows by name: no cover pictures.
    exec("UPDATE artwork SET format = X'706E67' WHERE hash = 'cafe'");
    EXPECT_TRUE(mixes::cover_artworks(*active->first, tracks, target, 3).empty());
    // Setting the format back and getting three paths again shows that the type alone had emptied
    // the list.
    exec("UPDATE artwork SET format = 'png' WHERE hash = 'cafe'");
    ASSERT_EQ(mixes::cover_artworks(*active->first, tracks, target, 3).size(), 3u);

    // The rows still name the picture, so the empty result below comes from the missing file.
    std::filesystem::remove(file);
    EXPECT_TRUE(mixes::cover_artworks(*active->first, tracks, target, 3).empty());
}

TEST_F(MixCommandsTest, AlbumModeTakesWholeFittingAlbumsElseFallsBackToTracks) {
    seed_history();
    exec("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES"
         " ('playback.generator_album_mode', 'true', 'bool', 0)");
    // No track belongs to an album yet: every slot falls back to the track draw.
    const auto fallback = ok("regenerate_daily_mixes");
    ASSERT_EQ(fallback.size(), 3u);
    const auto expected = expected_mixes();
    EXPECT_EQ(tracks_of(test::as<std::int64_t>(fallback[0])), expected.at("daily 1"));
    // The rules record how the mix was really drawn: false here, although the setting asks for
    // albums.
    EXPECT_EQ(row_of(test::as<std::int64_t>(fallback[0]), "smart_rules"), R"({"kind":"daily_mix","slot":1,"album_mode":false})");

    // One album per artist, numbered backwards so play order is not id order. Half of
    // artist 3's tracks turn calm: enough to move the artist into the calm bucket, too
    // few (under 60 %) for its album to fit it.
    for (int a = 1; a <= 8; ++a) {
        const auto album = insert("INSERT INTO album (title, canonical_title) VALUES (?, ?)", "Album " + std::to_string(a),
                                  "album " + std::to_string(a));
        // Track 65 gets number 35, track 8 gets 92 and track 1 gets 99, so playing artist 1's
        // album in order means 65, 8, 7 and so on down to 1.
        exec("UPDATE track SET album_id = ?, track_number = 100 - id WHERE primary_artist = ?", album, a);
    }
    // Four of artist 3's eight tracks drop from 0.5 to 0.1. Over all eight the mean falls to 0.3,
    // below the calm limit of 0.4, but only 50 % of the album is calm.
    exec("UPDATE track_analysis SET energy = 0.1 WHERE track_id IN (17, 18, 19, 20)");
    const auto albums = ok("regenerate_daily_mixes");
    // Switching from tracks to albums rewrites the same playlists, so the ids do not change.
    EXPECT_EQ(albums, fallback);
    const auto calm = test::as<std::int64_t>(albums[0]);
    EXPECT_EQ(row_of(calm, "smart_rules"), R"({"kind":"daily_mix","slot":1,"album_mode":true})");
    // Whole albums, each in play order, and within the budget of 50 tracks.
    const auto runs = sqlite_rows(
        "SELECT t.album_id || ':' || group_concat(t.id) FROM (SELECT pt.position, t.album_id, t.id FROM playlist_track pt"
        " JOIN track t ON t.id = pt.track_id WHERE pt.playlist_id = " + std::to_string(calm) +
        " ORDER BY pt.position) t GROUP BY t.album_id ORDER BY MIN(t.position)");
    std::vector<std::string> sorted_runs = runs;
    std::sort(sorted_runs.begin(), sorted_runs.end());
    // Nine and eight tracks, 17 in all, and no run for artist 3's album 3. The runs are sorted
    // because the order in which the albums were drawn is not part of this check, while the order
    // inside each run is.
    EXPECT_EQ(sorted_runs, (std::vector<std::string>{"1:65,8,7,6,5,4,3,2,1", "2:16,15,14,13,12,11,10,9"}));
}
TEST_F(MixCommandsTest, RegeneratingAllRebuildsTheReleaseRadarAndAnswersItsId) {
    seed_history();
    // A single of artist 1 out ten days ago, owned as the track of that title; one of
    // artist 2 that the library does not hold.
    const std::string released = "date(" + std::to_string(clock_->now() / 1000) + ", 'unixepoch', '-10 days')";
    // The date is an SQL expression based on the test clock, in seconds, so the release is ten
    // days old at the fixed time whatever the real date.
    exec("INSERT INTO release_radar_release (id, artist_id, title, artist_credit, first_release_date, primary_type,"
         " discovered_at) VALUES ('rg-1', 1, 'Song 1-3 - Single', 'Artist 1', " + released + ", 'Single', 1),"
         " ('rg-2', 2, 'Elsewhere', 'Artist 2', " + released + ", 'Album', 1)");
    const auto first = regenerate_all();
    ASSERT_TRUE(first["release_radar_id"].is_integer()) << first.dump();
    const auto id = test::as<std::int64_t>(first["release_radar_id"]);
    // "Song 1-3" is the fourth track of artist 1 and so has id 4. The title matches although the
    // release carries " - Single" at its end.
    EXPECT_EQ(tracks_of(id), "4");
    // No label for this playlist was sent, so name and description are the defaults. Position 4
    // puts it behind the three daily mixes.
    EXPECT_EQ(row_of(id, "name || '|' || description || '|' || position || '|' || smart_rules"),
              R"(Release Radar|New releases from your artists, from your library|4|{"kind":"release_radar"})");
    EXPECT_EQ(regenerate_all()["release_radar_id"], first["release_radar_id"]);

    exec("DELETE FROM release_radar_release WHERE id = 'rg-1'");
    // The release that is left is not in the library. With no track to show, the answer is null
    // and the playlist is deleted.
    EXPECT_TRUE(regenerate_all()["release_radar_id"].is_null());
    EXPECT_TRUE(row_of(id, "id").empty());
}

TEST_F(MixCommandsTest, ReleaseRadarCommandAnswersAndAnnouncesTheIdOrNull) {
    seed_history();
    const std::string released = "date(" + std::to_string(clock_->now() / 1000) + ", 'unixepoch', '-3 days')";
    // The type is in small letters here and capitalised in the test above; both must be accepted.
    exec("INSERT INTO release_radar_release (id, artist_id, title, artist_credit, first_release_date, primary_type,"
         " discovered_at) VALUES ('rg-5', 5, 'Song 5-0', 'Artist 5', " + released + ", 'single', 1)");
    // Throws away the events collected so far, so that the next look shows what this command
    // announced.
    h.take_events();
    const auto id = ok("release_radar_refresh_playlist", R"({"playlistDescription":"Neu von deinen Künstlern"})");
    ASSERT_TRUE(id.is_integer()) << id.dump();
    // "Song 5-0" is the first track of artist 5: 4 * 8 + 1 = 33.
    EXPECT_EQ(tracks_of(test::as<std::int64_t>(id)), "33");
    EXPECT_EQ(row_of(test::as<std::int64_t>(id), "description"), "Neu von deinen Künstlern");
    // Taking the events also empties the collection, so each call reports what happened since the
    // last one.
    auto changed = [&] {
        std::vector<std::string> payloads;
        for (const auto& e : h.take_events())
            if (e.name == "playlist:changed") payloads.push_back(e.payload_json);
        return payloads;
    };
    EXPECT_EQ(changed(), (std::vector<std::string>{std::to_string(test::as<std::int64_t>(id))}));

    // Track 33 was the only match, so nothing is left for the list.
    exec("UPDATE track SET is_available = 0 WHERE id = 33");
    EXPECT_TRUE(ok("release_radar_refresh_playlist", R"({"playlistDescription":"x"})").is_null());
    // Listeners are told about the removal too, with null in place of an id.
    EXPECT_EQ(changed(), (std::vector<std::string>{"null"}));
    // The description is required by this command, while the run over all playlists can do without
    // it.
    EXPECT_FALSE(h.call("release_radar_refresh_playlist", "{}").ok);
}


TEST_F(MixCommandsTest, AFailingStepEndsTheRunAndKeepsWhatEarlierStepsWrote) {
    seed_history();
    const auto first = regenerate_all();
    ASSERT_EQ(first["decade_mix_ids"].size(), 2u);
    // The next day's decade mixes cannot be stored; everything before them is.
    exec("CREATE TRIGGER refuse_decades BEFORE UPDATE ON playlist WHEN new.smart_rules LIKE '%decade_mix%'"
         " BEGIN SELECT RAISE(ABORT, 'decades refused'); END");
    // Artist 8's eight tracks go, leaving the 2000s with 24, one short of the 25 that the
    // reference asks of a theme.
    exec("UPDATE track SET is_available = 0 WHERE primary_artist = 8");
    clock_->advance(kMixDayMs);
    // The decade rows exist from the first run, so storing them again is an update and sets off
    // the trigger.
    const auto answer = h.call("regenerate_all_smart_playlists", std::string(kMixLabels));
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.json.find("database error: decades refused"), std::string::npos) << answer.json;
    const auto expected = expected_mixes();
    // The genre pass ran before the failure: Rock holds the next day's draw; the 2000s,
    // which no longer qualify, were not cleared away.
    bool genre_redrawn = false;
    for (const auto& id : first["genre_mix_ids"].elements())
        genre_redrawn |= tracks_of(test::as<std::int64_t>(id)) == expected.at("genre 1");
    EXPECT_TRUE(genre_redrawn);
    // Both decade playlists are still there: the failure came before the step that would have
    // deleted the 2000s.
    for (const auto& id : first["decade_mix_ids"].elements()) EXPECT_FALSE(row_of(test::as<std::int64_t>(id), "id").empty());

    // Without an active profile there is no database to write to, and the command must say so
    // instead of answering an empty result.
    state::deactivate_profile(*state);
    const auto inactive = h.call("regenerate_all_smart_playlists", std::string(kMixLabels));
    EXPECT_FALSE(inactive.ok);
    EXPECT_NE(inactive.json.find("no profile is currently active"), std::string::npos) << inactive.json;
}

TEST(MixSelection, EnergyDecidesTheBucketElseTempo) {
    using mixes::Bucket;
    struct Case {
        std::optional<double> energy, tempo;
        Bucket bucket;
    };
    // Energy below 0.4 is calm and from 0.65 high; tempo is split at 95 and 130 in the same
    // manner. A known energy wins even against a contrary tempo, as with 0.39 and 200. An energy
    // that is not a number counts as missing, so the tempo of 140 decides. With neither value the
    // result is the middle.
    const Case cases[] = {
        {0.39, 200.0, Bucket::Calm},          {0.4, 10.0, Bucket::Middle},       {0.65, std::nullopt, Bucket::High},
        {std::nullopt, 94.9, Bucket::Calm},   {std::nullopt, 95.0, Bucket::Middle}, {std::nullopt, 130.0, Bucket::High},
        {std::nullopt, std::nullopt, Bucket::Middle}, {std::nan(""), 140.0, Bucket::High},
    };
    for (const auto& c : cases) EXPECT_EQ(mixes::bucket_of(c.energy, c.tempo), c.bucket);
}

// The cap is 50 divided by the number of artists, rounded up, and at least 3. One artist gives 50,
// so a single artist may fill the whole list.
TEST(MixSelection, ArtistCapFollowsTheNumberOfArtists) {
    std::vector<mixes::TrackCandidate> one_artist, twelve;
    for (std::int64_t i = 0; i < 60; ++i) one_artist.push_back({i, 1});
    EXPECT_EQ(mixes::take_with_artist_cap(one_artist, 1, 50).size(), 50u);
    // Artist 0 gets every twelfth track, ten in all, and artists 1 to 3 share the rest, so each
    // has more than five. Four artists at five tracks make 20. A cap counted from the candidates
    // would be 13 and give 10 + 3 * 13 = 49.
    for (std::int64_t i = 0; i < 120; ++i) twelve.push_back({i, i % 12 == 0 ? 0 : 1 + i % 3});
    // Four artists among the candidates here, but the cap comes from the count given: 12 gives 5.
    EXPECT_EQ(mixes::take_with_artist_cap(twelve, 12, 50).size(), 20u);
}

TEST(MixSelection, DuplicateRecordingsCollapseToTheBestCopy) {
    using Row = mixes::CandidateRow;
    // Tracks 1 to 3 are one recording, as case and outer spaces in the title do not count. Tracks
    // 4 and 5 have no artist, so they cannot be told to be the same and stay apart. Track 6 shares
    // the title but not the artist.
    const std::vector<Row> rows{
        {1, 7, 2, "Song", 16, 44100},   {2, 7, 3, " song ", 24, 44100}, {3, 7, 1, "SONG", std::nullopt, 96000},
        {4, std::nullopt, 1, "Song", 24, 44100}, {5, std::nullopt, 1, "Song", 24, 44100}, {6, 8, 0, "Song", 16, 44100},
    };
    const auto collapsed = mixes::collapse_duplicates(rows);
    std::vector<std::string> got;
    for (const auto& row : collapsed) got.push_back(std::to_string(row.track_id) + ":" + std::to_string(row.plays));
    // Track 2 stands for its group: 24 bits beat 16, and an unknown depth ranks lowest even at
    // 96000 Hz. It carries the plays of all three copies, 2 + 3 + 1 = 6.
    EXPECT_EQ(got, (std::vector<std::string>{"2:6", "4:1", "5:1", "6:0"}));
    // Each occurrence of the placeholder is replaced, and a template without one comes back
    // unchanged.
    EXPECT_EQ(mixes::fill_template("{name} & {name}", "{name}", "Nina"), "Nina & Nina");
    EXPECT_EQ(mixes::fill_template("Fixed", "{name}", "Nina"), "Fixed");
}

}  // namespace
}  // namespace larkspin::test
