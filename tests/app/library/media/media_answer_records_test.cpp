// The answers the interface gets about clips, canvases, detached queues, radio
// playlist files and chapters: exactly these keys, in this order, nulls written
// out; and a stored chapter list read back as a whole or not at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/library/media/clip_records.hpp"
#include "app/library/media/media_answers.hpp"
#include "app/queue/detached/queue_view.hpp"
#include "core/podcast/chapter.hpp"
#include "core/radio_playlist/radio_playlist.hpp"
#include "core/wire/codec.hpp"

namespace larkspin {
namespace {

using library::clips::ClipOrigin;

// Compares serialised text with literal JSON, so a renamed, reordered or dropped key fails just as
// a wrong value does. Two tests build values in memory and run them through wire::to_json. The
// last goes the other way through wire::from_json, writes the result back, and then feeds in lists
// that must be refused. The tests share no state and can run in any order.
TEST(MediaAnswerRecords, ClipsAreTaggedByKindFirst) {
    using library::clips::LibraryTrackClip;
    using library::clips::LocalTrackClip;
    using library::clips::RemoteTrackClip;
    using library::clips::ServerTrackClip;
    using library::clips::ShareTrackClip;
    // A server clip carries no data of its own, so the tag is the whole object.
    EXPECT_EQ(wire::to_json(RemoteTrackClip{ServerTrackClip{}}), R"({"kind":"server"})");
    EXPECT_EQ(wire::to_json(RemoteTrackClip{LocalTrackClip{"/c/a.mp4", ClipOrigin::ClipsDir}}),
              R"({"kind":"local","localPath":"/c/a.mp4","origin":"clips_dir"})");
    EXPECT_EQ(wire::to_json(LibraryTrackClip{ShareTrackClip{"http://127.0.0.1:9/m/x", ClipOrigin::Itself}}),
              R"({"kind":"share","url":"http://127.0.0.1:9/m/x","origin":"itself"})");
    // The same LocalTrackClip went through RemoteTrackClip above; both wrappers must give it the
    // same tag and keys.
    EXPECT_EQ(wire::to_json(LibraryTrackClip{LocalTrackClip{"/m/a.mp4", ClipOrigin::Sibling}}),
              R"({"kind":"local","localPath":"/m/a.mp4","origin":"sibling"})");
}

TEST(MediaAnswerRecords, CanvasesQueuesAndPlaylistEntriesWriteEveryKey) {
    EXPECT_EQ(wire::to_json(library::TrackCanvas{"/c/v.mp4"}), R"({"localPath":"/c/v.mp4"})");
    EXPECT_EQ(wire::to_json(library::PluginCanvas{"https://cdn.test/v.mp4", "canvas.demo"}),
              R"({"url":"https://cdn.test/v.mp4","pluginId":"canvas.demo"})");

    queue::DetachedQueueView view;
    // With the four optional fields empty, their keys must still appear, as null.
    view.entries.push_back({"/m/a.flac", "a", std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    view.entries.push_back({"ep-7", "Episode", "Channel", "ch-1", "ab12", 61'000});
    view.index = 1;
    EXPECT_EQ(wire::to_json(view),
              R"({"entries":[{"id":"/m/a.flac","title":"a","artist":null,"artist_id":null,"artwork_hash":null,)"
              R"("duration_ms":null},{"id":"ep-7","title":"Episode","artist":"Channel","artist_id":"ch-1",)"
              R"("artwork_hash":"ab12","duration_ms":61000}],"index":1})");
    // A default view must write an empty array and index 0, not null or missing keys.
    EXPECT_EQ(wire::to_json(queue::DetachedQueueView{}), R"({"entries":[],"index":0})");

    const std::vector<radio_playlist::PlaylistFileEntry> entries = {{"http://a.test/s", std::nullopt},
                                                                     {"http://b.test/s", "B"}};
    EXPECT_EQ(wire::to_json(entries), R"([{"url":"http://a.test/s","title":null},{"url":"http://b.test/s","title":"B"}])");
}

TEST(MediaAnswerRecords, AStoredChapterListReadsWholeOrNotAtAll) {
    using podcast::Chapter;
    // A chapter reads from an object, with its keys in any order and unknown ones such as img
    // passed over, or from an array holding start and title by position.
    auto both_forms = wire::from_json<std::vector<Chapter>>(R"([{"title":"Intro","start_ms":0,"img":"x"},[90000,"Two"]])");
    ASSERT_TRUE(both_forms) << both_forms.error();
    EXPECT_EQ(*both_forms, (std::vector<Chapter>{{0, "Intro"}, {90'000, "Two"}}));
    // Whichever form was read, the object form is written back, with start_ms first and img gone.
    EXPECT_EQ(wire::to_json(*both_forms), R"([{"start_ms":0,"title":"Intro"},{"start_ms":90000,"title":"Two"}])");

    // Pairs an input with the start of its error. In the first row the first chapter is complete,
    // yet the second one's missing title refuses the whole list.
    const std::pair<const char*, const char*> refused[] = {
        {R"([{"start_ms":0,"title":"a"},{"start_ms":5}])", "missing field `title`"},
        {R"([{"title":"a"}])", "missing field `start_ms`"},
        {"[[5]]", "invalid length 1, expected struct Chapter with 2 elements"},
        {R"([{"start_ms":-1,"title":"a"}])", "invalid value: integer `-1`, expected u64"},
        {R"([{"start_ms":1,"title":"a","title":"b"}])", "duplicate field `title`"},
        {R"([{"start_ms":1.5,"title":"a"}])", "invalid type: floating point `1.5`, expected u64"},
    };
    for (const auto& [text, want] : refused) {
        auto read = wire::from_json<std::vector<Chapter>>(text);
        ASSERT_FALSE(read) << text;
        // Compares just the beginning, so the error may go on after the wanted text.
        EXPECT_TRUE(read.error().starts_with(want)) << text << " gave: " << read.error();
    }
}

}  // namespace
}  // namespace larkspin
