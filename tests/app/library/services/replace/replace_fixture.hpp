#pragma once
// A real profile whose one library folder holds song.mp3 (3 s, scanned), with
// proposed files made by ffmpeg beside it in an "incoming" folder, the
// replacement commands registered, an engine whose playing track a test can set,
// the home trash in the test's own folder and a counted analysis hook.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/track/track_commands.hpp"
#include "app/commands/library/library_fixture.hpp"
#include "app/scan/background_analysis.hpp"
#include "app/scan/folder.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "support/fixture_cache.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"

namespace larkspin::test {

namespace fs = std::filesystem;

// song.mp3 and its proposed replacements: new.FLAC (the same length), second.mp3
// (another tone, same length), long.flac (10 s), fake.mp3 (text) and audio.txt
// (FLAC audio under a name the library does not index).
inline constexpr const char* kReplaceFixtureScript =
    "set -e\n"
    "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=3 -c:a libmp3lame song.mp3\n"
    "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=3 -f flac new.FLAC\n"
    "ffmpeg -v error -y -f lavfi -i sine=frequency=660:duration=3 -c:a libmp3lame second.mp3\n"
    "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=10 long.flac\n"
    "printf 'not audio at all' > fake.mp3\n"
    "cp new.FLAC audio.txt\n";

inline fs::path replace_fixture_files() {
    static const auto made = cached_fixture("track-replace", kReplaceFixtureScript, [](const fs::path& dir) {
        return run_shell_in(dir, kReplaceFixtureScript);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

inline std::string replace_file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ffprobe's codec and rate of the first audio stream ("flac,44100").
inline std::string probed_stream(const fs::path& file) {
    return tool_output({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                        "stream=codec_name,sample_rate", "-of", "csv=p=0", file.string()});
}

// The MD5 of the decoded samples as ffmpeg gives it; empty when it does not decode.
inline std::string decoded_md5(const fs::path& file) {
    return tool_output({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-f", "md5", "-"});
}

class ReplaceFixture : public LibraryCommandsFixture {
protected:
    void SetUp() override {
        LibraryCommandsFixture::SetUp();
        commands::register_replace_commands(h.table);
        auto [tx, rx] = audio::command_channel();
        decoder_rx = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        h.app->state->manage(engine);
        auto hook = std::make_shared<::larkspin::analysis::BackgroundAnalysisHook>();
        hook->spawn = [this](const framework::AppHandle*) { ++analyses; };
        h.app->state->manage(std::move(hook));
        env.emplace(std::initializer_list<std::pair<std::string, std::string>>{
            {"XDG_DATA_HOME", xdg().string()}});

        const fs::path files = replace_fixture_files();
        fs::create_directories(music());
        fs::create_directories(incoming());
        fs::copy_file(files / "song.mp3", song());
        for (const auto* name : {"new.FLAC", "second.mp3", "long.flac", "fake.mp3", "audio.txt"})
            fs::copy_file(files / name, incoming() / name);
        old_bytes = replace_file_bytes(song());
        lib = library("Music");
        lib_folder = folder(lib, music().string());
        scan();
        song_id = id_at(song());
        ASSERT_GT(song_id, 0);
        events();
        // The scan above asks for an analysis too; only the replacement's count.
        analyses = 0;
    }

    fs::path music() const { return tmp.path() / "music"; }
    fs::path incoming() const { return tmp.path() / "incoming"; }
    fs::path xdg() const { return tmp.path() / "xdg"; }
    fs::path song() const { return music() / "song.mp3"; }
    fs::path work() const { return music() / ".larkspin"; }
    fs::path artwork() const { return tmp.path() / "artwork"; }

    void scan() {
        auto done = scan::folder::scan_one_folder(pool(), artwork(), lib_folder, h.app.get(), false);
        ASSERT_TRUE(done) << done.error().to_string();
    }
    std::int64_t id_at(const fs::path& path) { return count("SELECT id FROM track WHERE file_path = ?", path.string()); }
    void play(std::int64_t track_id) { engine->state().clock_track_id.store(track_id); }

    static std::string args(std::int64_t track_id, const fs::path& source) {
        return R"({"trackId":)" + std::to_string(track_id) + R"(,"sourcePath":")" + source.string() + R"("})";
    }
    Answer check(std::int64_t track_id, const fs::path& source) {
        return h.call("check_track_replacement", args(track_id, source));
    }
    Answer replace(std::int64_t track_id, const fs::path& source) {
        return h.call("replace_track_file", args(track_id, source));
    }

    std::vector<std::string> trashed() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(xdg() / "Trash" / "files", ec))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // The song is where it was, as it was, and the row points at it.
    void expect_untouched(const std::string& context) {
        EXPECT_EQ(replace_file_bytes(song()), old_bytes) << context;
        EXPECT_EQ(id_at(song()), song_id) << context;
        EXPECT_FALSE(fs::exists(work() / "replacing")) << context;
        EXPECT_FALSE(fs::exists(work() / "replaced")) << context;
        EXPECT_TRUE(trashed().empty()) << context;
    }

    std::unique_ptr<audio::CommandReceiver> decoder_rx;
    std::shared_ptr<audio::AudioEngine> engine;
    std::optional<ScopedEnv> env;
    std::string old_bytes;
    std::int64_t lib = 0;
    std::int64_t lib_folder = 0;
    std::int64_t song_id = 0;
    int analyses = 0;
};

}  // namespace larkspin::test
