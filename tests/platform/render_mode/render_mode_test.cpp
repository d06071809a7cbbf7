// The renderer decision from the state file and the environment, and every write
// of the state file after it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/wire/codec.hpp"
#include "platform/render_mode/render_mode.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/log_value.hpp"

namespace larkspin::render_mode {
namespace {

namespace fs = std::filesystem;

// Each launch that inputs() describes runs under this pid, so 4242 in an expected file means the
// marker is its own; 77 and 99 stand for other launches.
constexpr std::uint32_t kPid = 4242;

// A missing file reads as an empty string, because the stream that fails to open yields no
// characters. Tests that must tell a missing file from an empty one ask fs::exists first.
std::string read(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// decide() runs. Parent folders are not created.
void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// The defaults describe an ordinary launch: no renderer variable set and no other launch alive.
DecideInputs inputs(std::optional<std::string> variable = std::nullopt, bool other_launch_running = false) {
    DecideInputs in;
    in.own_pid = kPid;
    in.renderer_variable = std::move(variable);
    // The stub ignores the pid it is asked about, so with `true` it would vouch for 4242 as well.
    // The row "own pid is not a duplicate" depends on that: a marker with the launch's own pid
    // must still count as left by an earlier launch.
    in.is_running_launch_of_this_program = [other_launch_running](std::uint32_t) { return other_launch_running; };
    return in;
}

// One launch: what it finds on disk and in the environment, then the decision and the file that
// must come out of it.
struct DecisionCase {
    const char* name;
    std::optional<std::string> file;  // none: no file
    std::optional<std::string> variable;
    bool other_launch_running;
    RenderMode mode;
    RenderReason reason;
    bool can_retry;
    std::string armed_file;  // the file right after the decision
    // Only the number of notes; their wording is checked in NotesSayWhatWasWrong.
    std::size_t notes;
};

// Comparing whole strings fixes the spelling and order of the keys and the absence of spaces, not
// just the values.
TEST(RendererStatusRecord, ThreeCamelCaseKeysInOrder) {
    EXPECT_EQ(wire::to_json(RendererStatus{}), R"({"mode":"gpu","reason":"default","canRetryGpu":false})");
    EXPECT_EQ(wire::to_json(RendererStatus{RenderMode::Software, RenderReason::Remembered, true}),
              R"({"mode":"software","reason":"remembered","canRetryGpu":true})");
}

// The object form may leave out any key, which then reads as unset. The array form goes by
// position (remembered, armed, armed_by) and needs all three, with null for unset.
TEST(RenderStateRecord, ReadsObjectAndArrayForms) {
    struct Case {
        const char* text;
        std::optional<RenderState> read;  // none: refused
        // A part of the error text that must occur in it; empty and unused where the text is
        // accepted.
        const char* error;
    };
    // The rows sit on the edges of what is accepted: 4294967295 is the largest 32-bit unsigned pid
    // and one more is refused, 12.0 is refused for its type although it is a whole number, and
    // mode names must match in case, so "Gpu" fails. A mode may also be written as a map with one
    // key, as in {"gpu":null}.
    const Case cases[] = {
        {"{}", RenderState{}, ""},
        {R"({"remembered":"software"})", RenderState{RenderMode::Software, std::nullopt, std::nullopt}, ""},
        {R"({"armed":{"gpu":null},"armed_by":4294967295})", RenderState{std::nullopt, RenderMode::Gpu, 4294967295u}, ""},
        {R"(["gpu",null])", RenderState{RenderMode::Gpu, std::nullopt, std::nullopt}, ""},
        {R"(["gpu","software",7])", RenderState{RenderMode::Gpu, RenderMode::Software, 7u}, ""},
        {R"(["gpu"])", std::nullopt, "invalid length 1, expected struct RenderState with 3 elements"},
        {R"({"armed_by":4294967296})", std::nullopt, "invalid value"},
        {R"({"armed_by":-1})", std::nullopt, "invalid value"},
        {R"({"armed_by":12.0})", std::nullopt, "invalid type"},
        {R"({"armed":{"gpu":null,"software":null}})", std::nullopt, "map with a single key"},
        {R"({"armed":"Gpu"})", std::nullopt, "unknown variant `Gpu`, expected `gpu` or `software`"},
    };
    for (const auto& c : cases) {
        const auto got = RenderState::from_json(c.text);
        if (c.read) {
            // Has to be an ASSERT: the next line dereferences the result, which holds no value
            // after a refusal.
            ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error();
            EXPECT_EQ(*got, *c.read) << c.text;
        } else {
            ASSERT_FALSE(got.has_value()) << c.text;
            EXPECT_NE(got.error().find(c.error), std::string::npos) << c.text << ": " << got.error();
        }
    }
}

TEST(RenderMode, DecisionTable) {
    // A marker left in the file means that its launch never painted, so the next one tries the
    // other renderer: gpu armed by 77 gives software, software armed by 77 gives gpu and drops the
    // remembered choice. If 77 is still running, its marker proves nothing and the remembered mode
    // decides. The variable outranks both, is matched without regard to case or surrounding
    // spaces, and leaves `remembered` in the file. An unreadable file counts as no file, plus one
    // note.
    const DecisionCase cases[] = {
        {"first start", std::nullopt, std::nullopt, false, RenderMode::Gpu, RenderReason::Default, false,
         R"({"armed":"gpu","armed_by":4242})", 0},
        {"gpu never painted", R"({"armed":"gpu","armed_by":77})", std::nullopt, false, RenderMode::Software,
         RenderReason::PreviousLaunchNeverPainted, true, R"({"armed":"software","armed_by":4242})", 0},
        {"software did not help", R"({"remembered":"software","armed":"software","armed_by":77})", std::nullopt, false,
         RenderMode::Gpu, RenderReason::SoftwareDidNotHelp, false, R"({"armed":"gpu","armed_by":4242})", 0},
        {"remembered", R"({"remembered":"software"})", std::nullopt, false, RenderMode::Software,
         RenderReason::Remembered, true, R"({"remembered":"software","armed":"software","armed_by":4242})", 0},
        {"forced keeps remembered", R"({"remembered":"software","armed":"gpu","armed_by":77})", "  Software ", false,
         RenderMode::Software, RenderReason::Forced, false, R"({"remembered":"software","armed":"software","armed_by":4242})", 0},
        {"forced gpu", std::nullopt, "GPU", false, RenderMode::Gpu, RenderReason::Forced, false,
         R"({"armed":"gpu","armed_by":4242})", 0},
        {"auto is ignored", R"({"armed":"gpu","armed_by":77})", "auto", false, RenderMode::Software,
         RenderReason::PreviousLaunchNeverPainted, true, R"({"armed":"software","armed_by":4242})", 0},
        {"unknown value noted", std::nullopt, "fast", false, RenderMode::Gpu, RenderReason::Default, false,
         R"({"armed":"gpu","armed_by":4242})", 1},
        {"other launch still starting", R"({"remembered":"software","armed":"gpu","armed_by":77})", std::nullopt, true,
         RenderMode::Software, RenderReason::Remembered, true, R"({"remembered":"software","armed":"software","armed_by":4242})", 1},
        {"own pid is not a duplicate", R"({"armed":"gpu","armed_by":4242})", std::nullopt, true, RenderMode::Software,
         RenderReason::PreviousLaunchNeverPainted, true, R"({"armed":"software","armed_by":4242})", 0},
        {"not json", "{", std::nullopt, false, RenderMode::Gpu, RenderReason::Default, false,
         R"({"armed":"gpu","armed_by":4242})", 1},
        {"unknown mode", R"({"armed":"fast"})", std::nullopt, false, RenderMode::Gpu, RenderReason::Default, false,
         R"({"armed":"gpu","armed_by":4242})", 1},
        {"armed_by out of range", R"({"armed":"gpu","armed_by":-1})", std::nullopt, false, RenderMode::Gpu,
         RenderReason::Default, false, R"({"armed":"gpu","armed_by":4242})", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs its own folder and its own state, since a state keeps its first decision
        // and the decision rewrites the file.
        test::TempDir dir;
        if (c.file) write(dir.path() / "renderer.json", *c.file);
        RenderModeState state;
        const auto& d = state.decide(dir.path(), inputs(c.variable, c.other_launch_running));
        EXPECT_EQ(d.mode, c.mode);
        EXPECT_EQ(d.reason, c.reason);
        EXPECT_EQ(d.can_retry_gpu, c.can_retry);
        EXPECT_EQ(d.notes.size(), c.notes);
        // Nothing has painted yet, so the file must already carry this launch's marker; if the
        // launch died now, the next one would find it.
        EXPECT_EQ(read(dir.path() / "renderer.json"), c.armed_file);
    }
}

TEST(RenderMode, NotesSayWhatWasWrong) {
    test::TempDir dir;
    write(dir.path() / "renderer.json", R"({"armed":"gpu","armed_by":77})");
    RenderModeState state;
    // One launch with two complaints, which fixes their order: the variable first, then the
    // marker. "Fast" is reported as "fast", in the lower case it is compared in.
    const auto& d = state.decide(dir.path(), inputs("Fast", true));
    ASSERT_EQ(d.notes.size(), 2u);
    EXPECT_EQ(d.notes[0], R"(LARKSPIN_RENDERER is "fast", not one of gpu / software / auto; ignoring it)");
    EXPECT_EQ(d.notes[1],
              "the renderer marker belongs to another launch that is still starting (pid 77), not to one that failed to paint");

    test::TempDir broken;
    write(broken.path() / "renderer.json", "{");
    RenderModeState other;
    const auto& b = other.decide(broken.path(), inputs());
    ASSERT_EQ(b.notes.size(), 1u);
    // rfind with position 0 asks whether the text starts with this prefix; the parser's own
    // message behind it is left open.
    EXPECT_EQ(b.notes[0].rfind("renderer state unreadable, using the default: ", 0), 0u) << b.notes[0];
}

TEST(RenderMode, TheFirstDecisionStands) {
    test::TempDir dir;
    RenderModeState state;
    state.decide(dir.path(), inputs());
    // Taken on its own, "software" would force software rendering, so a gpu answer shows that the
    // second set of inputs was not used.
    const auto& again = state.decide(dir.path(), inputs("software"));
    EXPECT_EQ(again.mode, RenderMode::Gpu);
}

TEST(RenderMode, WritersAfterTheDecision) {
    // Plays one launch: put the earlier file in place, decide, let `act` work on the state, and
    // return what is left on disk. `act` therefore starts from a file that decide() has already
    // armed, not from `before`.
    const auto file_after = [](const std::optional<std::string>& before, auto&& act) {
        test::TempDir dir;
        if (before) write(dir.path() / "renderer.json", *before);
        RenderModeState state;
        state.decide(dir.path(), inputs());
        act(state);
        const auto f = dir.path() / "renderer.json";
        return fs::exists(f) ? read(f) : std::string("<none>");
    };
    // Painting: a gpu launch deletes the file, a software one remembers.
    EXPECT_EQ(file_after(std::nullopt, [](auto& s) { s.mark_painted(); }), "<none>");
    // The marker of 77 turns this launch to software, and painting then proves that software
    // works: the mode becomes `remembered` and the marker goes.
    EXPECT_EQ(file_after(R"({"armed":"gpu","armed_by":77})", [](auto& s) { s.mark_painted(); }),
              R"({"remembered":"software"})");
    // Disarming keeps what was remembered.
    EXPECT_EQ(file_after(R"({"remembered":"software"})", [](auto& s) { s.disarm(); }), R"({"remembered":"software"})");
    // A duplicate launch rewrote the file: put our marker back, or the painted state.
    EXPECT_EQ(file_after(std::nullopt,
                         [](auto& s) {
                             // Pid 99 overwrites the marker the way a duplicate launch would. Left
                             // there, the file would no longer name the launch that is still
                             // waiting to paint.
                             save_state(s.decision()->state_file, RenderState{std::nullopt, RenderMode::Gpu, 99});
                             s.restore_after_duplicate();
                         }),
              R"({"armed":"gpu","armed_by":4242})");
    EXPECT_EQ(file_after(R"({"remembered":"software"})",
                         [](auto& s) {
                             // Once painted, the launch has no marker to put back. Restoring one
                             // would make the next launch believe that this one had failed.
                             s.mark_painted();
                             save_state(s.decision()->state_file, RenderState{RenderMode::Software, RenderMode::Software, 99});
                             s.restore_after_duplicate();
                         }),
              R"({"remembered":"software"})");
    // Retrying the GPU before painting keeps this launch armed; after painting the file goes.
    EXPECT_EQ(file_after(R"({"remembered":"software"})", [](auto& s) { EXPECT_TRUE(s.retry_gpu()); }),
              R"({"armed":"software","armed_by":4242})");
    EXPECT_EQ(file_after(R"({"remembered":"software"})",
                         [](auto& s) {
                             // The second mark_painted() is the point here: this launch still runs
                             // in software, yet painting again must not store software as
                             // remembered after the user asked for the GPU.
                             s.mark_painted();
                             EXPECT_TRUE(s.retry_gpu());
                             s.mark_painted();
                         }),
              "<none>");
    // A saved retry is not undone by a later restore or disarm.
    EXPECT_EQ(file_after(R"({"remembered":"software"})",
                         [](auto& s) {
                             // The restore has to write the state as the retry left it, with
                             // `remembered` gone, not as it was decided.
                             EXPECT_TRUE(s.retry_gpu());
                             s.restore_after_duplicate();
                         }),
              R"({"armed":"software","armed_by":4242})");
}

// Without a display no window can paint: a launch that armed a marker there
// would only push the next launch into software rendering.
TEST(RenderMode, HeadlessLaunchLeavesTheStateFileAsItWas) {
    struct Case {
        const char* name;
        std::optional<std::string> before;
        // A plain function pointer, so the lambdas in the table capture nothing and reach the file
        // through the state's decision.
        void (*act)(RenderModeState&);
        std::string after;
    };
    // The marker of 77 survives even disarm(), since this launch never armed one itself. A retry
    // clears the remembered mode, and with no marker to keep the state is empty, so the file goes;
    // with a display the same call leaves {"armed":"software","armed_by":4242}.
    const Case cases[] = {
        {"first start", std::nullopt, [](RenderModeState&) {}, "<none>"},
        {"remembered software", R"({"remembered":"software"})", [](RenderModeState&) {}, R"({"remembered":"software"})"},
        {"another launch's marker", R"({"armed":"gpu","armed_by":77})", [](RenderModeState& s) { s.disarm(); },
         R"({"armed":"gpu","armed_by":77})"},
        {"painted", std::nullopt, [](RenderModeState& s) { s.mark_painted(); }, "<none>"},
        {"duplicate launch put back", R"({"remembered":"software"})",
         [](RenderModeState& s) {
             save_state(s.decision()->state_file, RenderState{std::nullopt, RenderMode::Gpu, 99});
             s.restore_after_duplicate();
         },
         R"({"remembered":"software"})"},
        {"retry asked for arms nothing", R"({"remembered":"software"})",
         [](RenderModeState& s) { EXPECT_TRUE(s.retry_gpu()); }, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto file = dir.path() / "renderer.json";
        if (c.before) write(file, *c.before);
        auto headless = inputs();
        headless.has_display = false;
        RenderModeState state;
        const auto& d = state.decide(dir.path(), headless);
        EXPECT_FALSE(d.marker_in_use);
        EXPECT_TRUE(d.notes.empty());
        c.act(state);
        EXPECT_EQ(fs::exists(file) ? read(file) : std::string("<none>"), c.after);
    }
}

// Three ways to fail: no decision was made, the decision did not come from the stored state, or
// the new state cannot be saved.
TEST(RenderMode, RetryRefusals) {
    RenderModeState none;
    EXPECT_EQ(none.retry_gpu().error(), "the renderer state is not available this launch");
    EXPECT_FALSE(none.status());
    none.mark_painted();  // nothing to write, nothing fails
    EXPECT_TRUE(none.painted());

    test::TempDir dir;
    RenderModeState state;
    state.decide(dir.path(), inputs());
    // Without a file the gpu was chosen by default, so there is no stored choice for a retry to
    // clear.
    EXPECT_EQ(state.retry_gpu().error(), "nothing to undo: this launch's renderer was not chosen from the stored state");

    // A state file that cannot be written: the retry reports it.
    test::TempDir locked;
    write(locked.path() / "renderer.json", R"({"remembered":"software"})");
    RenderModeState soft;
    soft.decide(locked.path(), inputs());
    // Root is not held back by permission bits; the save would succeed and there would be no
    // failure to look at.
    if (::geteuid() != 0) {
        // Without write permission on the folder no entry can be created, renamed or removed in
        // it, whatever the file's own mode.
        fs::permissions(locked.path(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        auto retry = soft.retry_gpu();
        // Put back before the first ASSERT, which would leave the test at once and with it a
        // folder whose contents cannot be deleted.
        fs::permissions(locked.path(), fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_FALSE(retry);
        EXPECT_EQ(retry.error().rfind("could not save the renderer state: ", 0), 0u) << retry.error();
    }
}

TEST(RenderMode, SaveStateIsAtomicAndDeletesWhenEmpty) {
    test::TempDir dir;
    const auto file = dir.path() / "sub" / "renderer.json";
    // "sub" does not exist yet, so this also covers the creation of the parent folder.
    ASSERT_TRUE(save_state(file, RenderState{RenderMode::Software, RenderMode::Gpu, 7}));
    EXPECT_EQ(read(file), R"({"remembered":"software","armed":"gpu","armed_by":7})");
    // A state with no field set is stored as the absence of the file, not as "{}".
    EXPECT_TRUE(save_state(file, RenderState{}));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(save_state(file, RenderState{}));  // already gone: fine

    // The rename fails onto a folder: no temporary file is left behind.
    fs::create_directories(dir.path() / "blocked" / "renderer.json");
    EXPECT_FALSE(save_state(dir.path() / "blocked" / "renderer.json", RenderState{RenderMode::Software, {}, {}}));
    std::size_t entries = 0;
    // The blocking folder must be the one entry left; a forgotten temporary file would fail the
    // name check and raise the count to 2.
    for (const auto& e : fs::directory_iterator(dir.path() / "blocked")) {
        ++entries;
        EXPECT_EQ(e.path().filename(), "renderer.json");
    }
    EXPECT_EQ(entries, 1u);
}

TEST(RenderMode, PersistStateLogsAFailedWriteInsteadOfReturningIt) {
    test::TempDir dir;
    const auto file = dir.path() / "renderer.json";
    persist_state(file, RenderState{RenderMode::Software, {}, {}});
    EXPECT_EQ(read(file), R"({"remembered":"software"})");

    const auto blocked = dir.path() / "blocked" / "renderer.json";
    fs::create_directories(blocked);
    auto& logs = test::LogCapture::instance();
    const std::string line = "warning larkspin::render_mode: could not write the renderer state err=";
    // The capture is shared by the whole process and may already hold this line from another test,
    // so the difference is what counts.
    const auto before = logs.count(line);
    persist_state(blocked, RenderState{RenderMode::Software, {}, {}});
    EXPECT_EQ(logs.count(line) - before, 1u) << logs.text();
    // The path lies in this test's own temporary folder, so its count can be compared with 1
    // directly.
    EXPECT_EQ(logs.count(" path=" + test::log_value(blocked.string())), 1u) << logs.text();
}

}  // namespace
}  // namespace larkspin::render_mode
