#include "core/unicode/case_map.hpp"

#include <gtest/gtest.h>

#include <string>

namespace larkspin {
namespace {

TEST(CaseMap, FullMappingsWithoutTheProcessLocale) {
    struct Case {
        std::string text, lower, upper;
    };
    const Case cases[] = {
        {"Straße", "straße", "STRASSE"},
        // Root locale: no Turkish dotless i, whatever LANG says.
        {"Iİ", "ii\xCC\x87", "Iİ"},
        // In running text a final capital sigma lower-cases to the final form.
        {"ΟΔΟΣ", "οδος", "ΟΔΟΣ"},
        {"ǅemal", "ǆemal", "ǄEMAL"},
        {"a\xff" "b", "a\xEF\xBF\xBD" "b", "A\xEF\xBF\xBD" "B"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unicode::to_lower(c.text), c.lower) << c.text;
        EXPECT_EQ(unicode::to_upper(c.text), c.upper) << c.text;
    }
    // A lone surrogate stays; the sigma after a letter ends a word here.
    EXPECT_EQ(unicode::to_lower(std::u16string_view(u"ÀΣ\xD800")), std::u16string(u"àς\xD800"));
    EXPECT_EQ(unicode::to_lower(std::u16string_view(u"ΣÀ")), std::u16string(u"σà"));
}

TEST(CaseMap, OneCodePointWithoutContext) {
    struct Case {
        char32_t c;
        std::string full;
        char32_t simple;
    };
    const Case cases[] = {
        {U'A', "a", U'a'},
        {U'Σ', "σ", U'σ'},  // alone, never the final form
        {U'İ', "i\xCC\x87", U'i'},
        {U'1', "1", U'1'},
        {0xD800, "", 0xD800},  // a surrogate is no character
        {0x110000, "", 0x110000},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        unicode::append_lower(out, c.c);
        EXPECT_EQ(out, "x" + c.full) << std::hex << std::uint32_t(c.c);
        EXPECT_EQ(unicode::simple_lower(c.c), c.simple) << std::hex << std::uint32_t(c.c);
    }
}

}  // namespace
}  // namespace larkspin
