/*
 * Checks the escaping of text for an XML attribute, where markup characters become entities and
 * characters that do not belong there are dropped.
 */
#include <gtest/gtest.h>

#include "core/text/opml_escape.hpp"

namespace larkspin::opml {
namespace {

// Tabs, CR and LF become one blank apiece, so CR LF gives two. Other control characters, U+FFFE,
// U+FFFF and invalid UTF-8 bytes vanish without a blank, but the no-break space stays.
TEST(OpmlEscape, AttributeTextCases) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Morning\nShow", "Morning Show"},
        {"a\tb\r\nc", "a b  c"},
        {"https://x.test/feed?a=1&b=2&c=3", "https://x.test/feed?a=1&amp;b=2&amp;c=3"},
        {R"(<"Tom's" & Co>)", "&lt;&quot;Tom&apos;s&quot; &amp; Co&gt;"},
        {"bell\x07 next\xc2\x85 nbsp\xc2\xa0!", "bell next nbsp\xc2\xa0!"},
        {"\x01\x02\x1f\x7f\xc2\x9f", ""},
        {"ok\xef\xbf\xbe\xef\xbf\xbf", "ok"},
        {"emoji \xf0\x9f\x8e\xa7 and \xe6\x99\xb4\xe5\xa4\xa9", "emoji \xf0\x9f\x8e\xa7 and \xe6\x99\xb4\xe5\xa4\xa9"},
        {"bad \xff\xc3 bytes", "bad  bytes"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(escape_text(in), out) << in;
}

}  // namespace
}  // namespace larkspin::opml
