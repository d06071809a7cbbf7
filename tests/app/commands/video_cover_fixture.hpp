#pragma once
// The canvas and motion-cover commands on a real profile, with a fake plug-in
// host behind the program's own call threads (a short time limit stands in for
// the real one), an application context whose asset scope the commands open,
// and a real MP4 made by ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/album/album_commands.hpp"
#include "app/commands/track/track_commands.hpp"
#include "app/commands/library/library_fixture.hpp"
#include "app/preferences/offline.hpp"
#include "core/plugins/enricher_calls.hpp"
#include "platform/assets/asset_table.hpp"
#include "platform/context/app_context.hpp"
#include "support/fake_plugins.hpp"
#include "support/fixture_cache.hpp"
#include "support/tool_output.hpp"

namespace larkspin::test {

namespace fs = std::filesystem;

// A two-second testsrc video, the kind of file users set as a canvas.
inline fs::path testsrc_mp4() {
    static const fs::path file = [] {
        const std::vector<std::vector<std::string>> commands = {
            {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=10:duration=2", "-c:v", "mpeg4",
             "-y", "testsrc.mp4"},
        };
        auto made = cached_fixture("video-cover-testsrc", recipe_text(commands), [&](const fs::path& dir) {
            std::string line;
            for (const auto& arg : commands[0]) line += "'" + arg + "' ";
            return run_shell_in(dir, line);
        });
        if (!made) ADD_FAILURE() << made.error();
        return made ? *made / "testsrc.mp4" : fs::path{};
    }();
    return file;
}

inline std::string json_text(const std::string& s) { return wire::to_json(s); }

class VideoCoverFixture : public LibraryCommandsFixture {
protected:
    static constexpr auto kLimit = std::chrono::milliseconds(300);

    void SetUp() override {
        LibraryCommandsFixture::SetUp();
        commands::register_canvas_commands(h.table);
        commands::register_motion_artwork_commands(h.table);
        calls = std::make_shared<plugins::EnricherCalls>(host, plugins::EnricherCalls::Options{kLimit});
        h.app->state->manage(calls);
        auto ctx = context::build_app_context(assets::interface_assets(),
                                              {tmp.path() / "share/app.larkspin", tmp.path() / "state/app.larkspin"});
        ASSERT_TRUE(ctx) << ctx.error();
        h.app->context = *ctx;
    }
    void TearDown() override {
        host->release();
        offline::set_offline(false);
        LibraryCommandsFixture::TearDown();
    }

    // Whether the asset scope holds the pattern (the commands add "<dir>/**").
    bool scope_has(const std::string& pattern) const {
        const auto patterns = h.app->context->config.security.asset_scope.allow_patterns();
        return std::find(patterns.begin(), patterns.end(), pattern) != patterns.end();
    }

    std::shared_ptr<FakeEnricherHost> host = std::make_shared<FakeEnricherHost>();
    std::shared_ptr<plugins::EnricherCalls> calls;
};

}  // namespace larkspin::test
