// Records that embed another record's fields: the JSON object stays flat, with the
// embedded keys at the place of the embed, so it is the same text as a record that
// lists every field itself.
#include "core/wire/wire.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace wire_embed_test {

namespace wire = larkspin::wire;

namespace {

// The shared part, with each presence rule.
struct Song {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::int64_t> year;
    std::optional<std::string> codec;
    std::uint32_t plays = 0;

    bool operator==(const Song&) const = default;
};

constexpr auto describe(wire::Tag<Song>)
{
    return wire::record<Song>("Song", wire::field("id", &Song::id), wire::field("title", &Song::title),
                              wire::field("year", &Song::year),
                              wire::field("codec", &Song::codec).omitted_if_absent(),
                              wire::field("plays", &Song::plays).default_value(7u));
}

// A record grown out of Song, with fields of its own on both sides of the embed.
struct ListedSong : Song {
    std::string source;
    bool liked = false;

    bool operator==(const ListedSong&) const = default;
};

constexpr auto describe(wire::Tag<ListedSong>)
{
    return wire::record<ListedSong>("ListedSong", wire::field("source", &ListedSong::source), wire::embed<Song>(),
                                    wire::field("liked", &ListedSong::liked));
}

// The same keys written out one by one, as records were written before embedding.
struct FlatListedSong {
    std::string source;
    std::int64_t id = 0;
    std::string title;
    std::optional<std::int64_t> year;
    std::optional<std::string> codec;
    std::uint32_t plays = 0;
    bool liked = false;
};

constexpr auto describe(wire::Tag<FlatListedSong>)
{
    using T = FlatListedSong;
    return wire::record<T>("FlatListedSong", wire::field("source", &T::source), wire::field("id", &T::id),
                           wire::field("title", &T::title), wire::field("year", &T::year),
                           wire::field("codec", &T::codec).omitted_if_absent(),
                           wire::field("plays", &T::plays).default_value(7u), wire::field("liked", &T::liked));
}

// Two levels: a record that embeds one that embeds Song.
struct RatedSong : ListedSong {
    std::optional<std::int64_t> rating;

    bool operator==(const RatedSong&) const = default;
};

constexpr auto describe(wire::Tag<RatedSong>)
{
    return wire::record<RatedSong>("RatedSong", wire::embed<ListedSong>(), wire::field("rating", &RatedSong::rating));
}

ListedSong listed(std::optional<std::string> codec)
{
    ListedSong s;
    s.source = "local";
    s.id = 12;
    s.title = "Blue \"in\" Green";
    s.codec = std::move(codec);
    s.plays = 3;
    s.liked = true;
    return s;
}

FlatListedSong flat(const ListedSong& s)
{
    return {s.source, s.id, s.title, s.year, s.codec, s.plays, s.liked};
}

template <class T>
std::string failure(std::string_view text)
{
    auto read = wire::from_json<T>(text);
    return read ? std::string() : read.error();
}

TEST(WireEmbed, WritesTheSameBytesAsTheFlatRecord)
{
    for (const auto& codec : {std::optional<std::string>(), std::optional<std::string>("flac")}) {
        const ListedSong song = listed(codec);
        const std::string json = wire::to_json(song);
        EXPECT_EQ(json, wire::to_json(flat(song)));
        EXPECT_EQ(wire::to_json(std::vector<ListedSong>(40, song)),
                  wire::to_json(std::vector<FlatListedSong>(40, flat(song))));
    }
    EXPECT_EQ(wire::to_json(listed("flac")),
              R"({"source":"local","id":12,"title":"Blue \"in\" Green","year":null,"codec":"flac","plays":3,)"
              R"("liked":true})");
}

TEST(WireEmbed, ReadsBackInAnyKeyOrder)
{
    const ListedSong song = listed("mp3");
    auto back = wire::from_json<ListedSong>(wire::to_json(song));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, song);

    // Embedded and own keys mixed, an unknown key skipped, the embedded default applied.
    auto mixed = wire::from_json<ListedSong>(
        R"({"liked":false,"title":"t","extra":[1],"source":"remote","year":1959,"id":4})");
    ASSERT_TRUE(mixed) << mixed.error();
    EXPECT_EQ(mixed->id, 4);
    EXPECT_EQ(mixed->title, "t");
    EXPECT_EQ(mixed->year, 1959);
    EXPECT_FALSE(mixed->codec);
    EXPECT_EQ(mixed->plays, 7u);
    EXPECT_EQ(mixed->source, "remote");

    // The array form counts the embedded fields in place.
    auto array = wire::from_json<ListedSong>(R"(["local",1,"t",null,null,2,true])");
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->plays, 2u);
    EXPECT_TRUE(array->liked);
}

TEST(WireEmbed, NestedEmbedStaysFlat)
{
    RatedSong song;
    static_cast<ListedSong&>(song) = listed(std::nullopt);
    song.rating = 5;
    const std::string json = wire::to_json(song);
    EXPECT_EQ(json, R"({"source":"local","id":12,"title":"Blue \"in\" Green","year":null,"plays":3,)"
                    R"("liked":true,"rating":5})");
    auto back = wire::from_json<RatedSong>(json);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, song);
}

TEST(WireEmbed, FailuresNameTheEmbeddedFieldAsAFlatRecordDoes)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {R"({"source":"s","title":"t","year":null,"liked":true})", "missing field `id` at line 1 column 51"},
        {R"({"source":"s","id":1,"year":null,"liked":true})", "missing field `title` at line 1 column 46"},
        {R"({"source":"s","id":"1","title":"t","liked":true})",
         "invalid type: string \"1\", expected i64 at line 1 column 20"},
        {R"({"source":"s","id":1,"title":"t","plays":null,"liked":true})",
         "invalid type: null, expected u32 at line 1 column 42"},
        {R"({"source":"s","id":1,"title":"t","id":2,"liked":true})", "duplicate field `id` at line 1 column 34"},
        {R"(["s",1])", "invalid length 2, expected struct ListedSong with 7 elements at line 1 column 7"},
        {"7", "invalid type: integer `7`, expected struct ListedSong at line 1 column 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure<ListedSong>(c.text), c.message) << c.text;
        // The flat record fails with the same text but for its own name.
        std::string flat_message = c.message;
        if (const auto at = flat_message.find("ListedSong"); at != std::string::npos)
            flat_message.replace(at, 10, "FlatListedSong");
        EXPECT_EQ(failure<FlatListedSong>(c.text), flat_message) << c.text;
    }
    EXPECT_EQ(failure<RatedSong>(R"({"source":"s","id":1,"title":4,"liked":true})"),
              "invalid type: integer `4`, expected a string at line 1 column 30");
}

} // namespace
} // namespace wire_embed_test
