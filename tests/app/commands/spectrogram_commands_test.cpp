// Track spectrograms through the command table on a real profile: real files
// made by sox, the answer's size and axes, the recent-results cache that answers
// without a task, share tracks through the network cache, the errors, and a
// request overtaken by a newer one.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/track/track_commands.hpp"
#include "app/commands/library/library_fixture.hpp"
#include "app/library/spectrogram/spectrogram_jobs.hpp"
#include "app/library/spectrogram/track_spectrogram.hpp"
#include "app/tasks/registry.hpp"
#include "core/text/base64.hpp"
#include "support/fixture_cache.hpp"
#include "support/held_pool.hpp"
#include "support/json_value.hpp"
#include "support/network_cache.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;
namespace spectrogram = library::spectrogram;

// The folder of one cached set made by sox or ffmpeg, one command line per file,
// the files side by side.
fs::path tool_set(const std::string& name, const std::vector<std::vector<std::string>>& commands) {
    auto made = cached_fixture(name, recipe_text(commands),
                               [&](const fs::path& folder) { return run_tools_side_by_side_in(folder, commands); });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

// Ten seconds of a stereo tone, digital silence (no dither), a clip shorter than one block,
// and noise cut steeply at 16 kHz, as a lossy encoder leaves it; and in a set of its
// own, ten minutes of tone for a render that is still running when overtaken, so
// that only the tests that play it wait for it to be written.
fs::path spectro_file(const std::string& name) {
    if (name == "long.flac") {
        // ffmpeg's tone source writes it in a fifth of the time sox's synth takes.
        static const fs::path long_dir = tool_set(
            "spectrogram-long-tone",
            {{"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=44100:duration=600", "-ac", "2", "-sample_fmt", "s16", "-compression_level",
              "0", "long.flac"}});
        return long_dir / name;
    }
    static const fs::path dir = tool_set(
        "spectrogram-sox",
        {
            {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "tone.flac", "synth", "10", "sine", "1000"},
            {"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", "silence.flac", "trim", "0", "3"},
            {"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", "short.flac", "synth", "0.05", "sine", "440"},
            {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "wall.flac", "synth", "10", "whitenoise", "vol", "0.5",
             "sinc", "-16k"},
        });
    return dir / name;
}

double spectro_number(const wire::Value& v) { return v.number().value_or(-1.0); }
std::string spectro_text(const wire::Value& v) { return v.if_string() ? *v.if_string() : std::string(); }
std::string spectro_quoted(const std::string& s) { return wire::to_json(s); }

class SpectrogramCommandsTest : public LibraryCommandsFixture {
protected:
    void SetUp() override {
        LibraryCommandsFixture::SetUp();
        commands::register_spectrogram_commands(h.table);
        h.app->state->manage(jobs);
        h.app->state->manage(registry);
        library_id = library("Music");
    }

    std::int64_t track_for(const fs::path& file) { return track(library_id, std::nullopt, file.string()); }
    static std::string args(std::int64_t id, std::optional<int> width = std::nullopt) {
        std::string out = R"({"trackId":)" + std::to_string(id);
        if (width) out += R"(,"width":)" + std::to_string(*width);
        return out + "}";
    }
    // Whether a "tasks:changed" event went out since the last call.
    bool task_events() {
        const auto all = h.take_events();
        return std::any_of(all.begin(), all.end(), [](const auto& e) { return e.name == "tasks:changed"; });
    }

    std::shared_ptr<spectrogram::SpectrogramJobs> jobs = std::make_shared<spectrogram::SpectrogramJobs>();
    std::shared_ptr<TaskRegistry> registry = TaskRegistry::create(h.app);
    std::int64_t library_id = 0;
};

TEST_F(SpectrogramCommandsTest, RegisteredWithTheirKindsAndParameters) {
    const auto* render = h.table.find("track_spectrogram");
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->kind, dispatch::CommandKind::Async);
    EXPECT_EQ(render->params, (std::vector<std::string>{"app", "state", "jobs", "trackId", "width"}));
    const auto* cancel = h.table.find("cancel_track_spectrogram");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->kind, dispatch::CommandKind::Sync);
    EXPECT_EQ(cancel->params, std::vector<std::string>{"jobs"});
}

TEST(SpectrogramWidthTest, AbsentIs900AndOthersAreClamped) {
    EXPECT_EQ(spectrogram::spectrogram_width(std::nullopt), 900u);
    EXPECT_EQ(spectrogram::spectrogram_width(10), 64u);
    EXPECT_EQ(spectrogram::spectrogram_width(-5), 64u);
    EXPECT_EQ(spectrogram::spectrogram_width(500), 500u);
    EXPECT_EQ(spectrogram::spectrogram_width(5000), 2048u);
}

TEST_F(SpectrogramCommandsTest, AnswersColumnsTimes256CellsAndServesRepeatsFromTheCache) {
    const auto id = track_for(spectro_file("tone.flac"));
    const auto first = h.call("track_spectrogram", args(id));
    ASSERT_TRUE(first.ok) << first.json;
    EXPECT_TRUE(task_events());
    const auto answer = parse_json(first.json);
    // 441000 frames: 108 blocks expected, 107 whole ones decoded, one per column.
    EXPECT_EQ(spectro_number(answer["sampleRate"]), 44100);
    EXPECT_EQ(spectro_number(answer["columns"]), 107);
    EXPECT_EQ(spectro_number(answer["rows"]), 256);
    EXPECT_DOUBLE_EQ(spectro_number(answer["secondsPerColumn"]), 4096.0 / 44100.0);
    EXPECT_DOUBLE_EQ(spectro_number(answer["durationSeconds"]), 4096.0 * 107 / 44100.0);
    EXPECT_DOUBLE_EQ(spectro_number(answer["rangeDb"]), 120.0);
    EXPECT_TRUE(answer["cutoffHz"].is_null());
    const auto cells = text::base64_decode(spectro_text(answer["cells"]));
    ASSERT_TRUE(cells);
    ASSERT_EQ(cells->size(), 107u * 256u);
    // The 1 kHz tone lies in row 1000 / (8 × 44100 / 4096) = 11, the brightest.
    const auto column = std::vector<std::uint8_t>(cells->begin() + 50 * 256, cells->begin() + 51 * 256);
    EXPECT_EQ(std::max_element(column.begin(), column.end()) - column.begin(), 11);

    // Any width is served the stored picture, without a task.
    const auto again = h.call("track_spectrogram", args(id, 100));
    ASSERT_TRUE(again.ok) << again.json;
    EXPECT_EQ(again.json, first.json);
    EXPECT_FALSE(task_events());
}

TEST_F(SpectrogramCommandsTest, TheWidthIsClampedBeforeItSizesTheColumns) {
    // Ten minutes: 6460 blocks expected, 6459 whole ones. Width 64 makes columns of
    // 101 blocks (64 columns); width 2048 columns of 4 blocks (1615 columns).
    const auto id = track_for(spectro_file("long.flac"));
    for (const auto& [width, columns] : std::vector<std::pair<int, std::uint64_t>>{{10, 64}, {5000, 1615}}) {
        spectrogram::SpectrogramJobs fresh;  // nothing cached
        const auto answer = spectrogram::track_spectrogram(nullptr, *state, fresh, id, width);
        ASSERT_TRUE(answer && *answer) << width;
        EXPECT_EQ((*answer)->columns, columns) << width;
    }
}

TEST_F(SpectrogramCommandsTest, SilenceIsAllZeroCells) {
    const auto answer = h.call("track_spectrogram", args(track_for(spectro_file("silence.flac")), 64));
    ASSERT_TRUE(answer.ok) << answer.json;
    const auto value = parse_json(answer.json);
    const auto cells = text::base64_decode(spectro_text(value["cells"]));
    ASSERT_TRUE(cells);
    ASSERT_EQ(cells->size(), static_cast<std::size_t>(spectro_number(value["columns"])) * 256u);
    EXPECT_TRUE(std::all_of(cells->begin(), cells->end(), [](std::uint8_t c) { return c == 0; }));
    EXPECT_TRUE(value["cutoffHz"].is_null());
}

TEST_F(SpectrogramCommandsTest, ALowPassedFileShowsItsCutoff) {
    const auto answer = h.call("track_spectrogram", args(track_for(spectro_file("wall.flac"))));
    ASSERT_TRUE(answer.ok) << answer.json;
    const auto cutoff = parse_json(answer.json)["cutoffHz"].number();
    ASSERT_TRUE(cutoff) << answer.json;
    EXPECT_NEAR(*cutoff, 16000.0, 500.0);  // the wall lies at the top of the filter's transition band
}

TEST_F(SpectrogramCommandsTest, FailuresAnswerTheirTexts) {
    struct Case {
        std::string file_path;
        std::string error;
    };
    const std::vector<Case> cases = {
        {spectro_file("short.flac").string(), "no samples decoded"},
    };
    for (const auto& c : cases) {
        const auto answer = h.call("track_spectrogram", args(track(library_id, std::nullopt, c.file_path)));
        EXPECT_FALSE(answer.ok) << c.file_path;
        EXPECT_EQ(answer.json, spectro_quoted(c.error)) << c.file_path;
    }
    const auto missing = h.call("track_spectrogram", args(9999));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.json, spectro_quoted("track 9999 not found"));
    EXPECT_TRUE(Succeeds(h.call("cancel_track_spectrogram"), "null"));
}

TEST_F(SpectrogramCommandsTest, AShareTrackIsDrawnFromItsCachedCopyAndAnUncachedOneIsRefusedWithItsCode) {
    ScopedNetworkCache cache(profile_id, pool().database_path(), tmp.path() / "network-audio");
    const std::string cached_uri = "lsnet://aaaa-1/Rock/tone.flac";
    cache.put_copy(cached_uri, spectro_file("tone.flac"));
    const auto drawn = h.call("track_spectrogram", args(track(library_id, std::nullopt, cached_uri)));
    ASSERT_TRUE(drawn.ok) << drawn.json;
    EXPECT_EQ(spectro_number(parse_json(drawn.json)["columns"]), 107);

    const auto refused = h.call("track_spectrogram", args(track(library_id, std::nullopt, "lsnet://aaaa-1/Rock/b.flac")));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, R"({"kind":"network_track_not_cached","message":)"
                            R"("this track is on a network share and is not cached yet","params":{}})");
}

TEST_F(SpectrogramCommandsTest, ARunningRenderStopsForANewerRequestACancelOrTheTaskList) {
    const auto long_id = track_for(spectro_file("long.flac"));
    const auto tone_id = track_for(spectro_file("tone.flac"));
    enum class Stop { NewerRequest, CancelCommand, TaskList };
    for (const Stop stop : {Stop::NewerRequest, Stop::CancelCommand, Stop::TaskList}) {
        SCOPED_TRACE(static_cast<int>(stop));
        auto older = std::async(std::launch::async, [&] {
            return spectrogram::track_spectrogram(h.app.get(), *state, *jobs, long_id, 900);
        });
        // Wait (bounded) until the older render has its task and shows progress.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::optional<std::uint64_t> task_id;
        while (!task_id && std::chrono::steady_clock::now() < deadline) {
            for (const auto& t : registry->snapshot()) {
                if (t.kind == TaskKind::Spectrogram && t.current > 0) task_id = t.id;
            }
            std::this_thread::yield();
        }
        ASSERT_TRUE(task_id);

        if (stop == Stop::NewerRequest) {
            const auto newer = spectrogram::track_spectrogram(h.app.get(), *state, *jobs, tone_id, 64);
            ASSERT_TRUE(newer);
            EXPECT_TRUE(*newer);
        } else if (stop == Stop::CancelCommand) {
            EXPECT_TRUE(Succeeds(h.call("cancel_track_spectrogram"), "null"));
        } else {
            EXPECT_TRUE(registry->cancel(*task_id));
        }
        const auto overtaken = older.get();
        ASSERT_TRUE(overtaken);
        EXPECT_FALSE(*overtaken);
        EXPECT_TRUE(registry->snapshot().empty());
    }
}

// With the harness's one blocking thread busy, a request waits in the queue, yet
// it is the current job from the call on: a cancel, or a newer request, made
// before a thread gets to it overtakes it.
TEST_F(SpectrogramCommandsTest, ARequestIsCurrentFromItsCallOn) {
    const auto long_id = track_for(spectro_file("long.flac"));
    const auto tone_id = track_for(spectro_file("tone.flac"));
    for (const bool by_newer_request : {false, true}) {
        SCOPED_TRACE(by_newer_request);
        std::future<Answer> older;
        std::future<Answer> newer;
        {
            HeldPool held(*h.app->runtime, 1);
            ASSERT_TRUE(held.held());
            older = h.start("track_spectrogram", args(long_id));
            if (by_newer_request) newer = h.start("track_spectrogram", args(tone_id, 64));
            else EXPECT_TRUE(Succeeds(h.call("cancel_track_spectrogram"), "null"));
        }
        ASSERT_EQ(older.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const auto overtaken = older.get();
        EXPECT_TRUE(overtaken.ok);
        EXPECT_EQ(overtaken.json.substr(0, 40), "null");  // a picture's text is long
        if (by_newer_request) {
            ASSERT_EQ(newer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
            const auto answer = newer.get();
            ASSERT_TRUE(answer.ok) << answer.json;
            EXPECT_NE(answer.json, "null");
        }
        EXPECT_TRUE(registry->snapshot().empty());
    }
}

// A request whose arguments do not bind is answered at once and takes nothing:
// the render asked for before it still runs to its picture.
TEST_F(SpectrogramCommandsTest, ARequestWithBadArgumentsLeavesTheCurrentJobAlone) {
    const auto tone_id = track_for(spectro_file("tone.flac"));
    std::future<Answer> current;
    {
        HeldPool held(*h.app->runtime, 1);
        ASSERT_TRUE(held.held());
        current = h.start("track_spectrogram", args(tone_id, 64));
        EXPECT_FALSE(h.call("track_spectrogram", R"({"trackId":"seven"})").ok);
    }
    ASSERT_EQ(current.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const auto answer = current.get();
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_NE(answer.json, "null");
}

TEST(SpectrogramJobSlotTest, ReleasingKeepsANewerToken) {
    spectrogram::SpectrogramJobs jobs;
    const auto older = jobs.begin();
    const auto newer = jobs.begin();
    EXPECT_TRUE(older->load());
    EXPECT_FALSE(newer->load());
    jobs.end(older);
    jobs.cancel_current();
    EXPECT_TRUE(newer->load());  // the newer token was still the current job
    jobs.end(newer);
    const auto last = jobs.begin();
    jobs.cancel_current();
    EXPECT_TRUE(last->load());

    spectrogram::JobSlot slot;
    slot.current = newer;
    spectrogram::release_job_slot(slot, std::make_shared<std::atomic<bool>>(true));  // equal, not the same
    EXPECT_EQ(slot.current, newer);
    spectrogram::release_job_slot(slot, newer);
    EXPECT_EQ(slot.current, nullptr);
}

TEST(SpectrogramCacheTest, KeepsSixNewestAndOneEntryPerPath) {
    spectrogram::SpectrogramJobs jobs;
    const auto result = [](std::uint64_t columns) {
        auto dto = std::make_shared<spectrogram::SpectrogramDto>();
        dto->columns = columns;
        return dto;
    };
    for (std::uint64_t i = 0; i < 7; ++i) jobs.store({"/m/" + std::to_string(i), 10, 5}, result(i));
    EXPECT_EQ(jobs.cached({"/m/0", 10, 5}), nullptr);
    ASSERT_NE(jobs.cached({"/m/1", 10, 5}), nullptr);
    // A changed size or modification time misses; a new result replaces the old one of its path.
    EXPECT_EQ(jobs.cached({"/m/1", 11, 5}), nullptr);
    EXPECT_EQ(jobs.cached({"/m/1", 10, std::nullopt}), nullptr);
    jobs.store({"/m/1", 11, 6}, result(42));
    EXPECT_EQ(jobs.cached({"/m/1", 10, 5}), nullptr);
    EXPECT_EQ(jobs.cached({"/m/1", 11, 6})->columns, 42u);
    EXPECT_NE(jobs.cached({"/m/2", 10, 5}), nullptr);
}

}  // namespace
}  // namespace larkspin::test
