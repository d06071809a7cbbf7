/*
 * Pins the exact DIDL-Lite text built for tracks, containers and result pages, along with the
 * checks that map a path to an audio type and accept or refuse an artwork name. Whole elements are
 * compared as strings, so a change in attribute order or an extra element fails a test. Where a
 * single attribute matters, attribute_values pulls it out of the text instead. Rows are built by
 * hand, so no test here needs a database or a running server.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dlna/cds/didl.hpp"
#include "app/dlna/http/content_types.hpp"
#include "app/dlna/library_fixture.hpp"

namespace larkspin {
namespace {

using dlna::cds::DlnaTrackRow;
using test::attribute_values;

// A page without entries is still a complete document with its namespaces, not an empty string.
constexpr const char* kEmptyDocument =
    "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\"></DIDL-Lite>";

TEST(DlnaDidl, EscapesTheFiveCharactersOnly) {
    EXPECT_EQ(dlna::didl::escape_xml("a & b < c > d \" e ' f"), "a &amp; b &lt; c &gt; d &quot; e &apos; f");
    // Bytes outside the five characters pass through unchanged, both UTF-8 sequences and the
    // control character 0x01.
    EXPECT_EQ(dlna::didl::escape_xml("Bj\xC3\xB6rk\x01"), "Bj\xC3\xB6rk\x01");
    // Escaping twice changes the text again, so a raw value must be escaped exactly once.
    EXPECT_EQ(dlna::didl::escape_xml("&amp;"), "&amp;amp;");
}

TEST(DlnaDidl, ItemWithEveryFieldAndWithNone) {
    // 3,723,999 ms is 1 h 2 min 3 s, with the 999 ms dropped. The row holds 1411 kbit/s while the
    // attribute is in bytes per second: 1411 * 1000 / 8 = 176375. The upper-case extension still
    // gives audio/flac, and the profile stays JPEG_TN although the picture is a png.
    DlnaTrackRow full{7, "T & <U>", "Art", 3'723'999, 1234, 1411, 44100, 2, "/m/Song.FLAC", "ab12", "png", "Alb", 3};
    EXPECT_EQ(dlna::didl::item_element("http://h:1", full, "0/albums/3"),
              "<item id=\"0/track/7\" parentID=\"0/albums/3\" restricted=\"1\"><dc:title>T &amp; &lt;U&gt;</dc:title>"
              "<dc:creator>Art</dc:creator><upnp:artist>Art</upnp:artist><upnp:album>Alb</upnp:album>"
              "<upnp:albumArtURI dlna:profileID=\"JPEG_TN\" xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\">"
              "http://h:1/art/ab12.png</upnp:albumArtURI><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
              "<res protocolInfo=\"http-get:*:audio/flac:DLNA.ORG_OP=01;DLNA.ORG_FLAGS=01700000000000000000000000000000\" "
              "duration=\"1:02:03.000\" size=\"1234\" bitrate=\"176375\" sampleFrequency=\"44100\" "
              "nrAudioChannels=\"2\">http://h:1/stream/7</res></item>");
    // Empty optionals leave out their element or attribute altogether, but duration is written
    // even when it is zero. The path has no extension, so the type falls back to
    // application/octet-stream.
    DlnaTrackRow bare{8, "Bare", {}, 0, 5, {}, {}, {}, "/m/x", {}, {}, {}, {}};
    EXPECT_EQ(dlna::didl::item_element("http://h:1", bare, "0"),
              "<item id=\"0/track/8\" parentID=\"0\" restricted=\"1\"><dc:title>Bare</dc:title>"
              "<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
              "<res protocolInfo=\"http-get:*:application/octet-stream:DLNA.ORG_OP=01;"
              "DLNA.ORG_FLAGS=01700000000000000000000000000000\" duration=\"0:00:00.000\" size=\"5\">"
              "http://h:1/stream/8</res></item>");
    // With a hash but no stored format, the artwork link ends in jpg.
    DlnaTrackRow art_only = bare;
    art_only.artwork_hash = "ff";
    EXPECT_NE(dlna::didl::item_element("http://h:1", art_only, "0").find("/art/ff.jpg</upnp:albumArtURI>"),
              std::string::npos);
}

TEST(DlnaDidl, DurationsAndBitRates) {
    // Hours are not wrapped at a day, so 90,000 s reads 25:00:00, and part seconds are cut rather
    // than rounded: 61,500 ms gives 0:01:01.000.
    for (const auto& [ms, text] : std::vector<std::pair<std::int64_t, std::string>>{
             {0, "0:00:00.000"}, {3'723'999, "1:02:03.000"}, {90'000'000, "25:00:00.000"}, {61'500, "0:01:01.000"}}) {
        EXPECT_EQ(dlna::didl::duration_text(ms), text);
    }
    DlnaTrackRow row{1, "t", {}, 0, 0, 320, {}, {}, "a.mp3", {}, {}, {}, {}};
    EXPECT_EQ(attribute_values(dlna::didl::item_element("", row, "0"), "bitrate"), std::vector<std::string>{"40000"});
}

TEST(DlnaDidl, ContainersAndResults) {
    EXPECT_EQ(dlna::didl::container_element("0/x", "0", "A<B", std::nullopt),
              "<container id=\"0/x\" parentID=\"0\" restricted=\"1\"><dc:title>A&lt;B</dc:title>"
              "<upnp:class>object.container.storageFolder</upnp:class></container>");
    // A count of zero is written as childCount="0", whereas the nullopt passed above leaves the
    // attribute out.
    const auto genres = dlna::didl::container_for(dlna::cds::ObjectKind::Genres, dlna::RootLabels{}, 0);
    ASSERT_TRUE(genres);
    EXPECT_NE(genres->find("id=\"0/genres\" parentID=\"0\" restricted=\"1\" childCount=\"0\""), std::string::npos);
    // Root and Album get no container from this function even when a count is given, so callers
    // must handle an empty return.
    EXPECT_FALSE(dlna::didl::container_for(dlna::cds::ObjectKind::Root, dlna::RootLabels{}, 5));
    EXPECT_FALSE(dlna::didl::container_for(dlna::cds::ObjectKind::Album, dlna::RootLabels{}, 5));

    const auto none = dlna::didl::single_result(std::nullopt);
    EXPECT_EQ(none.result, kEmptyDocument);
    EXPECT_EQ(none.number_returned, 0);
    EXPECT_EQ(none.total_matches, 0);

    struct Case {
        std::int64_t offset;
        std::int64_t limit;
        std::vector<std::string> ids;
    };
    // The root has five children, ending in playlists and folders, so offset 3 with limit 10
    // returns just those two. An offset at or past the end, a negative offset or a zero limit
    // gives an empty page rather than an error, and the total stays 5 in each case.
    for (const auto& c : std::vector<Case>{{3, 10, {"0/playlists", "0/folders"}},
                                           {5, 10, {}},
                                           {-1, 10, {}},
                                           {0, 0, {}},
                                           {1, 2, {"0/albums", "0/genres"}}}) {
        // The call takes the limit before the offset, the reverse of the order in Case.
        const auto page = dlna::didl::root_children_result(dlna::RootLabels{}, {1, 2, 3, 4, 5}, c.limit, c.offset);
        EXPECT_EQ(attribute_values(page.result, "id"), c.ids) << c.offset;
        EXPECT_EQ(page.number_returned, static_cast<std::int64_t>(c.ids.size()));
        EXPECT_EQ(page.total_matches, 5);
    }
}

TEST(DlnaContentTypes, AudioByExtension) {
    struct Case {
        std::string path;
        std::string type;
    };
    // Only the text after the last dot of the file name counts, in either case. A name that is
    // just ".flac" has no extension, and a dot in a directory name is ignored. An invalid UTF-8
    // byte in the path gives the fallback type even before a known extension.
    for (const auto& c : std::vector<Case>{{"/m/Song.FLAC", "audio/flac"},
                                           {"/m/a.mp3", "audio/mpeg"},
                                           {"/m/clip.MP4", "audio/mp4"},
                                           {"/m/x.aif", "audio/x-aiff"},
                                           {"/m/x.oga", "audio/ogg"},
                                           {"/m/x.wv", "audio/x-wavpack"},
                                           {"/m/x.ape", "audio/x-ape"},
                                           {"/m/a.tar.opus", "application/octet-stream"},
                                           {"/m/song.dsf", "application/octet-stream"},
                                           {"/m/.flac", "application/octet-stream"},
                                           {"/m.flac/noext", "application/octet-stream"},
                                           {"/m/bad\xFF.flac", "application/octet-stream"}}) {
        EXPECT_EQ(dlna::http::audio_content_type(c.path), c.type) << c.path;
    }
}

TEST(DlnaContentTypes, ArtNamesThatMayBeServed) {
    // A name is 1 to 128 hex digits in either case, one dot and a known extension; 128 digits pass
    // here and 129 fail below.
    for (const std::string& name : std::vector<std::string>{"ab12.jpg", "ABCDEF.JPG", "0.bin", "ff.tiff", std::string(128, 'a') + ".png"}) {
        EXPECT_TRUE(dlna::http::is_valid_art_name(name)) << name;
    }
    // The explicit length of 7 keeps the NUL byte inside the string; without it the literal would
    // end at the NUL and the case would test a different name.
    for (const std::string& name : std::vector<std::string>{"ab12.jpg.png", ".png", "abg.png", std::string(129, 'a') + ".png", "ab12",
                                   "ab12.exe", "../ab.png", "ab/cd.png", "ab%2Fcd.png", std::string("ab\0.png", 7),
                                   std::string("ab.png\0", 7), ".."}) {
        EXPECT_FALSE(dlna::http::is_valid_art_name(name)) << name;
    }
}

}  // namespace
}  // namespace larkspin
