// The lyrics settings commands and the provider settings: exact values and
// refusals, what reads back from stored rows, the defaults of unreadable
// provider lists, and the genre rule.
#include <gtest/gtest.h>

#include "app/lyrics/provider_settings.hpp"
#include "app/lyrics/settings.hpp"
#include "app/state/activation.hpp"
#include "lyrics_fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

namespace providers = lyrics::lyrics_providers;
using lyrics_search::Provider;

// Both helpers write rows directly, past the commands, so a test can plant a value that a command
// would refuse and then see how the getter reads it.
class LyricsSettingsTest : public LyricsFixture {
protected:
    // Writes to the application-wide table. A failed assertion here ends only this helper, not the
    // test that called it.
    void put_app(const std::string& key, const std::string& value) {
        ASSERT_TRUE(state->app_pool().with_connection([&](db::SqliteConnection& conn) {
            return conn.execute(
                "INSERT OR REPLACE INTO app_setting (key, value, value_type, updated_at) "
                "VALUES (?, ?, 'string', 1)",
                key, value);
        }));
    }
    // Writes to the active profile's table. The type is always 'string', even for a key whose
    // command stores another type, so the getters are tested on the text alone.
    void put_profile(const std::string& key, const std::string& value) {
        insert("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES (?, ?, 'string', 1)",
               key, value);
    }
};

// The setter compares the word as given: "Sidecar" fails on its capital letter, " tag" on the
// leading space and "" on being empty. The refusal quotes the input unchanged, so the space shows
// in the message.
TEST_F(LyricsSettingsTest, TheDefaultDestinationIsOneOfThreeExactWords) {
    EXPECT_TRUE(Succeeds(h.call("get_lyrics_default_destination"), R"("tag")"));
    for (const char* refused : {"Sidecar", " tag", ""}) {
        const std::string args = std::string(R"({"destination":")") + refused + "\"}";
        EXPECT_TRUE(Fails(h.call("set_lyrics_default_destination", args),
                          std::string(R"("set_lyrics_default_destination: unsupported value ')") + refused +
                              R"x(' (expected tag, sidecar, db_only)")x"));
    }
    EXPECT_TRUE(Succeeds(h.call("set_lyrics_default_destination", R"({"destination":"db_only"})"), R"("db_only")"));
    EXPECT_TRUE(Succeeds(h.call("get_lyrics_default_destination"), R"("db_only")"));
    // A row written by other means with another type is stored as text again.
    ASSERT_TRUE(state->app_pool().with_connection([](db::SqliteConnection& conn) {
        // Only the type is changed here. The value stays "db_only", so the row is one the setter
        // must update in both columns.
        return conn.execute("UPDATE app_setting SET value_type = 'json' WHERE key = 'lyrics.default_destination'");
    }));
    EXPECT_TRUE(Succeeds(h.call("set_lyrics_default_destination", R"({"destination":"sidecar"})"), R"("sidecar")"));
    std::string stored;
    // The command answers with the value alone, so the row is read directly to see its type too.
    // Errors from preparing or stepping are handed out of the lambda, which makes the assertion
    // fail instead of leaving an empty string to be compared.
    ASSERT_TRUE(state->app_pool().with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto row = conn.bound("SELECT value || '|' || value_type FROM app_setting WHERE key = ?",
                              std::string_view("lyrics.default_destination"));
        if (!row) return tl::unexpected(row.error());
        auto more = (*row)->step();
        if (!more) return tl::unexpected(more.error());
        stored = (*row)->column_text(0).value_or("");
        return {};
    }));
    EXPECT_EQ(stored, "sidecar|string");
    // The getter applies the same exact match to stored text. "Sidecar" is not one of the three
    // words, so it reads as the default "tag" and not as an error.
    put_app("lyrics.default_destination", "Sidecar");
    EXPECT_TRUE(Succeeds(h.call("get_lyrics_default_destination"), R"("tag")"));
    // Application-wide: no profile needed.
    state::deactivate(*state);
    // The row still holds "Sidecar", so the answer is again the default. What counts is that the
    // call succeeds with no profile active, while the profile setting below is refused.
    EXPECT_TRUE(Succeeds(h.call("get_lyrics_default_destination"), R"("tag")"));
    EXPECT_TRUE(Fails(h.call("get_prefer_lrclib"), R"("no profile is currently active")"));
}

TEST_F(LyricsSettingsTest, PreferLrclibAndTheTranslationLanguage) {
    EXPECT_TRUE(Succeeds(h.call("set_prefer_lrclib", R"({"enabled":false})"), "null"));
    EXPECT_TRUE(Succeeds(h.call("get_prefer_lrclib"), "false"));
    EXPECT_TRUE(Succeeds(h.call("set_prefer_lrclib", R"({"enabled":true})"), "null"));
    // The setter stores the word "true" with the type bool. The rows planted below have the type
    // string and are still read, so the getter goes by the text.
    EXPECT_EQ(value("SELECT value || '|' || value_type FROM profile_setting WHERE key = 'lyrics.prefer_lrclib'"),
              "true|bool");
    // "1" is read as on. "TRUE" and "yes" are read as off without an error, so the comparison is
    // case-sensitive and other text counts as false.
    for (const auto& [stored, on] : {std::pair{"1", "true"}, {"TRUE", "false"}, {"yes", "false"}}) {
        put_profile("lyrics.prefer_lrclib", stored);
        EXPECT_TRUE(Succeeds(h.call("get_prefer_lrclib"), on)) << stored;
    }
    EXPECT_TRUE(Succeeds(h.call("set_lyrics_translation_lang", R"({"lang":"  fr \u3000"})"), R"("fr")"));
    EXPECT_TRUE(Succeeds(h.call("get_lyrics_translation_lang"), R"("fr")"));
    EXPECT_TRUE(Fails(h.call("set_lyrics_translation_lang", R"({"lang":"FR"})"),
                      R"("set_lyrics_translation_lang: unsupported language 'FR'")"));
    // The input is trimmed before it is checked, so the message quotes 'zh-cn' without its leading
    // space. The destination setter above does not trim.
    EXPECT_TRUE(Fails(h.call("set_lyrics_translation_lang", R"({"lang":" zh-cn"})"),
                      R"("set_lyrics_translation_lang: unsupported language 'zh-cn'")"));
    // Neither refusal touched the stored language, so the earlier "fr" is still there.
    EXPECT_TRUE(Succeeds(h.call("get_lyrics_translation_lang"), R"("fr")"));
    // Empty text, blank text, null and a missing field all clear the setting. Each round stores
    // "ja" first, otherwise the null read back could be left over from the round before.
    for (const char* cleared : {R"({"lang":""})", R"({"lang":"   "})", R"({"lang":null})", "{}"}) {
        EXPECT_TRUE(Succeeds(h.call("set_lyrics_translation_lang", R"({"lang":"ja"})"), R"("ja")"));
        EXPECT_TRUE(Succeeds(h.call("set_lyrics_translation_lang", cleared), "null")) << cleared;
        EXPECT_TRUE(Succeeds(h.call("get_lyrics_translation_lang"), "null"));
    }
    // The list is enforced only when the language is set through the command. A stored value
    // outside it is returned as it stands, unlike the destination, which falls back to its
    // default.
    put_profile("lyrics.translation_lang", "xx-Custom");
    EXPECT_TRUE(Succeeds(h.call("get_lyrics_translation_lang"), R"("xx-Custom")"));
}

// Every language of the translation list is taken as written, and only those.
TEST_F(LyricsSettingsTest, EveryTranslationLanguageOfTheListIsStored) {
    // The exact size is pinned so that adding or removing a language also means a change here. The
    // loop alone would pass with a shorter list.
    ASSERT_EQ(lyrics::lyrics_settings::kTranslationLanguages.size(), 16U);
    for (const std::string_view lang : lyrics::lyrics_settings::kTranslationLanguages) {
        // The quoted form serves both as the JSON argument and as the expected answer, which shows
        // that the spelling and case of each entry survive storing.
        const std::string quoted = "\"" + std::string(lang) + "\"";
        EXPECT_TRUE(Succeeds(h.call("set_lyrics_translation_lang", R"({"lang":)" + quoted + "}"), quoted)) << lang;
        EXPECT_TRUE(Succeeds(h.call("get_lyrics_translation_lang"), quoted)) << lang;
    }
    EXPECT_TRUE(Fails(h.call("set_lyrics_translation_lang", R"({"lang":"pt-BR"})"),
                      R"("set_lyrics_translation_lang: unsupported language 'pt-BR'")"));
}

TEST(LyricsProviderSettings, UnreadableListsFallBackToTheirDefaults) {
    auto& logs = LogCapture::instance();
    // The log capture is one shared instance that may already hold this warning, so the test
    // compares against a count taken beforehand.
    const auto warned = logs.count("unreadable lyrics.disabled_providers; using the default");
    // With no stored value, Genius is disabled. This is the normal default and logs no warning.
    EXPECT_EQ(providers::parse_disabled_providers(std::nullopt), std::vector<Provider>{Provider::Genius});
    // Neither name yields an entry, but the list is still readable. The result is therefore empty
    // and not the default.
    EXPECT_EQ(providers::parse_disabled_providers(R"(["lrclib","musixmatch"])"), std::vector<Provider>{});
    // White space around the JSON is accepted, and a repeated name is kept twice.
    EXPECT_EQ(providers::parse_disabled_providers(R"( ["genius", "genius"] )"),
              (std::vector<Provider>{Provider::Genius, Provider::Genius}));
    EXPECT_EQ(providers::parse_disabled_providers("genius"), std::vector<Provider>{Provider::Genius});
    // One element that is not a string makes the whole list unreadable, so "net_ease" is lost as
    // well and the default applies.
    EXPECT_EQ(providers::parse_disabled_providers(R"(["net_ease", 1])"), std::vector<Provider>{Provider::Genius});
    // An explicit empty list means that nothing is disabled, which differs from having no stored
    // value.
    EXPECT_EQ(providers::parse_disabled_providers("[]"), std::vector<Provider>{});
    // Two inputs were unreadable: the bare word and the list holding a number. The missing value
    // and the three readable lists add nothing to the count.
    EXPECT_EQ(logs.count("unreadable lyrics.disabled_providers; using the default"), warned + 2);
    EXPECT_EQ(providers::parse_excluded_genres(std::nullopt), (std::vector<std::string>{"Instrumental", "Lo-fi"}));
    // Text after a complete array makes the value unreadable, although the array itself would
    // parse.
    EXPECT_EQ(providers::parse_excluded_genres("[] x"), (std::vector<std::string>{"Instrumental", "Lo-fi"}));
    // Entries are kept exactly as stored, neither trimmed nor merged.
    EXPECT_EQ(providers::parse_excluded_genres(R"([" Pop ","Pop"])"), (std::vector<std::string>{" Pop ", "Pop"}));
}

TEST(LyricsProviderSettings, AGenreMatchesWhenConsecutiveWordsSpellTheEntry) {
    struct Case {
        const char* genre;
        const char* entry;
        bool matches;
    };
    // Case and separators are ignored, and neighbouring words may join: "Lo Fi Hip Hop" matches
    // "Lo-fi" because "lo" and "fi" together spell "lofi". A longer word is not enough in general,
    // as "Popular" and "Lofts" show, though "Instrumentals" does match. The entry "-" has no
    // letters and matches nothing. The Hindi pair differs only in a vowel sign, which must count
    // as part of the word.
    const Case cases[] = {
        {"Lofi", "Lo-fi", true},
        {"LO-FI", "Lo-fi", true},
        {"Lo Fi Hip Hop", "Lo-fi", true},
        {"Chillhop / Lofi", "Lo-fi", true},
        {"Lofts", "Lo-fi", false},
        {"Instrumentals", "Instrumental", true},
        {"Instrumental Rock", "Instrumental", true},
        {"Non-Instrumental", "Instrumental", true},
        {"Hip-Hop", "Hip Hop", true},
        {"HipHop", "Hip Hop", true},
        {"Hip Hop/Rap", "Hip Hop", true},
        {"K-Pop", "Pop", true},
        {"Pop Rock", "Pop", true},
        {"Popular", "Pop", false},
        {"Rock", "-", false},
        {"हिन्दी पॉप", "पॉप", true},
        {"पप", "पॉप", false},
        {"Ελληνικό ΡΟΚ", "ροκ", true},
        {"", "Pop", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(providers::genre_matches(c.genre, c.entry), c.matches) << c.genre << " / " << c.entry;
    // The order of the genres decides, not that of the entries. "Instrumental" comes before "LoFi"
    // among the genres, so it is returned even though "Lo-fi" is the first entry.
    EXPECT_EQ(providers::first_excluded_genre({"Rock", "Instrumental", "LoFi"}, {"Lo-fi", "Instrumental"}),
              std::optional<std::string>("Instrumental"));
    EXPECT_EQ(providers::first_excluded_genre({"Rock"}, {}), std::nullopt);
}

}  // namespace
}  // namespace larkspin::test
