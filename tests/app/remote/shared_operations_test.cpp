// Small operations that the remote and podcast code share: cached artwork files,
// feed-failure codes, the local placeholder namespace, the mirror's progress,
// and the file names of imported server tracks.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "app/remote/artwork.hpp"
#include "app/remote/changes/account_writes.hpp"
#include "app/remote/import_names.hpp"
#include "app/remote/local_namespace.hpp"
#include "app/remote/media_tickets.hpp"
#include "app/remote/mirror_progress.hpp"
#include "app/remote/podcast_records.hpp"
#include "app/tasks/registry.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/event_bus.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

// An extension order decides between several files sharing one key: png is expected over both gif
// and webp, even though the webp was there first.
TEST(FindCachedFile, TakesTheFirstExtensionThatIsARegularFile) {
    TempDir tmp;
    const auto touch = [&](const std::string& name) { std::ofstream(tmp.path() / name) << "x"; };
    EXPECT_FALSE(remote::artwork::find_cached_file(tmp.path(), "ab"));
    touch("ab.webp");
    EXPECT_EQ(remote::artwork::find_cached_file(tmp.path(), "ab"), tmp.path() / "ab.webp");
    touch("ab.gif");
    touch("ab.png");
    EXPECT_EQ(remote::artwork::find_cached_file(tmp.path(), "ab"), tmp.path() / "ab.png");
    // A directory named cd.jpg must be passed over and the search must go on to cd.gif, so a check
    // that the path merely exists would not be enough.
    std::filesystem::create_directories(tmp.path() / "cd.jpg");
    touch("cd.gif");
    EXPECT_EQ(remote::artwork::find_cached_file(tmp.path(), "cd"), tmp.path() / "cd.gif") << "a folder is no file";
    // The file sub/x.jpg really is there, so an empty result can come only from the key being
    // turned down for its separator, not from a missing file.
    std::filesystem::create_directories(tmp.path() / "sub");
    std::ofstream(tmp.path() / "sub" / "x.jpg") << "x";
    EXPECT_FALSE(remote::artwork::find_cached_file(tmp.path(), "sub/x")) << "no way out of the folder";
}

TEST(FeedFailureCodes, KnowTheFixedOnesAndHttpStatuses) {
    // An http_ code passes on its shape: three digits are enough, so http_999 counts although no
    // such status is in common use.
    for (const char* code : {"too_large", "unreached", "invalid_feed", "address_refused", "too_many_redirects",
                             "destination_refused", "http_404", "http_999"})
        EXPECT_TRUE(remote::podcasts::is_feed_failure_code(code)) << code;
    // These are near misses: four digits, a letter among the digits, no digits, the wrong case and
    // the empty string. Matching is exact and case-sensitive.
    for (const char* code : {"", "http_4040", "http_40a", "HTTP_404", "Too_large", "http_"})
        EXPECT_FALSE(remote::podcasts::is_feed_failure_code(code)) << code;
}

TEST(LocalNamespace, RefusesOnlyCreationsNamedInsideIt) {
    // Each id comes close to the prefix "local:" without starting with it: another case, the
    // prefix further in, or the prefix cut short. All must come back with the id unchanged.
    for (const char* id : {"Local:x", "x-local:", "loca", "p1"}) {
        auto passed = remote::drain::reject_local_namespace_id({id, "http://u"});
        ASSERT_TRUE(passed) << id;
        EXPECT_EQ(passed->id, id);
    }
    // The bare prefix is refused just like a full placeholder id, so nothing has to follow the
    // colon.
    for (const char* id : {"local:", "local:9b2c"}) {
        auto refused = remote::drain::reject_local_namespace_id({id, std::nullopt});
        ASSERT_FALSE(refused) << id;
        EXPECT_EQ(refused.error().text(), "the server named the creation inside the local placeholder namespace");
        EXPECT_EQ(refused.error().kind, remote::RemoteErrorKind::Permanent);
        // The refusal is decided from the id alone, so there is no HTTP status to carry. Permanent
        // is the kind callers see.
        EXPECT_FALSE(refused.error().status);
    }
}

TEST(CatalogueMirrorProgress, SendsTheCountsAsGivenAndSetsTheTaskToNoneBelowZero) {
    auto app = std::make_shared<framework::AppHandle>();
    app->events = framework::EventBus::create();
    // The listener and the check below both take this lock, so the vector is not read while a
    // delivery appends to it.
    std::mutex mutex;
    std::vector<std::string> sent;
    auto sub = app->events->listen("remote:mirror-progress", [&](const framework::Event& e) {
        std::lock_guard lock(mutex);
        sent.push_back(e.payload_json);
    });
    auto registry = TaskRegistry::create(app);
    auto task = registry->start(TaskKind::CatalogueMirror, 0);
    // The event carries -3 as given, but the task's count is unsigned and must be set to 0; a
    // plain conversion would turn -3 into a huge number.
    remote::mirror::report_progress(*app, &task, "albums", -3, 10);
    // With no task the event still goes out and the registry stays as it was, which is why the
    // total checked below is 10 and not 9.
    remote::mirror::report_progress(*app, nullptr, "tracks", 4, 9);
    {
        std::lock_guard lock(mutex);
        // Nothing waits before this comparison, so both events must have been delivered by the
        // time report_progress returns. It also fixes their order and the order of the JSON
        // members.
        EXPECT_EQ(sent, (std::vector<std::string>{R"({"phase":"albums","done":-3,"total":10})",
                                                  R"({"phase":"tracks","done":4,"total":9})"}));
    }
    const auto tasks = registry->snapshot();
    ASSERT_EQ(tasks.size(), 1U);
    EXPECT_EQ(tasks[0].current, 0U);
    EXPECT_EQ(tasks[0].total, 10U);
}

// Unlike a cache name, an imported file gets no stand-in extension: nothing
// left means no extension at all.
TEST(ImportNames, ExtensionKeepsUpToEightLettersAndDigits) {
    // Characters are filtered out rather than ending the extension: "flac?x=1" loses "?" and "="
    // and becomes "flacx1". Letters are lowered, and the ten letters of "abcdefghij" are cut to
    // eight.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {" .MP3 ", "mp3"}, {"flac?x=1", "flacx1"}, {"abcdefghij", "abcdefgh"}, {"..ogg", "ogg"},
        {"?!.", ""},       {"", ""},               {std::nullopt, ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(remote::import::clean_extension(in), out) << in.value_or("(none)");
}

TEST(ImportNames, SanitiseComponentsAndBuildTrackStems) {
    using remote::import::sanitize_file_name;
    struct Case {
        std::string in;
        std::string out;
    };
    // This is 70 bytes: 59 letters, a dot, a blank and nine more letters. Cutting at 60 leaves the
    // dot at the end, so trailing dots must be stripped after the cut to give the 59 letters
    // expected.
    const std::string seventy = std::string(59, 'n') + ". " + std::string(9, 'z');
    // Reserved device names are matched without regard to case and up to the first dot, so
    // "com1.tar.gz" falls back while "lpt0" is kept. Trailing dots and blanks go, a leading dot
    // stays, and a tab becomes "_" while byte 7F is left alone.
    const Case names[] = {
        {"AUX.txt", "Untitled"}, {"a:b?", "a_b_"},       {"name. . ", "name"},     {".hidden", ".hidden"},
        {"lpt9", "Untitled"},    {"lpt0", "lpt0"},       {"com1.tar.gz", "Untitled"}, {"tab\there", "tab_here"},
        {"", "Untitled"},        {"...", "Untitled"},    {seventy, std::string(59, 'n')},
        {std::string(61, 'e') + "\xC3\xA9", std::string(60, 'e')},
        {"\xC3\xA9t\xC3\xA9\x7F", "\xC3\xA9t\xC3\xA9\x7F"},
    };
    for (const auto& c : names) EXPECT_EQ(sanitize_file_name(c.in, "Untitled"), c.out) << c.in;

    using remote::import::track_file_stem;
    // The disc number is shown from disc 2 on, and the track number is padded to two digits.
    EXPECT_EQ(track_file_stem(3, 1, "Title"), "03 - Title");
    EXPECT_EQ(track_file_stem(3, 2, "Title"), "2-03 - Title");
    // Track 0 is kept as "00" behind a disc prefix, but without a disc it is dropped, as the case
    // two lines on shows.
    EXPECT_EQ(track_file_stem(0, 2, "Title"), "2-00 - Title");
    EXPECT_EQ(track_file_stem(12, std::nullopt, "Title"), "12 - Title");
    EXPECT_EQ(track_file_stem(0, std::nullopt, "Title"), "Title");
    // A disc number without a track number is left out altogether.
    EXPECT_EQ(track_file_stem(std::nullopt, 2, "Title"), "Title");
    EXPECT_EQ(track_file_stem(std::nullopt, std::nullopt, "?"), "_");
    EXPECT_EQ(track_file_stem(std::nullopt, std::nullopt, ""), "Untitled");
}

// The separator is the pair "; ", so "A;B" stays one value. Pieces are trimmed and empty ones
// dropped: in "; ;" the first piece is empty and the lone ";" left over is a value.
TEST(TagValuesForTheServer, OnlyASemicolonAndABlankSeparate) {
    const struct {
        std::string_view text;
        std::vector<std::string> values;
    } cases[] = {
        {"Artist A; Artist B;  ; Artist C", {"Artist A", "Artist B", "Artist C"}},
        {"A;B", {"A;B"}},
        {"  Solo  ", {"Solo"}},
        {"; ;", {";"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(remote::split_tag_values(c.text), c.values) << c.text;
}

TEST(CanvasUrl, OnlyAServerRelativePathJoinsTheBaseAddress) {
    constexpr std::string_view kBase = "https://music.example:8443";
    EXPECT_EQ(remote::canvas_url(kBase, "/canvas/1.mp4"), "https://music.example:8443/canvas/1.mp4");
    // "//host/x" begins with a slash but names another host under URL rules, so testing the first
    // character alone would let it through. The empty path is refused as well.
    for (const std::string_view path : {"canvas/1.mp4", "//host/x", "", "https://elsewhere/x"}) {
        const auto url = remote::canvas_url(kBase, path);
        ASSERT_FALSE(url) << path;
        EXPECT_EQ(url.error().to_string(), "remote server returned a non-relative canvas URL") << path;
    }
}

}  // namespace
}  // namespace larkspin::test
