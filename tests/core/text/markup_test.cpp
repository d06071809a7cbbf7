/*
 * Checks the steps that turn marked-up text into plain text, first one by one and then combined.
 * Tags are stripped, entities decoded, whitespace folded and the length limited, and the combined
 * functions depend on that order. Escaping is tested as the inverse of decoding. The capitalising
 * of a first character is covered here as well.
 */
#include "core/text/markup.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/text/capitalize.hpp"

namespace larkspin {
namespace {

using markup::TagMode;

// Block tags such as p, div, li and br leave a line break, while other tags vanish without one.
// Script and style go together with their content, up to the end of the text if they are not
// closed. In Plain mode a "<" followed by a blank or a digit is text, whereas EveryTag removes "<
// b >" too. A tag without its ">" stays as written.
TEST(StripTags, TagsCommentsAndBlocks) {
    struct Case {
        const char* in;
        TagMode mode;
        const char* out;
    };
    const Case cases[] = {
        {"<p>one</p><p>two</p>", TagMode::Plain, "\none\n\ntwo\n"},
        {"a < b and <3", TagMode::Plain, "a < b and <3"},
        {"a < b > c", TagMode::EveryTag, "a  c"},
        {"x<BR/>y</P>z<span>w</span>", TagMode::Plain, "x\ny\nzw"},
        {"keep <!-- gone --> this", TagMode::Plain, "keep  this"},
        {"a<!-->b", TagMode::Plain, "ab"},
        {"before <!-- never closed <p>x</p>", TagMode::Plain, "before "},
        {"before <script type=x>if (a<b) {}</SCRIPT> after", TagMode::Plain, "before  after"},
        {"before <style>p{}</style > after", TagMode::Plain, "before  after"},
        {"before <script>never closed", TagMode::Plain, "before "},
        {"<script/>kept", TagMode::Plain, "kept"},
        {"x <b no close and <i later", TagMode::Plain, "x <b no close and <i later"},
        {"<div\tclass=a>t</div>", TagMode::Plain, "\nt\n"},
        {"<li\u00a0x>t", TagMode::Plain, "\nt"},
        {"<blockquotexxxxxxx>t", TagMode::Plain, "t"},
        {"&lt;b&gt;bold&lt;/b&gt;", TagMode::Plain, "&lt;b&gt;bold&lt;/b&gt;"},
    };
    for (const auto& c : cases) EXPECT_EQ(markup::strip_tags(c.in, c.mode), c.out) << c.in;
}

// Decoding is a single pass, so &amp;lt; ends as &lt; and not as "<". Names are matched with their
// case and need the semicolon. Zero, surrogates and values above 10FFFF stay as written, and so
// does a reference of ten digits, even when its value is only 65.
TEST(DecodeEntities, NamedAndNumericReferences) {
    const std::pair<const char*, const char*> cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&amp;lt;", "&lt;"},
        {"&AMP;", "&AMP;"},
        {"&amp no semicolon", "&amp no semicolon"},
        {"a&nbsp;b", "a b"},
        {"&eacute;t&eacute; &hellip; &euro;5", "\u00e9t\u00e9 \u2026 \u20ac5"},
        {"&#65;&#x41;&#X41;&#+65;", "AAAA"},
        {"&#-65;&#x;&#0;&#xD800;&#x110000;", "&#-65;&#x;&#0;&#xD800;&#x110000;"},
        {"&#0000000065;", "&#0000000065;"},
        {"&#000000065;", "A"},
        {"&#4294967296;", "&#4294967296;"},
        {"&;&&lt;", "&;&<"},
        {"&unknown;", "&unknown;"},
        {"&#x1F600;", "\U0001F600"},
        {"trailing &", "trailing &"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(markup::decode_entities(in), out) << in;
}

TEST(DecodeEntities, TextWithoutAmpersandIsHandedBack) {
    // A hundred characters are too many for the string's inline buffer, so the text lives on the
    // heap and its address can survive moves. A short string would change address even when
    // nothing is copied.
    std::string text(100, 'x');
    const char* before = text.data();
    const std::string out = markup::decode_entities(std::move(text));
    EXPECT_EQ(out.data(), before);
}

TEST(EscapeEntities, MarkupCharactersBecomeEntitiesThatDecodeBack) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Simon & Garfunkel", "Simon &amp; Garfunkel"},
        {"<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"},
        {R"(<a href="x">'it'</a>)", "&lt;a href=&quot;x&quot;&gt;&apos;it&apos;&lt;/a&gt;"},
        {"&amp;", "&amp;amp;"},
        {"Sigur Rós", "Sigur Rós"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(markup::escape_entities(in), out) << in;
        // Text that already looks escaped must survive too: &amp; becomes &amp;amp; and one
        // decoding pass takes it back to &amp;.
        EXPECT_EQ(markup::decode_entities(markup::escape_entities(in)), in) << in;
    }
}

TEST(CollapseWhitespace, FoldsTrimsAndLimits) {
    const std::string sample = "  a \t\n b  ";
    EXPECT_EQ(markup::collapse_whitespace(sample, 10), "a b");
    // The first two characters of the folded text are "a" and a blank, and the blank is not left
    // at the end.
    EXPECT_EQ(markup::collapse_whitespace(sample, 2), "a");
    EXPECT_EQ(markup::collapse_whitespace(sample, 0), "");
    // The no-break and ideographic spaces fold into one blank, while the control character
    // disappears without leaving one.
    EXPECT_EQ(markup::collapse_whitespace("x\u00a0\u3000y\x01z\u0085", 100), "x yz");
    // The limit counts characters, not bytes: three of these take six bytes.
    EXPECT_EQ(markup::collapse_whitespace("\u00e9\u00e9\u00e9\u00e9", 3), "\u00e9\u00e9\u00e9");
}

TEST(PlainText, StripsThenDecodesThenLimits) {
    EXPECT_EQ(markup::plain_text("<p>Fish &amp; chips</p> a < b"), "\nFish & chips\n a < b");
    // Stripping comes first, so a tag that was written as entities survives as text. In the
    // opposite order it would be removed.
    EXPECT_EQ(markup::plain_text("&lt;b&gt;"), "<b>");
    EXPECT_EQ(markup::plain_text_keep_breaks("a < b >c<br>d"), "a c\nd");
    EXPECT_EQ(markup::plain_text_limited("<p>one</p>\n<p>two   three</p>", 100), "one two three");
    EXPECT_EQ(markup::plain_text_limited("<p>one</p><p>two</p>", 5), "one t");
    // The cut before the markup pass happens at 8 × N bytes, on a character boundary.
    EXPECT_EQ(markup::plain_text_limited(std::string(7, 'x') + "\u00e9z", 1), "x");
    // All seven bytes fit in the eight allowed before the markup pass, so the tag is removed whole
    // and the limit applies to abcd.
    EXPECT_EQ(markup::plain_text_limited("ab<b>cd", 1), "a");
}

// The sharp s grows into two letters, so the result can have more characters than the input. What
// follows the first character is left alone.
TEST(CapitalizeFirst, FullUpperCaseMappingOfTheFirstCharacter) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"producer", "Producer"},
        {"\u00dfe", "SSe"},
        {"\u00e9tude \u00e9", "\u00c9tude \u00e9"},
        {"Mixed", "Mixed"},
        {"1st", "1st"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(text::capitalize_first(in), out) << in;
}

}  // namespace
}  // namespace larkspin
