/*
 * Checks how track measurements reach the track_analysis table, how the commands give them back as
 * JSON, and when a row is marked to be measured again. Many tests call a command by name through
 * the fixture's h and then read the database with SQL; others call the storage functions directly,
 * two of them on a second pool whose connections report their statements. The run guard and
 * CANCEL_FLAG outlive a single call, so a test that takes either must release it before it ends.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <limits>
#include <thread>

#include "app/analysis/analysis_records.hpp"
#include "app/analysis/background.hpp"
#include "app/analysis/storage.hpp"
#include "app/analysis/track_analysis_rows.hpp"
#include "app/analysis/analysis_fixture.hpp"
#include "app/state/activation.hpp"
#include "core/db/pool.hpp"
#include "core/wire/codec.hpp"
#include "support/network_cache.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using TrackAnalysisCommandsTest = AnalysisFixture;

// The interface's form of a stored analysis: the measures as stored (a value
// that is not finite as null), then the two flags the row's columns give.
TEST(TrackAnalysisRecord, MeasuresThenFlagsFromTheRow) {
    analysis::TrackAnalysisRow row;
    row.track_id = 4;
    row.bpm = 120.0;
    row.musical_key = "F#m";
    // JSON has no form for NaN, so the peak must come out as null, just like the measures left
    // unset here.
    row.peak = std::numeric_limits<double>::quiet_NaN();
    // The version number itself is not given out; having one is what turns bandwidth_measured
    // true.
    row.bandwidth_version = 1;
    row.fake = true;
    row.analyzed_at = 77;
    EXPECT_EQ(wire::to_json(analysis::TrackAnalysis::from_row(row)),
              R"({"track_id":4,"bpm":120.0,"bpm_confidence":null,"energy":null,"musical_key":"F#m",)"
              R"("key_confidence":null,"loudness_lufs":null,"replay_gain_db":null,"peak":null,"cutoff_hz":null,)"
              R"("bandwidth_measured":true,"probable_fake_lossless":true,"analyzed_at":77})");
}

TEST_F(TrackAnalysisCommandsTest, AnalyzeTrackStoresAndAnswersTheRow) {
    const auto a = id_of("a.flac");
    // Reading does not start a measurement: a track without a row answers null.
    EXPECT_EQ(h.call("get_track_analysis", R"({"trackId":)" + std::to_string(a) + "}").json, "null");
    const auto answer = h.call("analyze_track", R"({"trackId":)" + std::to_string(a) + "}");
    ASSERT_TRUE(answer.ok) << answer.json;
    // rfind with position 0 can match only at the start, so this is a prefix test. The comma after
    // the id keeps 1 from matching 12.
    EXPECT_EQ(answer.json.rfind(R"({"track_id":)" + std::to_string(a) + ",", 0), 0u) << answer.json;
    EXPECT_NE(answer.json.find(R"("bandwidth_measured":true)"), std::string::npos) << answer.json;
    EXPECT_EQ(sqlite3("SELECT analysis_version, bandwidth_version FROM track_analysis WHERE track_id = " +
                      std::to_string(a)),
              "4|1\n");
    // Ties the constants to the literal 4|1 above, so raising a version means changing both places
    // here.
    EXPECT_EQ(analysis::kAnalysisVersion, 4);
    EXPECT_EQ(analysis::kBandwidthVersion, 1);
    // The whole text is compared, so the later read must give the stored row unchanged,
    // analyzed_at included.
    EXPECT_EQ(h.call("get_track_analysis", R"({"trackId":)" + std::to_string(a) + "}").json, answer.json);
}

TEST_F(TrackAnalysisCommandsTest, AnalyzeTrackFailuresWriteNothing) {
    // No copy is put in a cache in this test, so the track exists in the library but has no audio
    // to read.
    const auto share = track(lib, std::nullopt, "lsnet://share/song.flac");
    struct Case {
        std::int64_t id;
        std::string error;
    };
    // The two errors differ in form: the uncached share track gives an object with a kind the
    // interface can act on, the unknown id a bare JSON string.
    for (const auto& c : {Case{share, R"({"kind":"network_track_not_cached","message":)"
                                      R"("this track is on a network share and is not cached yet","params":{}})"},
                          Case{9999, R"("track 9999 not found")"}}) {
        const auto answer = h.call("analyze_track", R"({"trackId":)" + std::to_string(c.id) + "}");
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.json, c.error);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis"), 0);
}

TEST_F(TrackAnalysisCommandsTest, AShareTrackIsAnalysedFromItsCachedCopy) {
    ScopedNetworkCache cache(profile_id, pool().database_path(), tmp.path() / "network-audio");
    const std::string uri = "lsnet://aaaa-1/Rock/a.flac";
    // The copy is a real audio file from the fixture, since the command has to decode it to get a
    // row.
    cache.put_copy(uri, music() / "a.flac");
    const auto share = track(lib, std::nullopt, uri);
    const auto answer = h.call("analyze_track", R"({"trackId":)" + std::to_string(share) + "}");
    ASSERT_TRUE(answer.ok) << answer.json;
    // The row belongs to the share track's id, not to the local a.flac that lent its bytes.
    EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis WHERE track_id = ?", share), 1);
}

// The suspicion is worked out when the row is read, from the track's codec, rate and bit depth and
// the stored cutoff. The tracks here are only database rows, and the values are written straight
// into the tables.
TEST_F(TrackAnalysisCommandsTest, SuspectsLosslessFilesWhoseSpectrumStopsEarly) {
    struct Case {
        const char* codec;
        std::int64_t rate;
        std::optional<double> cutoff;
        bool fake;
        std::optional<std::int64_t> bit_depth = std::nullopt;
    };
    // The wall may stand at min(21000, rate / 2 - 1000) itself, not above it.
    const Case cases[] = {{"FLAC", 44100, 16000, true},  {"FLAC", 44100, 21500, false},
                          {"FLAC", 44100, 21000, true},  {"FLAC", 44100, 21001, false},
                          {"FLAC", 44100, std::nullopt, false}, {"MP3", 44100, 16000, false},
                          {"MP3", 44100, 16000, false, 16},
                          {"FLAC", 32000, 15000, true},  {"FLAC", 32000, 15100, false},
                          {"AAC", 44100, 16000, false},  {"AAC", 44100, 16000, true, 16}};
    // At 44100 Hz, 44100 / 2 - 1000 is 21050, so the cap of 21000 decides: 21000 is suspect, 21001
    // is not. At 32000 Hz the limit is 15000, so 15100 passes. Without a cutoff nothing is
    // suspected. A bit depth of 16 makes the AAC row suspect but not the MP3 one.
    for (const auto& c : cases) {
        // The distance from the start of the array is the case's index and gives each track its
        // own path. It needs c to be a reference; a copy would have an unrelated address.
        const auto id = track(lib, std::nullopt, "/x/" + std::to_string(&c - cases) + ".f");
        run("UPDATE track SET codec = ?, sample_rate = ?, bit_depth = ? WHERE id = ?", std::string(c.codec), c.rate,
            c.bit_depth, id);
        // bandwidth_version stays null, so bandwidth_measured is false in each case while the
        // suspicion still follows the cutoff.
        run("INSERT INTO track_analysis (track_id, peak, analyzed_at, cutoff_hz) VALUES (?, 0.5, 7, ?)", id, c.cutoff);
        const auto answer = h.call("get_track_analysis", R"({"trackId":)" + std::to_string(id) + "}");
        EXPECT_NE(answer.json.find(std::string(R"("bandwidth_measured":false,"probable_fake_lossless":)") +
                                   (c.fake ? "true" : "false")),
                  std::string::npos)
            << c.codec << " " << c.rate << " " << answer.json;
    }
}

TEST_F(TrackAnalysisCommandsTest, AutoAnalyzeIsOffWithoutAProfile) {
    // With no setting row written yet, the switch reads as off.
    EXPECT_EQ(h.call("get_auto_analyze").json, "false");
    EXPECT_EQ(h.call("set_auto_analyze", R"({"enable":true})").json, "null");
    EXPECT_EQ(h.call("get_auto_analyze").json, "true");
    EXPECT_EQ(value("SELECT value || '|' || value_type FROM profile_setting WHERE key = 'audio.auto_analyze'"),
              "true|bool");
    // A row written by another road keeps its type; only the value changes.
    {
        // The braces end this use of the connection before the next command runs.
        auto conn = pool().acquire();
        ASSERT_TRUE(conn);
        ASSERT_TRUE((*conn)->exec("UPDATE profile_setting SET value_type = 'string' WHERE key = 'audio.auto_analyze'"));
    }
    EXPECT_EQ(h.call("set_auto_analyze", R"({"enable":false})").json, "null");
    // The type is still string: the command updates the value of an existing row and leaves
    // value_type alone.
    EXPECT_EQ(value("SELECT value || '|' || value_type FROM profile_setting WHERE key = 'audio.auto_analyze'"),
              "false|string");
    state::deactivate_profile(*state);
    // With no active profile the read falls back to false, but the write is refused, as there is
    // nowhere to store it.
    EXPECT_EQ(h.call("get_auto_analyze").json, "false");
    EXPECT_FALSE(h.call("set_auto_analyze", R"({"enable":false})").ok);
}

TEST(AnalysisStorageTest, KeyNamesFollowTheirMode) {
    using analysis::KeyMode;
    // The second number counts semitones up from C, and the mode picks the spelling: 1 is Db in
    // major but C#m in minor, and 9 in minor is Am.
    EXPECT_EQ(analysis::key_name({0.5, 1, KeyMode::Major}), "Db");
    EXPECT_EQ(analysis::key_name({0.5, 1, KeyMode::Minor}), "C#m");
    EXPECT_EQ(analysis::key_name({0.5, 9, KeyMode::Minor}), "Am");
    // Without a mode there is no name at all, although 0 would otherwise be C.
    EXPECT_EQ(analysis::key_name({0.5, 0, KeyMode::None}), std::nullopt);
}

// Every marking statement's number of placeholders, seen through SQLite's trace.
int trace_statement(unsigned, void* context, void*, void* sql) {
    // For a statement event SQLite passes the text as it was prepared, before values are bound, so
    // each parameter is still a question mark that can be counted.
    const std::string text(static_cast<const char*>(sql));
    // Other statements on the traced connection are passed over. The context must be a vector of
    // std::size_t, since the cast from void* checks nothing.
    if (text.rfind("UPDATE track_analysis SET bandwidth_version = NULL", 0) == 0)
        static_cast<std::vector<std::size_t>*>(context)->push_back(
            static_cast<std::size_t>(std::count(text.begin(), text.end(), '?')));
    return 0;
}

int trace_setting_write(unsigned, void* context, void*, void* sql) {
    const std::string text(static_cast<const char*>(sql));
    // Keeps the full text, because its test compares the statement word for word. Here the context
    // must be a vector of strings.
    if (text.rfind("INSERT INTO profile_setting", 0) == 0) static_cast<std::vector<std::string>*>(context)->push_back(text);
    return 0;
}

TEST_F(TrackAnalysisCommandsTest, TheAutoAnalyzeSwitchIsOneBoolUpsert) {
    // Declared before the pool, so it is destroyed after it: the trace holds this vector's address
    // for as long as the connections live.
    std::vector<std::string> statements;
    auto traced = db::Pool::open(db::PoolOptions{
        .file = pool().database_path(),
        .after_connect = [&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
            // A trace belongs to one connection, so it is set as the pool opens each one.
            sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_STMT, trace_setting_write, &statements);
            return {};
        }});
    ASSERT_TRUE(traced);
    ASSERT_TRUE(analysis::write_auto_analyze(**traced, true));
    // A list of exactly one entry also proves there is no separate read-then-write. The conflict
    // clause does not name value_type, which is why a row's earlier type survives.
    EXPECT_EQ(statements,
              std::vector<std::string>{"INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES (?, ?, "
                                       "'bool', ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = "
                                       "excluded.updated_at"});
    EXPECT_EQ(value("SELECT value || '|' || value_type FROM profile_setting WHERE key = 'audio.auto_analyze'"),
              "true|bool");
}

TEST_F(TrackAnalysisCommandsTest, LosslessMarkingRunsInStatementsOfFiveHundred) {
    {
        // One connection and one transaction for the 1,201 rows.
        auto conn = pool().acquire();
        ASSERT_TRUE(conn);
        ASSERT_TRUE((*conn)->exec("BEGIN"));
        for (int i = 0; i <= 1200; ++i) {
            // The bound is inclusive: 0 to 1199 are local files, and the last row is a share track
            // that must not be marked.
            const std::string path = i < 1200 ? "/lossless/" + std::to_string(i) + ".flac" : "lsnet://share/x.flac";
            ASSERT_TRUE((*conn)->execute(
                "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, duration_ms,"
                " added_at, is_available, codec) VALUES (?, ?, 'h', 1000, 1, 't', 1000, 1, 1, 'FLAC')",
                lib, path));
            // The row id must be read right after the track's insert and on the same connection,
            // or it would name another row.
            ASSERT_TRUE((*conn)->execute("INSERT INTO track_analysis (track_id, peak, analyzed_at, bandwidth_version)"
                                         " VALUES (?, 0.5, 7, 1)",
                                         (*conn)->last_insert_rowid()));
        }
        // Committed before the second pool opens, whose connections could not see the rows
        // otherwise.
        ASSERT_TRUE((*conn)->exec("COMMIT"));
    }

    std::vector<std::size_t> statements;
    auto traced = db::Pool::open(db::PoolOptions{
        .file = pool().database_path(),
        .after_connect = [&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
            sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_STMT, trace_statement, &statements);
            return {};
        }});
    ASSERT_TRUE(traced);
    const auto marked = analysis::mark_lossless_stale(**traced, {});
    ASSERT_TRUE(marked) << marked.error().to_string();
    // 1,200 of the 1,201 rows: with nothing passed for the second argument, the share track is
    // left out.
    EXPECT_EQ(*marked, 1200);
    // Each id takes one placeholder, so the counts are the batch sizes: 500 + 500 + 200 = 1,200.
    EXPECT_EQ(statements, (std::vector<std::size_t>{500, 500, 200}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis WHERE bandwidth_version IS NULL"), 1200);
}

TEST_F(TrackAnalysisCommandsTest, ReanalyzeLosslessAnswersNullDuringARun) {
    // Gives the rows a bandwidth version first; without one there would be nothing to mark.
    ASSERT_TRUE(h.call("analyze_library").ok);
    {
        // Takes the run as a background pass would. The braces matter: the guard must be gone
        // before the second command, which needs the run for itself.
        auto guard = analysis::begin_run(h.app.get(), false);
        EXPECT_EQ(h.call("reanalyze_lossless").json, "null");
        // The refusal comes before any marking, so no row is left waiting for a pass that never
        // started.
        EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis WHERE bandwidth_version IS NULL"), 0);
    }
    // Two lossless files marked; the pass then measures them again.
    EXPECT_EQ(h.call("reanalyze_lossless").json, "2");
    // The pass it started holds the run until it ends.
    EXPECT_TRUE(wait_until([&] { return analysis::begin_run(nullptr, false).has_value(); }));
    // Right only after the wait above, since marked rows stay null until the pass has written them
    // again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis WHERE bandwidth_version IS NULL"), 0);
}

TEST_F(TrackAnalysisCommandsTest, BatchesWaitForFolderScansUnlessCancelled) {
    // One track per round, so the check for no row yet holds in the second round too.
    const auto a = id_of("a.flac"), b = id_of("b.flac");
    for (const bool cancel : {false, true}) {
        const auto id = cancel ? b : a;
        // Held in an optional so that reset can end the scan in mid-round. In the cancel round it
        // stays in force until the round is over.
        std::optional<scan::folder::ScanInFlight> scan(std::in_place);
        std::vector<analysis::PendingAnalysisRow> batch{{id, 5, analysis::AnalysisResult{}}};
        std::atomic<bool> written{false};
        std::thread writer([&] {
            // The 0 is not the number of rows written, since the row is found in the table
            // afterwards.
            EXPECT_EQ(analysis::persist_batch(pool(), batch), 0u);
            written = true;
        });
        // Held off while the scan runs.
        EXPECT_FALSE(wait_until([&] { return written.load(); }, std::chrono::milliseconds(300)));
        EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis WHERE track_id = ?", id), 0);
        // A cancel lets the write through while the scan is still running, so finished
        // measurements are kept, not dropped.
        if (cancel) analysis::CANCEL_FLAG.store(true);
        else scan.reset();
        EXPECT_TRUE(wait_until([&] { return written.load(); }));
        writer.join();
        // These are the values of a default AnalysisResult: a peak of 0 and no tempo.
        EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis WHERE track_id = ? AND peak = 0 AND bpm IS NULL", id), 1);
        // The call empties the caller's batch. It is looked at only after the join, because the
        // writer thread uses it until then.
        EXPECT_TRUE(batch.empty());
    }
    // The flag is shared by the whole process, and left set it would reach the tests that follow.
    analysis::CANCEL_FLAG.store(false);
}

}  // namespace
}  // namespace larkspin::test
