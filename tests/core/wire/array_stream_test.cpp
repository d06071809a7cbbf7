// A JSON array read in pieces: whatever the cut, the records and the failure
// texts (with their places in the whole text) are those of reading it whole.
#include "core/wire/json_array_stream.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace larkspin::wire {
namespace {

// Has one required and one optional field, so the texts below can leave out `votes` or give it as
// null.
struct Item {
    std::string name;
    std::optional<std::int64_t> votes;
    bool operator==(const Item&) const = default;
};

constexpr auto describe(Tag<Item>) {
    return record<Item>("Item", field("name", &Item::name), field("votes", &Item::votes));
}

// Holds both the items and the error, because records delivered before a fault remain delivered.
struct Outcome {
    std::vector<Item> items;
    std::optional<std::string> error;
};

// Feeds `text` in pieces of `piece` bytes.
Outcome stream(std::string_view text, std::size_t piece) {
    // Declared before the reader, whose callback holds a reference to it, so it outlives the
    // reader.
    Outcome out;
    RecordArrayStream<Item> reader([&](Item&& item) {
        out.items.push_back(std::move(item));
        return true;
    });
    // Stops at the first failed feed, so the first error is the one kept. substr shortens the last
    // piece when fewer bytes remain. An empty text feeds nothing and goes straight to finish().
    for (std::size_t at = 0; at < text.size() && !out.error; at += piece) {
        if (auto fed = reader.feed(text.substr(at, piece)); !fed) out.error = fed.error();
    }
    // finish() is what notices a text that ended too early, as no single feed can know that more
    // will not come. It is skipped after a failure, which would otherwise be overwritten.
    if (!out.error) {
        if (auto done = reader.finish(); !done) out.error = done.error();
    }
    return out;
}

TEST(RecordArrayStream, AnyCutReadsAsTheWholeText) {
    // The brackets, braces and escaped quotes inside strings would end a record early if the
    // reader counted them as structure. The second record also has its keys swapped and an unknown
    // nested member to skip.
    const std::vector<std::string> texts = {
        R"([])",
        " [ ] \n",
        R"([{"name":"a, [b]","votes":3},{"name":"q\"}]{","votes":null},)"
        "\n  {\"votes\":7,\"name\":\"\\u00e9\",\"extra\":[1,{\"x\":\"]\"}]}]",
    };
    for (const auto& text : texts) {
        const auto whole = from_json<std::vector<Item>>(text);
        ASSERT_TRUE(whole.has_value()) << text << ": " << whole.error();
        // Piece 1 splits every escape and literal; the last size passes the whole text in one
        // feed.
        for (std::size_t piece = 1; piece <= text.size(); ++piece) {
            const auto got = stream(text, piece);
            ASSERT_FALSE(got.error) << text << " in pieces of " << piece << ": " << *got.error;
            EXPECT_EQ(got.items, *whole) << text << " in pieces of " << piece;
        }
    }
}

TEST(RecordArrayStream, ARecordFailureNamesItsPlaceInTheWholeText) {
    const std::string text = "[{\"name\":\"a\"},\n {\"name\":\"b\",\"votes\":\"many\"}]";
    const auto whole = from_json<std::vector<Item>>(text);
    ASSERT_FALSE(whole.has_value());
    // One byte at a time, a few bytes, and a piece longer than the text, which is a single feed.
    for (std::size_t piece : {1u, 5u, 1000u}) {
        const auto got = stream(text, piece);
        ASSERT_TRUE(got.error);
        EXPECT_EQ(*got.error, whole.error());
        EXPECT_EQ(got.items.size(), 1u);  // the records before the fault were handed on
    }
}

TEST(RecordArrayStream, FaultsOfTheArrayItself) {
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"name":"a"})", "expected `[` at line 1 column 1"},
        {R"([{"name":"a"})", "EOF while parsing a list at line 1 column 13"},
        {R"([{"name":"a"},])", "trailing comma at line 1 column 15"},
        {R"([{"name":"a"}] x)", "trailing characters at line 1 column 16"},
        {R"([,{"name":"a"}])", "expected value at line 1 column 2"},
    };
    for (const auto& c : cases) {
        // Pieces of 3 put most of the faults in a later feed: column 15 falls in the fifth piece,
        // so the position must carry over from feed to feed.
        const auto got = stream(c.text, 3);
        ASSERT_TRUE(got.error) << c.text;
        EXPECT_EQ(*got.error, c.error) << c.text;
    }
}

TEST(RecordArrayStream, TheCallbackCanStopTheReading) {
    std::vector<std::string> names;
    RecordArrayStream<Item> reader([&](Item&& item) {
        names.push_back(item.name);
        // Returns true after `a` (1 < 2) and false after `b` (2 < 2), which asks the reader to
        // stop.
        return names.size() < 2;
    });
    // `c` is complete in this same piece, yet must not be delivered after the stop. Stopping
    // counts as success, not as a failure of feed.
    ASSERT_TRUE(reader.feed(R"([{"name":"a"},{"name":"b"},{"name":"c"},{"name":)"));
    EXPECT_TRUE(reader.stopped());
    // After a stop further input is ignored, and finish() accepts an array that was never closed.
    ASSERT_TRUE(reader.feed("nonsense"));
    ASSERT_TRUE(reader.finish());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace larkspin::wire
