#include "core/db/collation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/utf8.hpp"
#include "core/db/sqlite.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

// Restores the process-wide switch whatever a test does with it.
struct ArticlesSwitch {
    explicit ArticlesSwitch(bool on) : saved(collation::ignore_articles()) { collation::set_ignore_articles(on); }
    ~ArticlesSwitch() { collation::set_ignore_articles(saved); }
    bool saved;
};

struct Order {
    std::string a;
    std::string b;
    int expected;  // sign of compare(a, b)
};

TEST(FoldCollation, OrdersAccentsCaseAndBytes) {
    const Order cases[] = {
        {"abc", "abd", -1},
        {"ABC", "abc", -1},          // equal folded; lower-case forms equal; bytes decide
        {"abc", "abc", 0},
        {"abc", "ab", 1},            // the prefix sorts first
        {"e", "\xC3\xA9", -1},       // e before é
        {"\xC3\x89mile", "emile", 1},   // Émile with emile, then lower-case "émile" > "emile"
        {"\xC3\x89mile", "emilf", -1},  // primary: emile < emilf
        {"\xC3\x98rsted", "orsteds", -1},  // Ø folds to o through the base-letter table
        {"\xC3\x98rsted", "orsted", 1},    // tie broken by the lower-case form ø > o
        {"\xC3\x86r\xC3\xB8", "aero", 1},  // æ has no base letter; ø becomes o
        {"\xC3\x86r\xC3\xB8", "\xC3\xA6ro", 1},  // same primary key; lower-case ø > o
        {"Stra\xC3\x9F" "e", "strasse", 1},    // ß keeps its own code point in the primary key
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "lodz", 1},  // Łódź: primary equal to lodz, then case/bytes
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", "lodza", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collation::fold_compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(collation::fold_compare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(FoldCollation, InvalidUtf8ReadsAsReplacementCharacter) {
    // Two strings differing only inside invalid sequences are equal.
    EXPECT_EQ(collation::fold_compare("a\xFF" "b", "a\xFE" "b"), 0);
    EXPECT_EQ(collation::fold_compare("a\xC3" "b", "a\xFF" "b"), 0);
    // U+FFFD sorts where the replacement character does.
    EXPECT_EQ(collation::fold_compare("a\xFF", "a\xEF\xBF\xBD"), 0);
    EXPECT_EQ(collation::fold_compare("a\xFF", "az"), 1);
}

TEST(NameCollation, ArticleKeys) {
    const std::pair<std::string, std::string> cases[] = {
        {"The Beatles", "Beatles"},
        {"the beatles", "beatles"},
        {"L'\xC3\x82me", "\xC3\x82me"},
        {"L\xE2\x80\x99" "Amour", "Amour"},
        {"Die \xC3\x84rzte", "\xC3\x84rzte"},
        {"  the  Band", "Band"},
        {"A", "A"},
        {"The", "The"},
        {"Them", "Them"},
        {"The ", "The "},
        {"L'", "L'"},
        {"L' ", "L' "},
        {"Los Lobos", "Lobos"},
        {"Gli Ultimi", "Ultimi"},
        {"An", "An"},
        {"A Tribe", "Tribe"},
    };
    for (const auto& [text, key] : cases) EXPECT_EQ(collation::strip_leading_article(text), key) << text;
}

TEST(NameCollation, SwitchDecidesWhetherArticlesCount) {
    {
        ArticlesSwitch on(true);
        EXPECT_EQ(collation::name_compare("The Who", "Who"), -1);  // same key; full texts decide
        EXPECT_EQ(collation::name_compare("The Beatles", "Blur"), -1);
        EXPECT_EQ(collation::name_compare("The Zombies", "Abba"), 1);
    }
    {
        ArticlesSwitch off(false);
        EXPECT_EQ(collation::name_compare("The Beatles", "Blur"), 1);
        EXPECT_EQ(collation::name_compare("The Zombies", "Abba"), 1);
    }
}

}  // namespace
}  // namespace larkspin

namespace larkspin {
namespace {

TEST(CollationKeys, OrderExactlyAsTheComparisons) {
    const std::string texts[] = {"abc", "ABC", "ab", "e", "\xC3\xA9", "\xC3\x89mile", "emile", "\xC3\x98rsted",
                                 "orsted", "\xC3\x86r\xC3\xB8", "aero", "The Who", "Who", "the beatles", "Beatles",
                                 "L'\xC3\x82me", "\xE6\x99\xB4\xE5\xA4\xA9", "\xF0\x9F\x8E\xB5 note", "\xEF\xBD\x81",
                                 "a\xFF" "b", "Die \xC3\x84rzte", "arzte", "",
                                 "L\xE2\x80\x99" "Amour", "Amour", "L'Amour", "a\xFF", "\xEF\xBF\xBD",
                                 "moonlight sonata", "Moonlight Serenade", "moonligh", "moonlight", "MOONLIGHT",
                                 "The Moonlight", "a moonlight", std::string("moon\0light", 10),
                                 std::string("moon\0", 5), "moon", "Moon Light",
                                 // Past ASCII after the first bytes: only those before it are known.
                                 "moon \xC3\xA9t\xC3\xA9", "Moon ete", "moon e\xCC\x81te", "moon f", "moon e",
                                 "moon\xE2\x80\x99s", "moons", "L\xE2\x80\x99" "amour fou", "amour f",
                                 "Die \xC3\x84rzte live", "\xC3\x84rzte", "the moon \xE6\x99\xB4",
                                 // Sixteen bytes and more alike; a mark or letter past them.
                                 "moonlight sonata no 14", "Moonlight Sonata No 2", "moonlight sonatas",
                                 "moonlight sonata", "moonlight sonata\xC3\xA9", "moonlight sonatae",
                                 "moonlight sonat\xC3\xA9", "moonlight sonate", "moonlight sonata\xCC\x81",
                                 std::string("moonlight sonata\0", 17),
                                 // Latin letters past ASCII, whose keys the prefix holds; a key past
                                 // U+00FF (\xC5\x8B), another script or invalid UTF-8 ends what it knows.
                                 "\xC3\xA9t\xC3\xA9 2", "ete 2", "\xC3\x89t\xC3\xA9 1", "Stra\xC3\x9F" "e", "strasse",
                                 "strasze", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "lodz", "\xC4\xB0stanbul", "istanbul", "\xC5\x8A" "a",
                                 "na", "\xC3\xA9t\xC3\xA9 \xC5\x8B" "a", "ete nb", "caf\xC3\xA9 \xE6\x99\xB4", "cafe a",
                                 "caf\xC3\xA9\xFF", "\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 x",
                                 "ete ete ete ete y", "\xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9t\xC3\xA9 \xC3\xA9", "The \xC3\x89t\xC3\xA9",
                                 // Unified ideographs (U+4E00 to U+9FFF) are known too; a compatibility
                                 // ideograph (U+F900) or kana (U+304C) is not.
                                 "\xE6\x99\xB4\xE5\xA4\xA9 2", "\xE6\x99\xB4 a", "\xE4\xB8\x80", "\xE9\xBF\xBF",
                                 "\xEF\xA4\x80", "\xE3\x81\x8C", "a\xE6\x99\xB4\xC3\xA9", "a\xE6\x99\xB4" "e",
                                 "\xE6\x99\xB4\xE5\xA4\xA9\xE6\x99\xB4\xE5\xA4\xA9\xE6\x99\xB4\xE5\xA4\xA9 b",
                                 "\xE6\x99\xB4\xE5\xA4\xA9\xE6\x99\xB4\xE5\xA4\xA9\xE6\x99\xB4\xE5\xA4\xA9 a"};
    for (bool articles : {true, false}) {
        ArticlesSwitch setting(articles);
        // The same texts as one listing's column of keys, each added once.
        collation::NameSortKeys column;
        for (const auto& text : texts) column.add(text);
        for (std::uint32_t i = 0; i < column.size(); ++i) {
            for (std::uint32_t j = 0; j < column.size(); ++j) {
                const std::string& a = texts[i];
                const std::string& b = texts[j];
                EXPECT_EQ(column.compare(i, j), collation::name_compare(a, b)) << "column keys: " << a << " / " << b;
                // Where the prefixes decide, they give the order alone.
                const int by_prefix = collation::NameSortKey::compare_prefixes(column.parts(i), column.parts(j));
                if (by_prefix != 0) {
                    EXPECT_EQ(by_prefix, collation::name_compare(a, b)) << "prefixes: " << a << " / " << b;
                }
                EXPECT_EQ(column.text(i), a);
            }
        }
        for (const auto& a : texts) {
            for (const auto& b : texts) {
                const auto by_key = collation::fold_key(a) <=> collation::fold_key(b);
                EXPECT_EQ((by_key > 0) - (by_key < 0), collation::fold_compare(a, b)) << a << " / " << b;
                const auto by_name = collation::name_key(a) <=> collation::name_key(b);
                EXPECT_EQ((by_name > 0) - (by_name < 0), collation::name_compare(a, b)) << a << " / " << b;
                EXPECT_EQ(compare_name_sort_keys(collation::NameSortKey(a), collation::NameSortKey(b)),
                          collation::name_compare(a, b))
                    << "sort keys: " << a << " / " << b;
            }
        }
    }
}

std::string utf8_of(char32_t c) {
    std::string out;
    base::append_utf8(out, c);
    return out;
}

// Accented Latin letters take a faster path to their keys than other scripts;
// every letter of Latin-1 and the Latin extensions (and the first code points
// past them, which take the general path), alone and beside others, must still
// order by its key exactly as the comparison orders it.
TEST(CollationKeys, LatinLettersOrderByKeyAsTheComparison) {
    std::vector<std::string> texts;
    for (char32_t c = 0x20; c < 0x260; ++c) {
        if (c >= 0x7F && c < 0xA0) continue;
        texts.push_back(utf8_of(c));
        texts.push_back(utf8_of(c) + "a");  // a letter whose key is longer or shorter than one code point shows here
    }
    for (const char* word : {"\xC4\xB0stanbul", "istanbul", "I\xCC\x87stanbul", "Stra\xC3\x9F" "e", "STRASSE",
                             "strasse", "\xC7\x84" "emal", "\xC7\x85" "emal", "d\xC5\xBE" "emal", "\xC3\xA9t\xC3\xA9",
                             "e\xCC\x81t\xC3\xA9", "\xC3\x89T\xC3\x89", "ete", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "lodz",
                             "\xC3\xA9\xE6\x99\xB4", "\xC3\xA9" "a\xFF"})
        texts.push_back(word);
    for (const auto& a : texts)
        for (const auto& b : texts) {
            const auto by_key = collation::fold_key(a) <=> collation::fold_key(b);
            ASSERT_EQ((by_key > 0) - (by_key < 0), collation::fold_compare(a, b)) << a << " / " << b;
        }
}

// The sort keys' prefixes take each unified ideograph as its own fold key
// without asking ICU, which must agree.
TEST(CollationKeys, UnifiedIdeographsAreTheirOwnKeys) {
    for (char32_t c = 0x4E00; c <= 0x9FFF; ++c) {
        const collation::FoldKey key = collation::fold_key(utf8_of(c));
        ASSERT_EQ(key.primary, std::u32string(1, c)) << std::hex << static_cast<std::uint32_t>(c);
        ASSERT_EQ(key.lowered, std::u32string(1, c)) << std::hex << static_cast<std::uint32_t>(c);
    }
}

// SQLite's sorts call the registered collations, which keep the fold keys of
// the texts they have met. Asking each pair twice on one connection (the second
// time from the kept keys) must give the comparisons' own answer both times.
TEST(RegisteredCollations, AnswerAsTheComparisonsAlsoFromKeptKeys) {
    const std::string texts[] = {"abc", "ABC", "\xC3\xA9", "e", "\xC3\x89mile", "emile", "The Who", "Who",
                                 "the beatles", "Beatles", "L'\xC3\x82me", "\xE6\x99\xB4\xE5\xA4\xA9",
                                 "a\xFF" "b", "Die \xC3\x84rzte", "arzte", ""};
    test::TempDir dir;
    auto conn = db::SqliteConnection::open(dir.path() / "c.db");
    ASSERT_TRUE(conn) << conn.error().message;
    ASSERT_TRUE(collation::register_on((*conn)->raw()));
    // More distinct texts than the kept keys hold: the keys are let go on the way.
    {
        auto stmt = (*conn)->prepare("SELECT CASE WHEN ?1 = ?2 COLLATE FOLD THEN 0 WHEN ?1 < ?2 COLLATE FOLD THEN -1 ELSE 1 END");
        ASSERT_TRUE(stmt);
        for (int i = 0; i < 6000; ++i) {
            const std::string a = "\xC3\x89t\xC3\xA9 " + std::to_string(i % 997);
            const std::string b = (i % 2 ? "ete " : "\xC3\xA9te ") + std::to_string(i);
            stmt->reset();
            ASSERT_TRUE(stmt->bind_all(a, b));
            auto row = stmt->step();
            ASSERT_TRUE(row && *row);
            ASSERT_EQ(stmt->column_int64(0), collation::fold_compare(a, b)) << a << " / " << b;
        }
    }
    for (const char* name : {"FOLD", "NAME"}) {
        const std::string sql = std::string("SELECT CASE WHEN ?1 = ?2 COLLATE ") + name + " THEN 0 WHEN ?1 < ?2 COLLATE " +
                                name + " THEN -1 ELSE 1 END";
        for (int round = 0; round < 2; ++round) {
            for (const auto& a : texts) {
                for (const auto& b : texts) {
                    auto stmt = (*conn)->prepare(sql);
                    ASSERT_TRUE(stmt);
                    ASSERT_TRUE(stmt->bind_all(a, b));
                    auto row = stmt->step();
                    ASSERT_TRUE(row && *row);
                    const int expected = std::string_view(name) == "FOLD" ? collation::fold_compare(a, b)
                                                                          : collation::name_compare(a, b);
                    EXPECT_EQ(stmt->column_int64(0), expected) << name << " round " << round << ": " << a << " / " << b;
                }
            }
        }
    }
}

}  // namespace
}  // namespace larkspin
