/*
 * Checks the small readers for links, paths and clock texts. The link tests build on each other:
 * one recognises the scheme, one splits an address into host and path, and one accepts a link by
 * its host. The path and clock tests stand alone and work on text only. Input that a splitting or
 * parsing function cannot read gives nullopt, not an empty or zero result.
 */
#include <gtest/gtest.h>

#include "core/text/clock_text.hpp"
#include "core/text/http_url.hpp"
#include "core/text/path_names.hpp"
#include "core/text/path_tail.hpp"

namespace larkspin {
namespace {

TEST(IsHttpUrl, SchemeAfterTrimmingWithoutCase) {
    // Trimming covers the no-break space as well. Both slashes are required, so "http:/a" and
    // "https:" fail.
    const std::pair<const char*, bool> cases[] = {
        {"  HTTPS://Example.COM/x \u00a0", true}, {"http://a", true},   {"ftp://a/b", false},
        {"http:/a", false},                       {"", false},          {"https:", false},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(text::is_http_url(in), out) << in;
}

TEST(SplitHttpUrl, HostLowerCasedPathWithoutQuery) {
    using Parts = text::HttpUrlParts;
    // The path comes back without its leading slash, and the query and fragment are cut off.
    EXPECT_EQ(text::split_http_url("https://WWW.Deezer.com/en/album?x=1#y"), (Parts{"www.deezer.com", "en/album"}));
    EXPECT_EQ(text::split_http_url("deezer.com/track"), (Parts{"deezer.com", "track"}));
    EXPECT_EQ(text::split_http_url("http://host"), (Parts{"host", ""}));
    // User information and a port are refused, not stripped, so a result holds a bare host.
    EXPECT_EQ(text::split_http_url("https://user@host/x"), std::nullopt);
    EXPECT_EQ(text::split_http_url("https://host:8443/x"), std::nullopt);
    EXPECT_EQ(text::split_http_url("https://"), std::nullopt);
    EXPECT_EQ(text::split_http_url("https://?q"), std::nullopt);
    // A scheme in capitals is not removed, so its colon makes the host invalid.
    EXPECT_EQ(text::split_http_url("HTTPS://host/x"), std::nullopt);
}

TEST(IsDeezerLink, OnlyTheServiceHosts) {
    // The host has to match as a whole. A known name at the start of a longer host, in the path,
    // or behind user information does not count.
    const std::pair<const char*, bool> cases[] = {
        {"https://www.deezer.com/album/1", true}, {"https://deezer.page.link/abc", true},
        {"link.deezer.com/s/x", true},            {"https://deezer.com.evil.example/x", false},
        {"https://evil.example/deezer.com", false}, {"https://user@deezer.com/x", false},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(text::is_deezer_link(in), out) << in;
}

TEST(LexicalNormalizePath, WindowsFormsFromThePlaylistReaders) {
    // Dot segments are resolved in the text alone. A ".." with nothing left to remove is dropped,
    // so the second row ends as a\b. "C:Music" has no separator after the drive and must not gain
    // one, as that would name a different folder.
    const std::pair<const char*, const char*> cases[] = {
        {R"(C:/Music/./Album/../a.flac)", R"(C:\Music\a.flac)"},
        {R"(..\..\x\..\a\b)", R"(a\b)"},
        {R"(C:Music\a.flac)", R"(C:Music\a.flac)"},
        {R"(\\?\UNC\srv\share\Music\a.flac)", R"(\\srv\share\Music\a.flac)"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(text::lexical_normalize_path(in), out) << in;
}

TEST(PathTail, LastSegmentOfEitherSeparator) {
    EXPECT_EQ(text::path_tail(R"(C:\Music\a.flac)"), "a.flac");
    EXPECT_EQ(text::path_tail("/music/b.mp3"), "b.mp3");
    EXPECT_EQ(text::path_tail(R"(mixed/dir\c.ogg)"), "c.ogg");
    EXPECT_EQ(text::path_tail("name"), "name");
    // A path that ends in a separator has no last segment, and so gives nullopt like empty text.
    EXPECT_EQ(text::path_tail(R"(C:\Music\)"), std::nullopt);
    EXPECT_EQ(text::path_tail(""), std::nullopt);
}

TEST(ParseClockMs, ClockTextsAndPlainNumbers) {
    struct Case {
        const char* in;
        // Forces a plain number to be read as milliseconds; when false, its size decides the unit.
        bool is_ms;
        std::optional<std::int64_t> out;
    };
    // Clock texts drop the fraction: 3:25.9 is 3 * 60 + 25 = 205 s. Seconds above 59 pass after
    // zero minutes (0:75) but not after one (1:75). Plain numbers up to 20000 are seconds and
    // larger ones milliseconds, so 20000 gives 20000000 but 20000.5 rounds to 20001. Zero gives
    // nullopt, yet 0.0004 s is positive and rounds to a present 0. A huge plain number is clamped,
    // while a huge clock field is refused.
    const Case cases[] = {
        {"3:25.9", false, 205000},
        {"1:02:03", false, 3723000},
        {"75:00", false, 4500000},
        {"0:75", false, 75000},
        {"1:75", false, std::nullopt},
        {" 1 : 02 ", false, 62000},
        {"1::02", false, std::nullopt},
        {"0", false, std::nullopt},
        {"0:00", false, std::nullopt},
        {"-5", false, std::nullopt},
        {"-1:30", false, std::nullopt},
        {"abc", false, std::nullopt},
        {"", false, std::nullopt},
        {" \u3000", false, std::nullopt},
        {"215.5", false, 215500},
        {"215500", false, 215500},
        {"20000", false, 20000000},
        {"20000.5", false, 20001},
        {"300", true, 300},
        {"0.0004", false, 0},
        {"+2", false, 2000},
        {"1e2", false, 100000},
        {"inf", false, std::nullopt},
        {"nan", false, std::nullopt},
        {"99999999999999999999999:00", false, std::nullopt},
        {"1e300", true, std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(text::parse_clock_ms(c.in, c.is_ms), c.out) << c.in;
}

}  // namespace
}  // namespace larkspin
