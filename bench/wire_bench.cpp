// Record writing and reading against the untyped tree (wire::Value) of the same data,
// on a list of 10,000 records of 20 fields. Targets: writing at least as fast as dumping
// the tree; reading no slower than 1.5x parsing the text into the tree.

#include "core/wire/value.hpp"
#include "core/wire/wire.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bench_records {

namespace wire = larkspin::wire;

// One record of the benchmark list, mixing integer widths, doubles, strings, bools and an
// optional. A field added here also needs a line in describe, make_rows and make_tree, or the
// typed and untyped sides stop carrying the same data.
struct TrackRow {
    std::int64_t id = 0;
    std::int64_t album_id = 0;
    std::int64_t artist_id = 0;
    std::int32_t track_number = 0;
    std::int32_t disc_number = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bit_depth = 0;
    std::int64_t duration_ms = 0;
    double bpm = 0;
    double replay_gain_db = 0;
    double peak = 0;
    double loudness_lufs = 0;
    std::string title;
    std::string artist;
    std::string album;
    std::string path;
    std::string genre;
    bool liked = false;
    bool lossless = false;
    std::optional<std::string> comment;
};

// Pairs each JSON name with its member. It sits in TrackRow's namespace, so argument-dependent
// lookup on wire::Tag<TrackRow> can find it. The names and their order match the keys set in
// make_tree.
constexpr auto describe(wire::Tag<TrackRow>)
{
    return wire::record<TrackRow>(
        "TrackRow", wire::field("id", &TrackRow::id), wire::field("album_id", &TrackRow::album_id),
        wire::field("artist_id", &TrackRow::artist_id), wire::field("track_number", &TrackRow::track_number),
        wire::field("disc_number", &TrackRow::disc_number), wire::field("sample_rate", &TrackRow::sample_rate),
        wire::field("bit_depth", &TrackRow::bit_depth), wire::field("duration_ms", &TrackRow::duration_ms),
        wire::field("bpm", &TrackRow::bpm), wire::field("replay_gain_db", &TrackRow::replay_gain_db),
        wire::field("peak", &TrackRow::peak), wire::field("loudness_lufs", &TrackRow::loudness_lufs),
        wire::field("title", &TrackRow::title), wire::field("artist", &TrackRow::artist),
        wire::field("album", &TrackRow::album), wire::field("path", &TrackRow::path),
        wire::field("genre", &TrackRow::genre), wire::field("liked", &TrackRow::liked),
        wire::field("lossless", &TrackRow::lossless), wire::field("comment", &TrackRow::comment));
}

// Builds the rows from the index alone, with no random source, so every run measures the same
// data.
std::vector<TrackRow> make_rows()
{
    // Quotes and a tab force JSON escapes, and the accented, Greek and Japanese letters bring in
    // multi-byte text.
    static const char* const titles[] = {"Intro", "Blue in \"Green\"", "Café del Mar", "Tab\there",
                                         "Ünïcödé — Ελληνικά 日本語"};
    std::vector<TrackRow> rows;
    rows.reserve(10'000);
    for (int i = 0; i < 10'000; ++i) {
        TrackRow r;
        // Above the 32-bit range, so ids need the full 64-bit path.
        r.id = 9'000'000'000'000LL + i;
        // Integer division groups the rows: 12 to an album, 40 to an artist. Row 50 gets album
        // 1,000,004 and artist 50,001.
        r.album_id = 1'000'000 + i / 12;
        r.artist_id = 50'000 + i / 40;
        r.track_number = i % 12 + 1;
        r.disc_number = 1 + i % 2;
        r.sample_rate = i % 3 == 0 ? 96000 : 44100;
        r.bit_depth = i % 3 == 0 ? 24 : 16;
        r.duration_ms = 180'000 + i * 37;
        // Steps of a half are exact in binary, while the steps of 0.01, 1e-4 and 0.3 below are
        // not, so the doubles differ in how many digits they need.
        r.bpm = 90.0 + (i % 70) * 0.5;
        r.replay_gain_db = -7.25 + (i % 13) * 0.01;
        r.peak = 0.98765 - (i % 100) * 1e-4;
        r.loudness_lufs = -14.0 - (i % 9) * 0.3;
        r.title = std::string(titles[i % 5]) + " " + std::to_string(i);
        r.artist = i % 4 == 0 ? "Sigur Rós" : "The Band";
        r.album = "Album no. " + std::to_string(i / 12);
        // Row 50 gives "/music/library/Artist 1/Album 4/3 track.flac".
        r.path = "/music/library/Artist " + std::to_string(i / 40) + "/Album " + std::to_string(i / 12) +
                 "/" + std::to_string(i % 12 + 1) + " track.flac";
        r.genre = i % 2 ? "Post-Rock" : "Jazz\\Fusion";
        r.liked = i % 7 == 0;
        r.lossless = i % 3 != 2;
        // Rows 0, 3, 6 and so on carry a comment with a line break to escape; the others leave the
        // optional empty.
        if (i % 3 == 0)
            r.comment = "ripped \u00b7 line\nbreak";
        rows.push_back(std::move(r));
    }
    return rows;
}

// Copies the rows into the untyped form, one object per row, for BM_ValueDump to write.
wire::Value make_tree(const std::vector<TrackRow>& rows)
{
    wire::Value list = wire::Value::array();
    for (const auto& r : rows) {
        wire::Value o;
        o.set("id", r.id);
        o.set("album_id", r.album_id);
        o.set("artist_id", r.artist_id);
        o.set("track_number", r.track_number);
        o.set("disc_number", r.disc_number);
        o.set("sample_rate", r.sample_rate);
        o.set("bit_depth", r.bit_depth);
        o.set("duration_ms", r.duration_ms);
        o.set("bpm", r.bpm);
        o.set("replay_gain_db", r.replay_gain_db);
        o.set("peak", r.peak);
        o.set("loudness_lufs", r.loudness_lufs);
        o.set("title", r.title);
        o.set("artist", r.artist);
        o.set("album", r.album);
        o.set("path", r.path);
        o.set("genre", r.genre);
        o.set("liked", r.liked);
        o.set("lossless", r.lossless);
        // The key is set even when the row has no comment, so each object gets the same 20 keys.
        o.set("comment", r.comment ? wire::Value(*r.comment) : wire::Value());
        list.push_back(std::move(o));
    }
    return list;
}

// Built on the first call and kept until the program ends, so the benchmarks share one list.
const std::vector<TrackRow>& rows()
{
    static const std::vector<TrackRow> data = make_rows();
    return data;
}

// The typed writer's JSON for rows(), made once. Both reading benchmarks parse this same string.
const std::string& text()
{
    static const std::string data = wire::to_json(rows());
    return data;
}

// Counts text().size() bytes per iteration for all four benchmarks, the tree dump included, so
// their byte rates share one base. Call it after the timing loop, when the iteration count is
// final.
void set_bytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text().size()));
}

void BM_WireWrite(benchmark::State& state)
{
    // Fetched before the loop, so building the rows is not timed.
    const auto& data = rows();
    for (auto _ : state) {
        // The string is created and destroyed inside the loop, so its allocation and release count
        // towards the time.
        std::string out = wire::to_json(data);
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state);
}
BENCHMARK(BM_WireWrite)->Unit(benchmark::kMillisecond);

void BM_ValueDump(benchmark::State& state)
{
    // The tree is built outside the loop; only dump() is measured.
    const wire::Value tree = make_tree(rows());
    for (auto _ : state) {
        std::string out = tree.dump();
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state);
}
BENCHMARK(BM_ValueDump)->Unit(benchmark::kMillisecond);

void BM_WireRead(benchmark::State& state)
{
    const std::string& input = text();
    for (auto _ : state) {
        auto parsed = wire::from_json<std::vector<TrackRow>>(input);
        // SkipWithError does not leave the loop by itself, hence the break, which also keeps
        // parsed->data() from being reached without a value.
        if (!parsed) {
            state.SkipWithError(parsed.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(parsed->data());
    }
    set_bytes(state);
}
BENCHMARK(BM_WireRead)->Unit(benchmark::kMillisecond);

void BM_ValueParse(benchmark::State& state)
{
    const std::string& input = text();
    for (auto _ : state) {
        // Each iteration builds and frees a whole tree, as BM_WireRead does with its vector of
        // rows.
        auto tree = wire::Value::parse(input);
        if (!tree) {
            state.SkipWithError(tree.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(tree->size());
    }
    set_bytes(state);
}
BENCHMARK(BM_ValueParse)->Unit(benchmark::kMillisecond);

} // namespace bench_records
