// The OPML files the podcast commands read and write: extension and file-kind
// checks, the read cap, the export document byte for byte and its round trip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/podcast/opml_file.hpp"
#include "support/temp_dir.hpp"
#include "support/shell_quote.hpp"

namespace larkspin::podcast::opml_file {
namespace {

// The file tests below write this same body under different names, so a refusal there comes from
// the file's name or kind and not from its content.
constexpr std::string_view kList =
    "<opml version=\"2.0\"><body><outline xmlUrl=\"https://f.example.com/a\" text=\"A\"/></body></opml>";

class OpmlFileTest : public ::testing::Test {
protected:
    // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before the path is handed to the reader. Binary mode keeps line ends as given.
    std::filesystem::path write(const std::string& name, std::string_view body) {
        const auto path = dir.path() / name;
        std::ofstream(path, std::ios::binary) << body;
        return path;
    }
    test::TempDir dir;
};

TEST_F(OpmlFileTest, NamesAndKindsOfFiles) {
    EXPECT_TRUE(read_opml_file(write("Feeds.OPML", kList)));
    EXPECT_TRUE(read_opml_file(write("list.Xml", kList)));
    // Matching the exact text as well as the failure keeps some other error, such as an unreadable
    // file, from passing as a refusal.
    const auto invalid = [](const auto& r) { return !r && r.error().to_string() == "podcast: invalid_feed"; };
    EXPECT_TRUE(invalid(read_opml_file(write("feeds.txt", kList))));
    EXPECT_TRUE(invalid(read_opml_file(write("feeds.opml.txt", kList))));
    const auto target = write("b.txt", kList);
    // The link's own name ends in .opml and its content is a good list, yet it is refused: an
    // accepted name does not carry a link to a .txt file through.
    std::filesystem::create_symlink(target, dir.path() / "a.opml");
    EXPECT_TRUE(invalid(read_opml_file(dir.path() / "a.opml")));
    std::filesystem::create_directory(dir.path() / "folder.opml");
    EXPECT_TRUE(invalid(read_opml_file(dir.path() / "folder.opml")));
    // An accepted extension on well-formed XML is not enough; a document with an rss root is a
    // feed, not a list.
    EXPECT_TRUE(invalid(read_opml_file(write("feed.xml", "<rss><channel/></rss>"))));
    // A file that is not there keeps its own error, so the caller can tell it from a bad list.
    const auto missing = read_opml_file(dir.path() / "missing.opml");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().to_string(), "podcast: invalid_feed");

    // 40 MiB: only the first 32 MiB and one byte are read, and that does not parse.
    std::string big = "<opml><body>";
    // 40 MiB of spaces put the closing tags past the cap, so the part that is read ends inside an
    // open body.
    big.append(40u << 20, ' ');
    big += "</body></opml>";
    EXPECT_TRUE(invalid(read_opml_file(write("big.opml", big))));
}

TEST_F(OpmlFileTest, ExportDocumentByteForByteAndBack) {
    // An empty list still gives the whole frame: 39 + 21 + 48 + 9 bytes down to the opening body
    // tag, then 10 + 8 for the two closing tags.
    EXPECT_EQ(write_document({}).size(), 135U);
    // The first title holds the five characters XML reserves and a line break, which is written as
    // a space; the & in the address must be escaped too.
    const std::string doc = write_document({{"A & <B> \"q\" 'x'\nnext", "https://f.example.com/feed?a=1&b=2"},
                                            {"Plain", "https://g.example.com/f"}});
    EXPECT_EQ(doc,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n"
              "  <head><title>Larkspin podcasts</title></head>\n  <body>\n"
              "    <outline type=\"rss\" text=\"A &amp; &lt;B&gt; &quot;q&quot; &apos;x&apos; next\" "
              "title=\"A &amp; &lt;B&gt; &quot;q&quot; &apos;x&apos; next\" "
              "xmlUrl=\"https://f.example.com/feed?a=1&amp;b=2\"/>\n"
              "    <outline type=\"rss\" text=\"Plain\" title=\"Plain\" xmlUrl=\"https://g.example.com/f\"/>\n"
              "  </body>\n</opml>\n");
    // Reading back must undo the escaping: &amp; in the stored address becomes a plain & again.
    const auto back = read_opml_file(write("export.opml", doc));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2U);
    EXPECT_EQ((*back)[0].url, "https://f.example.com/feed?a=1&b=2");
    EXPECT_EQ((*back)[1].url, "https://g.example.com/f");
    // A second parser judges the file written above. The path goes through a shell, hence the
    // quoting, and the check needs xmllint on the machine.
    const std::string lint = "xmllint --noout " + test::shell_quoted((dir.path() / "export.opml").string());
    EXPECT_EQ(std::system(lint.c_str()), 0);
}

}  // namespace
}  // namespace larkspin::podcast::opml_file
