// The global shortcuts against a stand-in hot-key facility and a real app.db:
// loading the stored bindings, the four commands' changes, roll-backs and the
// status they answer.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <stdexcept>

#include "app/global_shortcuts/commands.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/wire/codec.hpp"
#include "support/first_start.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

using global_shortcuts::GlobalAction;

// Runs the shortcut service on a pretend desktop whose sets decide how a registration ends, with a
// real database beneath it. Loading reads the stored JSON and registers what it can; set, clear
// and suspend change bindings, registrations and stored text together, and the tests compare those
// three after a change. The fake facility and the test share one desktop, so registrations stay
// visible after the service has taken ownership of the facility. Combinations are compared as
// rendered text, such as Ctrl+Alt+N, whatever spelling was given. A failed set restores the
// earlier bindings, while a failed clear does not.
struct Desktop {
    std::mutex mutex;
    std::set<std::string> ours;       // registered by the service
    std::set<std::string> elsewhere;  // held by another program
    std::set<std::string> refusing;   // refused for another reason
    std::set<std::string> throwing;   // the call itself fails
};

// The service owns the facility, but both it and the test hold the desktop, so a test can change
// the outcome of a later call or look at what is registered.
class FakeFacility final : public global_shortcuts::HotkeyFacility {
public:
    explicit FakeFacility(std::shared_ptr<Desktop> d) : d_(std::move(d)) {}
    // The sets are asked in a fixed order: a throw wins over a refusal, and a refusal over a key
    // that is taken.
    tl::expected<void, std::string> register_one(const global_hotkeys::Hotkey& h, GlobalAction) override {
        std::lock_guard lock(d_->mutex);
        const auto text = global_hotkeys::hotkey_text(h);
        if (d_->throwing.contains(text)) throw std::runtime_error("the desktop went away");
        if (d_->refusing.contains(text)) return tl::unexpected(std::string("the desktop said no"));
        // Inserting fails when this desktop already holds the combination for the service, so a
        // second registration of the same keys gets the same answer as keys held by another
        // program.
        if (d_->elsewhere.contains(text) || !d_->ours.insert(text).second)
            return tl::unexpected("HotKey already registered: " + text);
        return {};
    }
    // Can fail in two ways, by throwing or by answering that the combination is not registered. In
    // both, the set of registrations stays as it was.
    tl::expected<void, std::string> unregister_one(const global_hotkeys::Hotkey& h) override {
        std::lock_guard lock(d_->mutex);
        if (d_->throwing.contains(global_hotkeys::hotkey_text(h))) throw std::runtime_error("the desktop went away");
        if (d_->ours.erase(global_hotkeys::hotkey_text(h)) == 0) return tl::unexpected(std::string("not ours"));
        return {};
    }

private:
    std::shared_ptr<Desktop> d_;
};

// Every test gets its own folder, database and desktop, so stored bindings and registrations do
// not carry over from one test to the next.
class GlobalShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The database must be in place before the application state is built on the same folder.
        auto seeded = test::seed_data_root(tmp.path(), test::FirstStart::AppDatabase);
        ASSERT_TRUE(seeded) << seeded.error();
        state = std::move(*AppState::build(AppPaths::create(tmp.path())));
    }
    // Services made in one test share its desktop, so a second one sees what the first still has
    // registered.
    std::unique_ptr<global_shortcuts::GlobalShortcuts> service(
        global_shortcuts::ShortcutBackend backend = global_shortcuts::ShortcutBackend::Native) {
        return std::make_unique<global_shortcuts::GlobalShortcuts>(backend, std::make_unique<FakeFacility>(desktop));
    }
    // A failed read and a missing setting both come back empty; a test that expects text fails on
    // either.
    std::optional<std::string> stored() {
        auto v = preferences::read_app_setting(state->app_pool(), global_shortcuts::kStoredKey);
        return v ? *v : std::nullopt;
    }
    // Writes past the service, which is how a test plants text that the service itself would not
    // have stored.
    void store(const std::string& json) {
        ASSERT_TRUE(preferences::upsert_app_setting(state->app_pool(), global_shortcuts::kStoredKey, json,
                                                    preferences::SettingType::Json));
    }
    // Turns the answer into its JSON, or into the error's text after "error: ", so that a whole
    // result can be compared as one string.
    std::string set(global_shortcuts::GlobalShortcuts& s, GlobalAction a, std::optional<std::string> combo) {
        auto answer = global_shortcuts::set(s, state->app_pool(), a, combo);
        return answer ? wire::to_json(*answer) : "error: " + answer.error().to_string();
    }

    TempDir tmp;
    std::shared_ptr<AppState> state;
    std::shared_ptr<Desktop> desktop = std::make_shared<Desktop>();
};

// One stored member: the exact action name, the text re-rendered when it parses.
TEST(ShortcutEntry, KeepsExactNamesAndRendersParsedTexts) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::pair<GlobalAction, std::string>> kept;
    };
    const Case cases[] = {
        {"toggleLike", "ctrl+alt+l", std::pair{GlobalAction::ToggleLike, std::string("Ctrl+Alt+L")}},
        {"TogglePlayback", "Ctrl+Alt+P", std::nullopt},
        {"next", "", std::nullopt},
        {"next", "Ctrl+", std::pair{GlobalAction::Next, std::string("Ctrl+")}},
    };
    for (const auto& c : cases) EXPECT_EQ(global_shortcuts::shortcut_entry(c.name, c.text), c.kept) << c.name;
}

// Suspension under the native backend hides every recorded outcome; a binding
// with no outcome yet is unavailable.
TEST(ShortcutStatusEntry, SuspendedUnavailableOrTheRecordedOutcome) {
    // No facility is needed, since a status entry is worked out from the recorded states and the
    // flag alone.
    global_shortcuts::GlobalShortcuts s(global_shortcuts::ShortcutBackend::Native, nullptr);
    s.states[GlobalAction::Next] = global_shortcuts::state::Refused{"the desktop said no"};
    EXPECT_EQ(wire::to_json(global_shortcuts::shortcut_status_entry(s, GlobalAction::Next, "Ctrl+Alt+N")),
              R"({"action":"next","combo":"Ctrl+Alt+N","state":{"kind":"refused","message":"the desktop said no"},)"
              R"("trigger":null})");
    EXPECT_EQ(wire::to_json(global_shortcuts::shortcut_status_entry(s, GlobalAction::Previous, "Ctrl+Alt+B").state),
              R"({"kind":"unavailable"})");
    // The refusal recorded above is still there; suspension only covers it in what is reported.
    s.suspended = true;
    EXPECT_EQ(wire::to_json(global_shortcuts::shortcut_status_entry(s, GlobalAction::Next, "Ctrl+Alt+N").state),
              R"({"kind":"suspended"})");
}

TEST_F(GlobalShortcutsTest, NothingStoredMeansNothingBound) {
    auto s = service();
    global_shortcuts::load_and_register(*s, state->app_pool());
    EXPECT_EQ(wire::to_json(global_shortcuts::status(*s)), R"({"backend":"native","bindings":[],"rejected":null})");
    EXPECT_TRUE(desktop->ours.empty());
}

TEST_F(GlobalShortcutsTest, LoadingKeepsWhatItCanAndRegistersInActionOrder) {
    // "play" is no action and "TogglePlayback" has the wrong case, so both are dropped, as is the
    // empty volumeUp. "previous" stays as invalid. "next" and "toggleLike" want the same keys;
    // next comes first in action order and gets them, so toggleLike is reported as taken.
    store(R"({"play":"Ctrl+Alt+1","TogglePlayback":"Ctrl+Alt+2","next":"ctrl+alt+n","previous":"Ctrl+",)"
          R"("toggleLike":"ctrl+alt+n","volumeUp":""})");
    auto s = service();
    global_shortcuts::load_and_register(*s, state->app_pool());
    EXPECT_EQ(wire::to_json(global_shortcuts::status(*s)),
              R"({"backend":"native","bindings":[)"
              R"({"action":"next","combo":"Ctrl+Alt+N","state":{"kind":"active"},"trigger":null},)"
              R"({"action":"previous","combo":"Ctrl+","state":{"kind":"invalid","reason":"empty"},"trigger":null},)"
              R"({"action":"toggleLike","combo":"Ctrl+Alt+N","state":{"kind":"taken"},"trigger":null}],)"
              R"("rejected":null})");
    // A list, text that is not JSON and a number where text belongs: one value of the wrong type
    // is enough to discard the whole setting. Loading goes on with no bindings.
    for (const char* text : {"[1,2]", "not json", R"({"next":5})"}) {
        store(text);
        auto fresh = service();
        global_shortcuts::load_and_register(*fresh, state->app_pool());
        EXPECT_TRUE(global_shortcuts::status(*fresh).bindings.empty()) << text;
    }
}

// A registration call that fails outright is refused with its failure's text; the
// bindings after it still register, and a release that fails the same way is
// passed over.
TEST_F(GlobalShortcutsTest, ARegistrationThatFailsOutrightIsRefusedAndTheOthersGoOn) {
    store(R"({"next":"Ctrl+Alt+X","previous":"Ctrl+Alt+V"})");
    // Action order puts next before previous, so the call that throws comes first and the test can
    // show that the loop goes on after it.
    desktop->throwing.insert("Ctrl+Alt+X");
    auto s = service();
    global_shortcuts::load_and_register(*s, state->app_pool());
    EXPECT_EQ(wire::to_json(global_shortcuts::status(*s)),
              R"({"backend":"native","bindings":[)"
              R"({"action":"next","combo":"Ctrl+Alt+X","state":{"kind":"refused","message":"the desktop went away"},)"
              R"("trigger":null},)"
              R"({"action":"previous","combo":"Ctrl+Alt+V","state":{"kind":"active"},"trigger":null}],)"
              R"("rejected":null})");
    EXPECT_EQ(desktop->ours, std::set<std::string>{"Ctrl+Alt+V"});

    // The combination is registered by now; from here on its release throws.
    desktop->throwing.insert("Ctrl+Alt+V");
    // Releasing is called here with the service's lock already held, as it works on the shared
    // bindings.
    const auto turn = s->lock.hold();
    global_shortcuts::release_bindings(*s);
    // Still registered because the release threw before erasing it. That the test gets here shows
    // that the exception did not escape.
    EXPECT_EQ(desktop->ours, std::set<std::string>{"Ctrl+Alt+V"});
}

TEST_F(GlobalShortcutsTest, WithoutABackendUsableCombinationsAreUnavailableAndBadOnesStayInvalid) {
    // Two blanks are kept and reported as empty, unlike the text of no characters in the loading
    // test, which is dropped. "N" is a usable key but has no modifier.
    store(R"({"togglePlayback":"Ctrl+Alt+P","next":"  ","previous":"N","volumeUp":"Ctrl+Alt+U"})");
    // Without a backend a combination is still checked for being valid, so the user learns of a
    // bad one even where none can be registered.
    auto s = service(global_shortcuts::ShortcutBackend::Unavailable);
    global_shortcuts::load_and_register(*s, state->app_pool());
    EXPECT_EQ(wire::to_json(global_shortcuts::status(*s)),
              R"({"backend":"unavailable","bindings":[)"
              R"({"action":"togglePlayback","combo":"Ctrl+Alt+P","state":{"kind":"unavailable"},"trigger":null},)"
              R"({"action":"next","combo":"  ","state":{"kind":"invalid","reason":"empty"},"trigger":null},)"
              R"({"action":"previous","combo":"N","state":{"kind":"invalid","reason":"needsModifier"},"trigger":null},)"
              R"({"action":"volumeUp","combo":"Ctrl+Alt+U","state":{"kind":"unavailable"},"trigger":null}],)"
              R"("rejected":null})");
    EXPECT_TRUE(desktop->ours.empty());
}

TEST_F(GlobalShortcutsTest, SetBindsMovesAndUnbinds) {
    auto s = service();
    global_shortcuts::load_and_register(*s, state->app_pool());
    // The answer and the stored text both have the rendered spelling, not the one typed in.
    EXPECT_EQ(set(*s, GlobalAction::Next, "ctrl+alt+arrowright"),
              R"({"backend":"native","bindings":[{"action":"next","combo":"Ctrl+Alt+ArrowRight",)"
              R"("state":{"kind":"active"},"trigger":null}],"rejected":null})");
    EXPECT_EQ(stored(), R"({"next":"Ctrl+Alt+ArrowRight"})");
    // The combination moves to the new action.
    const auto moved = set(*s, GlobalAction::TogglePlayback, " Ctrl+Alt+ArrowRight ");
    EXPECT_EQ(moved, R"({"backend":"native","bindings":[{"action":"togglePlayback","combo":"Ctrl+Alt+ArrowRight",)"
                     R"("state":{"kind":"active"},"trigger":null}],"rejected":null})");
    EXPECT_EQ(stored(), R"({"togglePlayback":"Ctrl+Alt+ArrowRight"})");
    // One registration remains. The old one had to be released before the new action could
    // register the same keys, or it would have come back as taken.
    EXPECT_EQ(desktop->ours, (std::set<std::string>{"Ctrl+Alt+ArrowRight"}));
    set(*s, GlobalAction::VolumeUp, "Ctrl+Alt+ArrowUp");
    EXPECT_EQ(stored(), R"({"togglePlayback":"Ctrl+Alt+ArrowRight","volumeUp":"Ctrl+Alt+ArrowUp"})");
    set(*s, GlobalAction::VolumeUp, "   ");  // blank unbinds
    set(*s, GlobalAction::Next, std::nullopt);  // unbinding nothing stores the set again
    EXPECT_EQ(stored(), R"({"togglePlayback":"Ctrl+Alt+ArrowRight"})");
    EXPECT_EQ(desktop->ours, (std::set<std::string>{"Ctrl+Alt+ArrowRight"}));
}

TEST_F(GlobalShortcutsTest, RefusedChangesAreRolledBackAndNotStored) {
    auto s = service();
    global_shortcuts::load_and_register(*s, state->app_pool());
    set(*s, GlobalAction::Next, "Ctrl+Alt+N");
    // Two kinds of failure: keys held by another program are reported as taken, while the other
    // refusal carries the desktop's own words.
    desktop->elsewhere.insert("Ctrl+Alt+P");
    desktop->refusing.insert("Ctrl+Alt+R");
    EXPECT_EQ(set(*s, GlobalAction::TogglePlayback, "ctrl+alt+p"),
              R"({"backend":"native","bindings":[{"action":"next","combo":"Ctrl+Alt+N","state":{"kind":"active"},)"
              R"("trigger":null}],"rejected":{"action":"togglePlayback","combo":"Ctrl+Alt+P","state":{"kind":"taken"}}})");
    // Next is already bound, so this tries to replace a working combination. After the refusal the
    // old one must be both listed and registered again, which the checks below confirm.
    const auto refused = global_shortcuts::set(*s, state->app_pool(), GlobalAction::Next, std::string("Ctrl+Alt+R"));
    ASSERT_TRUE(refused && refused->rejected);
    EXPECT_EQ(wire::to_json(refused->rejected->state), R"({"kind":"refused","message":"the desktop said no"})");
    EXPECT_EQ(refused->bindings.at(0).combo, "Ctrl+Alt+N");
    // Trimmed to "Ctrl+" in the answer. It cannot be parsed, so it is turned down as invalid.
    const auto invalid = global_shortcuts::set(*s, state->app_pool(), GlobalAction::Previous, std::string(" Ctrl+ "));
    ASSERT_TRUE(invalid && invalid->rejected);
    EXPECT_EQ(wire::to_json(*invalid->rejected),
              R"({"action":"previous","combo":"Ctrl+","state":{"kind":"invalid","reason":"empty"}})");
    EXPECT_EQ(stored(), R"({"next":"Ctrl+Alt+N"})");
    EXPECT_EQ(desktop->ours, (std::set<std::string>{"Ctrl+Alt+N"}));
}

// A combo is trimmed of every Unicode blank, not only ASCII ones: a no-break or
// ideographic space around it still binds the keys, and blanks alone unbind.
TEST_F(GlobalShortcutsTest, CombosAreTrimmedOfUnicodeWhiteSpace) {
    auto s = service();
    global_shortcuts::load_and_register(*s, state->app_pool());
    struct Case {
        GlobalAction action;
        const char* combo;
        const char* stored;
    };
    // The cases build on one another: the first binds next, the second adds togglePlayback, and
    // the third has only blanks and so removes next again.
    const Case cases[] = {
        {GlobalAction::Next, "\u00A0Ctrl+Alt+N\u00A0", R"({"next":"Ctrl+Alt+N"})"},
        {GlobalAction::TogglePlayback, "\u3000 ctrl+alt+p\u3000", R"({"next":"Ctrl+Alt+N","togglePlayback":"Ctrl+Alt+P"})"},
        {GlobalAction::Next, "\u00A0\u3000 ", R"({"togglePlayback":"Ctrl+Alt+P"})"},
    };
    for (const auto& c : cases) {
        const auto answer = global_shortcuts::set(*s, state->app_pool(), c.action, std::string(c.combo));
        ASSERT_TRUE(answer) << c.combo;
        EXPECT_FALSE(answer->rejected) << c.combo;
        EXPECT_EQ(stored(), c.stored) << c.combo;
    }
    EXPECT_EQ(desktop->ours, (std::set<std::string>{"Ctrl+Alt+P"}));
}

// Suspending releases every registration and stores nothing; a second suspend
// changes nothing; resuming, a set and a clear each end the suspension.
TEST_F(GlobalShortcutsTest, SuspensionLastsUntilResumedSetOrCleared) {
    auto s = service();
    global_shortcuts::load_and_register(*s, state->app_pool());
    set(*s, GlobalAction::Next, "Ctrl+Alt+N");
    set(*s, GlobalAction::TogglePlayback, "Ctrl+Alt+P");
    const std::set<std::string> both{"Ctrl+Alt+N", "Ctrl+Alt+P"};
    // Joins the states in the order of the bindings, so one string comparison checks both their
    // number and their kinds.
    const auto kinds = [&] {
        std::string out;
        for (const auto& b : global_shortcuts::status(*s).bindings) out += wire::to_json(b.state);
        return out;
    };
    const std::string suspended = R"({"kind":"suspended"}{"kind":"suspended"})";
    const std::string active = R"({"kind":"active"}{"kind":"active"})";

    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_FALSE(global_shortcuts::suspend(*s, true).rejected);
        EXPECT_TRUE(desktop->ours.empty());
        EXPECT_EQ(kinds(), suspended);
    }
    // Suspending has not touched the setting, so a program that ends while suspended finds its
    // bindings at the next start.
    EXPECT_EQ(stored(), R"({"next":"Ctrl+Alt+N","togglePlayback":"Ctrl+Alt+P"})");
    global_shortcuts::suspend(*s, false);
    EXPECT_EQ(desktop->ours, both);
    EXPECT_EQ(kinds(), active);
    global_shortcuts::suspend(*s, false);  // already running: registered once, not again
    EXPECT_EQ(desktop->ours, both);
    EXPECT_EQ(kinds(), active);

    // A set while suspended registers every binding, the new one included.
    global_shortcuts::suspend(*s, true);
    set(*s, GlobalAction::VolumeUp, "Ctrl+Alt+U");
    // The two earlier combinations had been released, so the set had to register them again along
    // with its own.
    EXPECT_EQ(desktop->ours, (std::set<std::string>{"Ctrl+Alt+N", "Ctrl+Alt+P", "Ctrl+Alt+U"}));
    EXPECT_EQ(kinds(), active + R"({"kind":"active"})");

    // A rejected set while suspended ends the suspension too, with the old bindings.
    global_shortcuts::suspend(*s, true);
    // The answer's content does not matter here; the call is made for its effect on the
    // registrations, checked next.
    EXPECT_NE(set(*s, GlobalAction::Previous, "Ctrl+"), "");
    EXPECT_EQ(desktop->ours, (std::set<std::string>{"Ctrl+Alt+N", "Ctrl+Alt+P", "Ctrl+Alt+U"}));

    global_shortcuts::suspend(*s, true);
    const auto cleared = global_shortcuts::clear(*s, state->app_pool());
    ASSERT_TRUE(cleared);
    EXPECT_EQ(wire::to_json(*cleared), R"({"backend":"native","bindings":[],"rejected":null})");
    // Clearing stores an empty object and does not remove the setting.
    EXPECT_EQ(stored(), "{}");
    // Were the flag still set, bindings added later would be reported as suspended.
    EXPECT_FALSE(s->suspended);
    set(*s, GlobalAction::Next, "Ctrl+Alt+N");
    EXPECT_EQ(desktop->ours, (std::set<std::string>{"Ctrl+Alt+N"}));
}

// A save the database refuses: a set puts the previous bindings and their
// registrations back and fails with the database's text; a clear stays cleared.
TEST_F(GlobalShortcutsTest, ARefusedSaveFailsWithTheDatabaseError) {
    auto s = service();
    global_shortcuts::load_and_register(*s, state->app_pool());
    set(*s, GlobalAction::Next, "Ctrl+Alt+N");
    // The first binding is already saved at this point. Both triggers are there because writing
    // the setting may insert a row or update the existing one; aborting makes the statement fail
    // with the given word.
    ASSERT_TRUE(state->app_pool().with_connection([](db::SqliteConnection& c) {
        return c.exec(
            "CREATE TRIGGER refuse_insert BEFORE INSERT ON app_setting WHEN NEW.key = 'shortcuts.global' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;"
            "CREATE TRIGGER refuse_update BEFORE UPDATE ON app_setting WHEN NEW.key = 'shortcuts.global' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }));
    const auto failed = set(*s, GlobalAction::TogglePlayback, "Ctrl+Alt+P");
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(failed.rfind("error: database error: ", 0), 0U) << failed;
    EXPECT_NE(failed.find("refused"), std::string::npos) << failed;
    EXPECT_EQ(wire::to_json(global_shortcuts::status(*s)),
              R"({"backend":"native","bindings":[{"action":"next","combo":"Ctrl+Alt+N",)"
              R"("state":{"kind":"active"},"trigger":null}],"rejected":null})");
    // The new combination had been registered before the save failed, so it has to be released
    // again, leaving only the old one.
    EXPECT_EQ(desktop->ours, (std::set<std::string>{"Ctrl+Alt+N"}));
    EXPECT_EQ(stored(), R"({"next":"Ctrl+Alt+N"})");

    const auto cleared = global_shortcuts::clear(*s, state->app_pool());
    ASSERT_FALSE(cleared);
    EXPECT_EQ(cleared.error().to_string().rfind("database error: ", 0), 0U) << cleared.error().to_string();
    // Bindings and registrations are gone although the call failed: the user asked for the keys to
    // be let go, and a failed save does not bring them back.
    EXPECT_TRUE(global_shortcuts::status(*s).bindings.empty());
    EXPECT_TRUE(desktop->ours.empty());
}

// A registration that fails is logged with its state's name, a refusal with
// its own text, so the reason is in the log and not only its kind.
TEST_F(GlobalShortcutsTest, AFailedRegistrationLogsTheStateByName) {
    auto s = service();
    desktop->elsewhere.insert("Ctrl+Alt+P");
    desktop->refusing.insert("Ctrl+Alt+R");
    LogCapture::instance();
    set(*s, GlobalAction::TogglePlayback, "Ctrl+Alt+P");
    set(*s, GlobalAction::Next, "Ctrl+Alt+R");
    const auto logged = LogCapture::instance().text();
    // A plain state is logged as its bare name. The refusal contains spaces and quotes, so the log
    // puts it in quotes and escapes the inner ones.
    for (const std::string line :
         {"global shortcut not registered action=togglePlayback combo=Ctrl+Alt+P state=Taken",
          R"(global shortcut not registered action=next combo=Ctrl+Alt+R state="Refused { message: \"the desktop said no\" }")"})
        EXPECT_NE(logged.find(line), std::string::npos) << line << "\n" << logged;
}

// The answer keeps its record; the log tells what the refused name should be.
TEST_F(GlobalShortcutsTest, ARefusedKeyNameIsLoggedWithTheValidNames) {
    auto s = service();
    LogCapture::instance();
    // "Right" is not accepted as a key name. The answer holds just the trimmed text and the
    // reason, and nothing is bound.
    EXPECT_EQ(set(*s, GlobalAction::Next, " Ctrl+Right "),
              R"({"backend":"native","bindings":[],"rejected":{"action":"next","combo":"Ctrl+Right",)"
              R"("state":{"kind":"invalid","reason":"unsupportedKey"}}})");
    const auto logged = LogCapture::instance().text();
    // The capture also holds lines from earlier tests, so the last match is the one to look at. If
    // there is none, taking the substring throws and the test fails.
    const auto line = logged.substr(logged.rfind("global shortcut not usable"));
    EXPECT_EQ(line.rfind("global shortcut not usable action=next combo=Ctrl+Right reason=unsupportedKey why=", 0), 0u)
        << line;
    // The log goes further than the answer: it names the key that was probably meant and lists the
    // names that are accepted.
    EXPECT_NE(line.find("Right is no key name (the key it names is ArrowRight)"), std::string::npos) << line;
    EXPECT_NE(line.find("keys: A to Z, 0 to 9, F1 to F24, Space, ArrowUp"), std::string::npos) << line;
    EXPECT_TRUE(desktop->ours.empty());
}

}  // namespace
}  // namespace larkspin::test
