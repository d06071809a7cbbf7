/*
 * Runs the DLNA server inside the test process and talks to it over HTTP with curl, ffprobe and
 * ffmpeg, comparing many answers with golden files. A test calls start(), which records the port
 * that url() builds on, so get(), browse() and curl() come after it. What curl prints goes through
 * parse_exchange into an Exchange. The fixture's tests skip themselves outside a network
 * namespace, and one plain test runs them again inside one. The death tests at the end check the
 * worker's runtime threads in processes of their own.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/dlna/device_uuid.hpp"
#include "app/dlna/library_fixture.hpp"
#include "app/dlna/server/dlna_worker.hpp"
#include "app/dlna/server/profile_resources.hpp"
#include "support/log_value.hpp"
#include "support/audio_fixture.hpp"
#include "support/dirs.hpp"
#include "support/held_port.hpp"
#include "support/log_capture.hpp"
#include "support/process_memory.hpp"
#include "support/refused_threads.hpp"
#include "support/tool_output.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

// One exchange as curl saw it.
struct Exchange {
    // Stays 0 when no complete head came back, which is how a refused connection shows.
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case, as sent
    // Keeps the order and any repeats, both of which the map loses: a repeated name has one entry
    // there, with its last value.
    std::vector<std::string> header_order;
    std::string body;

    // An absent header and an empty one both give "", so a test that must tell them apart asks
    // headers.count().
    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// Cuts the text at the first blank line into head and body. Text without one, such as the empty
// output of a failed connection, gives a default Exchange rather than an error.
Exchange parse_exchange(const std::string& raw) {
    Exchange out;
    const std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return out;
    std::istringstream head(raw.substr(0, end));
    std::string line;
    std::getline(head, line);
    // In "HTTP/1.1 206 Partial Content" the version takes eight characters and a space follows, so
    // the code is the three characters from offset 9. The length check keeps stoi away from a line
    // too short to hold them.
    if (line.size() > 12) out.status = std::stoi(line.substr(9, 3));
    while (std::getline(head, line)) {
        // getline removes the line feed alone. A carriage return left at the end of a value would
        // break the exact comparisons in the tests; the last header line has none, because the cut
        // falls before it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        out.header_order.push_back(line.substr(0, colon));
        out.headers[line.substr(0, colon)] = line.substr(colon + 2);
    }
    out.body = raw.substr(end + 4);
    return out;
}

// A file that cannot be opened reads as an empty string, so a missing golden file shows up as a
// body that differs.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path golden(const std::string& name) {
    return test::source_dir() / "tests" / "fixtures" / "dlna" / name;
}

class DlnaServer : public test::DlnaLibraryTest {
protected:
    void SetUp() override {
        // Skipping returns from SetUp before the worker exists, yet googletest still calls
        // TearDown, which is why that tests the handle for null.
        if (!test::inside_network_namespace()) GTEST_SKIP() << "runs in a network namespace of its own";
        ASSERT_TRUE(test::on_loopback_only());
        DlnaLibraryTest::SetUp();
        // A fatal assertion in the base class returns from its own function alone, so the failure
        // has to be looked up here before a worker is started on a half-built library.
        if (HasFatalFailure()) return;
        handle = start_dlna_worker();
    }
    void TearDown() override {
        if (handle) handle->shut_down();
    }

    // Starts the server and returns the status read straight afterwards, so the outcome of the
    // start must be settled by the time handle->start returns. Port 0 lets the system choose; the
    // real port is then taken from the bound URL. After a failed start there is no such URL and
    // port_ keeps its earlier value.
    dlna::DlnaStatus start(std::uint16_t port = 0, std::string name = "Larkspin") {
        auto resources = dlna::resources(*state);
        EXPECT_TRUE(resources);
        handle->start(dlna::DlnaConfig{true, std::move(name), port}, std::move(*resources));
        auto status = handle->status();
        // regex_match has to cover the whole text, so a bound URL with a host name or a trailing
        // path would leave port_ unset.
        const std::regex url(R"(http://[0-9.]+:([0-9]+))");
        std::smatch m;
        if (status.bound_url && std::regex_match(*status.bound_url, m, url)) port_ = m[1];
        return status;
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + port_ + path; }

    // The -i option puts the head in front of the body, as parse_exchange expects, and --http1.1
    // fixes the layout of the status line. The time limit keeps a server that hangs from hanging
    // the test run.
    Exchange curl(std::vector<std::string> args, const std::string& path) {
        std::vector<std::string> argv = {"curl", "-s", "-i", "--http1.1", "--max-time", "20"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(url(path));
        return parse_exchange(test::tool_output(argv));
    }
    Exchange get(const std::string& path, std::vector<std::string> args = {}) { return curl(std::move(args), path); }
    // One page of a container's children, asked as a renderer asks.
    Exchange browse(const std::string& id, int start, int count) {
        // The id goes into the XML unescaped, so callers must pass one without markup characters.
        // Object ids qualify as long as their segments are percent-encoded.
        const std::string body =
            "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
            "<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><ObjectID>" +
            id + "</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><StartingIndex>" + std::to_string(start) +
            "</StartingIndex><RequestedCount>" + std::to_string(count) +
            "</RequestedCount></u:Browse></s:Body></s:Envelope>";
        return curl({"-X", "POST", "-H", "content-type: text/xml; charset=\"utf-8\"", "-H",
                     "soapaction: \"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"", "--data-binary", body},
                    "/control/ContentDirectory");
    }

    std::shared_ptr<dlna::DlnaHandle> handle;
    std::string port_;
};

// The fixture's tests do their work in this nested run. The 14 is the number of TEST_F(DlnaServer,
// ...) tests in this file and has to change when one is added or removed; otherwise a test that
// was skipped or never ran could pass unnoticed.
TEST(DlnaServerOnLoopbackOnly, RunsInANetworkNamespaceOfItsOwn) {
    test::expect_passed_in_network_namespace("DlnaServer.*", 14);
}

TEST_F(DlnaServer, DocumentsAreByteEqualToTheirGoldenFiles) {
    ASSERT_TRUE(start().running);
    struct Case {
        std::string path;
        std::string file;
    };
    for (const auto& c : std::vector<Case>{{"/service/ContentDirectory.xml", "content_directory_scpd.xml"},
                                           {"/service/ConnectionManager.xml", "connection_manager_scpd.xml"}}) {
        const auto answer = get(c.path);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.header("content-type"), "text/xml; charset=\"utf-8\"");
        EXPECT_EQ(answer.body, read_file(golden(c.file))) << c.path;
        // Pins the final CRLF independently of the golden file, in case answer and file were both
        // changed to bare line feeds.
        EXPECT_NE(answer.body.find("</scpd>\r\n"), std::string::npos);
    }

    // The description: the address reached, the name escaped, the identity of the unescaped name.
    handle->stop();
    ASSERT_TRUE(start(0, "Tom & \"Jerry\" <Den>").running);
    const auto description = get("/description.xml");
    std::string expected = read_file(golden("description.xml"));
    // PORT and UUID stand in the golden file for the values that vary. The replacement texts hold
    // no "$", which regex_replace would read as a reference to a group.
    expected = std::regex_replace(expected, std::regex("PORT"), port_);
    expected = std::regex_replace(expected, std::regex("UUID"), dlna::device_uuid("Tom & \"Jerry\" <Den>"));
    EXPECT_EQ(description.body, expected);
    // Python's uuid5 over the URL namespace gives the same identities.
    EXPECT_EQ(dlna::device_uuid("Larkspin"), "025d8e05-5f68-577f-af8f-13ae0f50655c");
    EXPECT_EQ(dlna::device_uuid("Bj\xC3\xB6rk & Co"), "e9997fe5-fc96-528d-8cce-96f4f9e6c095");

    for (const std::string path : {"/description.xml", "/service/ContentDirectory.xml"}) {
        const auto file = tmp.path() / "doc.xml";
        // The stream is a temporary that closes at the end of the statement, so the whole document
        // is on disk before xmllint opens it.
        std::ofstream(file, std::ios::binary) << get(path).body;
        EXPECT_TRUE(test::run_tool({"xmllint", "--noout", file.string()})) << path;
    }
}

// Both control URLs: the content directory answers each of its four actions as
// its body names it (the SOAPACTION header is not read) and 401 "Invalid Action"
// to any other; malformed Browse arguments take their defaults. The connection
// manager answers GetProtocolInfo to every POST.
TEST_F(DlnaServer, ControlAnswersAndFaults) {
    ASSERT_TRUE(start().running);
    struct Case {
        std::string path;
        std::string body;
        std::string soap_action;  // the action after "#"; empty: no header
        int status;
        std::string file;
    };
    // Envelope and Body are opened here but not closed; of the cases below, those built by
    // browse() add the end tags. The short ones are sent unclosed, and the action is still read
    // from them.
    const std::string envelope =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>";
    const std::string cds = "/control/ContentDirectory";
    const std::string cm = "/control/ConnectionManager";
    const auto browse = [&](const std::string& arguments) {
        return envelope + "<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">" + arguments +
               "</u:Browse></s:Body></s:Envelope>";
    };
    // The malformed cases below expect the same golden file as this well-formed page. That holds
    // only while album 12 fits into ten results, since a count of 10 and the default whole page
    // must then give the same bytes.
    const std::string album_page =
        "<ObjectID>0/albums/12</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><StartingIndex>0</StartingIndex>"
        "<RequestedCount>10</RequestedCount>";
    const std::vector<Case> cases = {
        {cds, envelope + "<u:GetSystemUpdateID xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"/>",
         "GetSystemUpdateID", 200, "system_update_id.xml"},
        {cds, envelope + "<u:GetSortCapabilities xmlns:u=\"urn:x\"/>", "", 200, "sort_capabilities.xml"},
        {cds, envelope + "<u:GetSearchCapabilities xmlns:u=\"urn:x\"/>", "", 200, "search_capabilities.xml"},
        {cds, envelope + "<u:Search xmlns:u=\"urn:x\"><ContainerID>0</ContainerID></u:Search>", "", 500,
         "invalid_action.xml"},
        {cds, browse(album_page), "Browse", 200, "browse_album.xml"},
        // The action is read from the body alone, whatever the SOAPACTION header says.
        {cds, browse(album_page), "DestroyObject", 200, "browse_album.xml"},
        {cds, envelope + "<u:DestroyObject xmlns:u=\"urn:x\"><ObjectID>0/albums/12</ObjectID></u:DestroyObject>",
         "DestroyObject", 500, "invalid_action.xml"},
        {cds, envelope + "<u:GetProtocolInfo xmlns:u=\"urn:x\"/>", "", 500, "invalid_action.xml"},
        // Malformed arguments take their defaults: another flag asks for the children, a
        // number that does not read is 0, a count below 1 asks for a whole page.
        {cds, browse("<ObjectID>0/albums/12</ObjectID><BrowseFlag>Nope</BrowseFlag>"), "Browse", 200,
         "browse_album.xml"},
        {cds, browse("<ObjectID>0/albums/12</ObjectID><StartingIndex>99999999999999999999</StartingIndex>"), "Browse",
         200, "browse_album.xml"},
        {cds, browse("<ObjectID>0/albums/12</ObjectID><StartingIndex>-5</StartingIndex><RequestedCount>-5"
                     "</RequestedCount>"),
         "Browse", 200, "browse_album.xml"},
        {cm, envelope + "<u:GetProtocolInfo xmlns:u=\"urn:schemas-upnp-org:service:ConnectionManager:1\"/>",
         "GetProtocolInfo", 200, "get_protocol_info.xml"},
        {cm, envelope + "<u:GetCurrentConnectionIDs xmlns:u=\"urn:x\"/>", "GetCurrentConnectionIDs", 200,
         "get_protocol_info.xml"},
        {cm, browse(album_page), "Browse", 200, "get_protocol_info.xml"},
        {cm, "", "", 200, "get_protocol_info.xml"},
    };
    for (const auto& c : cases) {
        // Many cases share path and golden file, so the label includes the body to tell them
        // apart.
        const std::string label = c.path + " " + c.soap_action + " " + c.body;
        std::vector<std::string> args = {"-X", "POST", "-H", "content-type: text/xml; charset=\"utf-8\"",
                                         "--data-binary", c.body};
        if (!c.soap_action.empty()) {
            const std::string service = c.path == cm ? "ConnectionManager" : "ContentDirectory";
            args.insert(args.end(), {"-H", "soapaction: \"urn:schemas-upnp-org:service:" + service + ":1#" +
                                               c.soap_action + "\""});
        }
        const auto answer = curl(args, c.path);
        EXPECT_EQ(answer.status, c.status) << label;
        EXPECT_EQ(answer.header("content-type"), "text/xml; charset=\"utf-8\"") << label;
        std::string expected = read_file(golden(c.file));
        // Answers that carry addresses of this server hold its port; a golden file without the
        // word PORT comes through unchanged.
        expected = std::regex_replace(expected, std::regex("PORT"), port_);
        EXPECT_EQ(answer.body, expected) << label;
        const auto file = tmp.path() / "answer.xml";
        std::ofstream(file, std::ios::binary) << answer.body;
        EXPECT_TRUE(test::run_tool({"xmllint", "--noout", file.string()})) << label;
    }
    // The byte E9 opens a three-byte UTF-8 sequence, but "<" follows it. Such a body is refused as
    // a bad request with 400, unlike an unknown action, which is a SOAP fault with 500.
    const auto not_utf8 = tmp.path() / "latin1.xml";
    std::ofstream(not_utf8, std::ios::binary) << envelope << "<u:Browse><ObjectID>\xE9</ObjectID></u:Browse>";
    EXPECT_EQ(curl({"-X", "POST", "--data-binary", "@" + not_utf8.string()}, cds).status, 400);
}

// Whole Browse answers of a folder and an album, byte for byte: a sub-folder
// and tracks whose names and tags need escaping, a cover, a second page.
TEST_F(DlnaServer, BrowseAnswersAreByteEqualToTheirGoldenFiles) {
    // The new folder gets id 3, which makes "0/folders/3" its object id. The sub-folder "Live &
    // Loud" has no row of its own: it follows from the path of track 300.
    put("INSERT INTO library_folder (id, library_id, path) VALUES (3, ?, '/golden')", test::kLibrary);
    add_track(300, "/golden/Live & Loud/one.flac", "One", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    add_track(301, "/golden/b \"quoted\" <1>.mp3", "Tom & \"Jerry\" <live>", 11, 3, 1, 3);
    add_track(302, "/golden/a.ogg", "Plain's", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(start().running);
    struct Case {
        std::string id;
        int start;
        int count;
        std::string file;
    };
    // The last row starts at index 1 with a count of 1, so its page holds the album's second track
    // alone.
    for (const auto& c : std::vector<Case>{{"0/folders/3", 0, 500, "browse_folder.xml"},
                                           {"0/albums/11", 0, 500, "browse_album_cover.xml"},
                                           {"0/albums/11", 1, 1, "browse_album_second.xml"}}) {
        // Twice: a repeated request answers the same bytes.
        for (int round = 0; round < 2; ++round) {
            const auto answer = browse(c.id, c.start, c.count);
            EXPECT_EQ(answer.status, 200) << c.file;
            std::string expected = read_file(golden(c.file));
            expected = std::regex_replace(expected, std::regex("PORT"), port_);
            EXPECT_EQ(answer.body, expected) << c.file << " round " << round;
        }
    }
}

// Answers are kept between requests only while nothing commits to the library:
// a new track, a changed title or a moved file shows in the next answer.
TEST_F(DlnaServer, RepeatedBrowseSeesEveryCommit) {
    ASSERT_TRUE(start().running);
    // Collects the titles of a container's children in the order they are answered. The item list
    // travels as escaped XML inside the SOAP answer, hence the "&lt;" in the pattern, and the
    // non-greedy group stops at the nearest end tag instead of running on to the last title.
    const auto titles = [&](const std::string& id) {
        std::vector<std::string> out;
        const auto answer = browse(id, 0, 500);
        EXPECT_EQ(answer.status, 200) << id;
        // The regex iterators point into this string and into the pattern, so both must be named
        // objects that outlive the loop.
        const std::string& body = answer.body;
        const std::regex title("&lt;dc:title&gt;(.*?)&lt;/dc:title&gt;");
        for (auto it = std::sregex_iterator(body.begin(), body.end(), title); it != std::sregex_iterator(); ++it) {
            out.push_back((*it)[1]);
        }
        return out;
    };
    EXPECT_EQ(titles("0/albums/11"), (std::vector<std::string>{"A", "B"}));
    // Asked again with no commit in between, the answer must be the same whether it was kept or
    // read anew.
    EXPECT_EQ(titles("0/albums/11"), (std::vector<std::string>{"A", "B"}));
    // This and the later changes are written through the fixture, not through the server, which
    // therefore has to notice each commit by itself.
    add_track(310, "/music/Zed/First/03 c.mp3", "C", 11, 1, 1, 3);
    EXPECT_EQ(titles("0/albums/11"), (std::vector<std::string>{"A", "B", "C"}));
    put("UPDATE track SET title = 'A2' WHERE id = 100");
    EXPECT_EQ(titles("0/albums/11"), (std::vector<std::string>{"A2", "B", "C"}));
    // The changed title must show in the folder as well as in the album: both list track 100, but
    // they are separate containers with separate answers.
    EXPECT_EQ(titles("0/folders/1/Zed/First"), (std::vector<std::string>{"A2", "B", "C"}));
    // Changing the path alone moves the track between folders. Both sides are asked, because the
    // folder that lost the track could be stale just as well as the one that gained it.
    put("UPDATE track SET file_path = '/music/Zed/Second/03 c.mp3' WHERE id = 310");
    EXPECT_EQ(titles("0/folders/1/Zed/First"), (std::vector<std::string>{"A2", "B"}));
    EXPECT_EQ(titles("0/folders/1/Zed/Second"), (std::vector<std::string>{"C", "X"}));
    put("UPDATE track SET is_available = 0 WHERE id = 101");
    EXPECT_EQ(titles("0/albums/11"), (std::vector<std::string>{"A2", "C"}));
}

// A walk page by page shares the folder's listing between its pages, and a
// commit between two pages shows in the next one: its order and its total.
TEST_F(DlnaServer, FolderPagesAfterACommitListTheFolderAfresh) {
    ASSERT_TRUE(start().running);
    // Asks for a single child and returns its title with the total, so one pair shows both the
    // position in the order and the size of the listing. The matches point into answer.body and
    // are copied into strings before it goes away.
    const auto page = [&](const std::string& id, int start) {
        const auto answer = browse(id, start, 1);
        EXPECT_EQ(answer.status, 200) << id;
        std::smatch title, total;
        EXPECT_TRUE(std::regex_search(answer.body, title, std::regex("&lt;dc:title&gt;(.*?)&lt;/dc:title&gt;")));
        EXPECT_TRUE(std::regex_search(answer.body, total, std::regex("<TotalMatches>([0-9]+)</TotalMatches>")));
        return std::pair<std::string, std::string>(title[1], total[1]);
    };
    using Page = std::pair<std::string, std::string>;
    const std::string tracks = "0/folders/1/Zed/First";
    const std::string subfolders = "0/folders/1/Zed";
    EXPECT_EQ(page(tracks, 0), Page("A", "2"));
    EXPECT_EQ(page(tracks, 1), Page("B", "2"));
    EXPECT_EQ(page(subfolders, 0), Page("First", "2"));
    EXPECT_EQ(page(subfolders, 1), Page("Second", "2"));
    // Both additions sort in front of what is there, so index 1 now gives what index 0 gave: "A"
    // moves from 0 to 1 and the total goes from 2 to 3. A listing kept from before the commit
    // would still answer "B" and "2". The new folder Aaa does the same to First.
    add_track(311, "/music/Zed/First/00 z.mp3", "Z", 11, 1, 1, 4);
    add_track(312, "/music/Zed/Aaa/t.mp3", "T", 11, 1, 1, 5);
    EXPECT_EQ(page(tracks, 1), Page("A", "3"));
    EXPECT_EQ(page(subfolders, 1), Page("First", "3"));
    // Moving the file out takes the first entry away again, so "A" returns to index 0 and the
    // total to 2.
    put("UPDATE track SET file_path = '/music/Zed/Second/00 z.mp3' WHERE id = 311");
    EXPECT_EQ(page(tracks, 0), Page("A", "2"));
    EXPECT_EQ(page(tracks, 1), Page("B", "2"));
}

// A walk's next page is read while the renderer takes in the one before it. A
// page read so answers the bytes it would have read when asked, without a wait
// for a read that has ended, and a commit before its request shows in it.
TEST_F(DlnaServer, PagesReadAheadAnswerWhatTheirRequestsWouldRead) {
    // Together with the album's own "A" and "B" these four make the six tracks that kPages counts.
    for (int i = 0; i < 4; ++i) {
        add_track(320 + i, "/music/Zed/First/1" + std::to_string(i) + ".mp3", "T" + std::to_string(i), 11, 1, 1,
                  10 + i);
    }
    ASSERT_TRUE(start().running);
    const std::string album = "0/albums/11";
    constexpr int kPages = 6;
    // Walked backwards, no page is read ahead: each is read when asked.
    std::vector<std::string> asked(kPages);
    for (int start = kPages - 1; start >= 0; --start) {
        asked[static_cast<std::size_t>(start)] = browse(album, start, 1).body;
    }
    // A commit that changes no title or order: answers kept from the backward pass may no longer
    // be used, yet the forward walk must give the same bytes as before.
    put("UPDATE library SET updated_at = updated_at + 1 WHERE id = ?", test::kLibrary);
    const auto began = std::chrono::steady_clock::now();
    for (int start = 0; start < kPages; ++start) {
        EXPECT_EQ(browse(album, start, 1).body, asked[static_cast<std::size_t>(start)]) << "page " << start;
    }
    // A missed wake-up would show as lost time and not as wrong bytes, so the walk of six pages
    // has a time limit.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));

    // Asking for page 0 after this commit may set off the reading of page 1. The rename of track
    // 101, which is on page 1, then lands before page 1 is requested, so a copy read ahead with
    // the title "B" must not be answered.
    put("UPDATE library SET updated_at = updated_at + 1 WHERE id = ?", test::kLibrary);
    EXPECT_EQ(browse(album, 0, 1).body, asked[0]);
    put("UPDATE track SET title = 'Renamed' WHERE id = 101");
    EXPECT_NE(browse(album, 1, 1).body.find("&lt;dc:title&gt;Renamed&lt;/dc:title&gt;"), std::string::npos);
}

TEST_F(DlnaServer, MethodsAndUnknownPaths) {
    ASSERT_TRUE(start().running);
    const auto head = get("/description.xml", {"-I"});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("content-type"), "text/xml; charset=\"utf-8\"");
    EXPECT_TRUE(head.body.empty());
    struct Case {
        std::vector<std::string> args;
        std::string path;
        int status;
    };
    // A known path with the wrong method gives 405 and an unknown one 404. For streams, "abc" is
    // not a number and gives 400, while "-3" reads as a number that names no track and gives 404.
    for (const auto& c : std::vector<Case>{{{}, "/", 404},
                                           {{"-X", "SUBSCRIBE"}, "/event/ContentDirectory", 404},
                                           {{}, "/control/ConnectionManager", 405},
                                           {{"-X", "POST", "--data", "x"}, "/description.xml", 405},
                                           {{}, "/healthz", 200},
                                           {{}, "/stream/abc", 400},
                                           {{}, "/stream/-3", 404},
                                           {{}, "/stream/105", 404},
                                           {{}, "/stream/106", 404}}) {
        EXPECT_EQ(curl(c.args, c.path).status, c.status) << c.path;
    }
    EXPECT_EQ(get("/healthz").body, "ok");
    EXPECT_EQ(get("/stream/105").body, "track not found");
}

TEST_F(DlnaServer, StreamAnswersWholeRangedAndUnsatisfiable) {
    // The bytes repeat after 251, not after a round block size, so a slice taken from a wrong
    // offset differs from the expected one unless it is off by a multiple of 251.
    const auto file = tmp.path() / "bytes.mp3";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 1000; ++i) out.put(static_cast<char>(i % 251));
    }
    const auto empty = tmp.path() / "empty.flac";
    std::ofstream(empty, std::ios::binary).flush();
    add_track(300, file.string(), "Bytes", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    add_track(301, empty.string(), "Empty", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // A row whose file is not on disk, to tell "file missing" apart from "track not found".
    add_track(302, (tmp.path() / "absent.mp3").string(), "Absent", std::nullopt, std::nullopt, std::nullopt,
              std::nullopt);
    ASSERT_TRUE(start().running);
    const std::string whole = read_file(file);
    struct Case {
        std::string range;  // empty: no header
        int status;
        std::string content_range;  // empty: none
        std::size_t first;
        std::size_t length;
    };
    // "bytes=-500" means the last 500 bytes, so it starts at 1000 - 500 = 500. An end past the
    // file is cut to 999, which leaves 900 bytes from offset 100. A list, another unit or a
    // reversed range counts as no range and gets the whole file. A start at the file's size or a
    // suffix of zero bytes is a valid range that cannot be met, hence 416 with the size alone.
    const std::vector<Case> cases = {
        {"", 200, "", 0, 1000},
        {"bytes=0-", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=-500", 206, "bytes 500-999/1000", 500, 500},
        {"bytes=100-999999", 206, "bytes 100-999/1000", 100, 900},
        {"bytes=10-19", 206, "bytes 10-19/1000", 10, 10},
        {"bytes=0-10,20-30", 200, "", 0, 1000},
        {"items=0-10", 200, "", 0, 1000},
        {"bytes=5-2", 200, "", 0, 1000},
        {"bytes=1000-", 416, "bytes */1000", 0, 0},
        {"bytes=-0", 416, "bytes */1000", 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args;
        if (!c.range.empty()) args = {"-H", "range: " + c.range};
        const auto answer = get("/stream/300", args);
        EXPECT_EQ(answer.status, c.status) << c.range;
        EXPECT_EQ(answer.header("accept-ranges"), "bytes") << c.range;
        // Counted instead of compared with "", because header() cannot tell an absent header from
        // an empty one.
        if (c.content_range.empty()) EXPECT_EQ(answer.headers.count("content-range"), 0u) << c.range;
        else EXPECT_EQ(answer.header("content-range"), c.content_range) << c.range;
        if (c.status == 416) continue;
        EXPECT_EQ(answer.body, whole.substr(c.first, c.length)) << c.range;
        EXPECT_EQ(answer.header("content-length"), std::to_string(c.length));
        EXPECT_EQ(answer.header("content-type"), "audio/mpeg");
        EXPECT_EQ(answer.header("transfermode.dlna.org"), "Streaming");
        EXPECT_EQ(answer.header("contentfeatures.dlna.org"),
                  "DLNA.ORG_OP=01;DLNA.ORG_FLAGS=01700000000000000000000000000000");
    }
    const auto ranged = get("/stream/300", {"-H", "range: bytes=10-19"});
    EXPECT_EQ(ranged.header_order,
              (std::vector<std::string>{"content-type", "accept-ranges", "content-length", "content-range",
                                        "transfermode.dlna.org", "contentfeatures.dlna.org"}));
    // A value with a byte above 126 counts as no range.
    EXPECT_EQ(get("/stream/300", {"-H", "range: bytes=\xC3\xA9" "0-1"}).status, 200);
    const auto head = get("/stream/300", {"-I"});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("content-length"), "1000");
    EXPECT_TRUE(head.body.empty());
    // An empty file has no byte that a range could start at, yet it answers 200 with length 0 and
    // not 416.
    const auto nothing = get("/stream/301", {"-H", "range: bytes=5-"});
    EXPECT_EQ(nothing.status, 200);
    EXPECT_EQ(nothing.header("content-length"), "0");
    const auto absent = get("/stream/302");
    EXPECT_EQ(absent.status, 404);
    EXPECT_EQ(absent.body, "file missing");
    // A path stored as bytes of another type is a failed look-up, not a file to open.
    const auto copy = tmp.path() / "copy.mp3";
    // The copy exists on disk, so the 500 below can come only from the look-up of its path and not
    // from a missing file.
    std::filesystem::copy_file(file, copy);
    add_track(303, copy.string(), "Blob", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    put("UPDATE track SET file_path = CAST(file_path AS BLOB) WHERE id = 303");
    const auto mistyped = get("/stream/303");
    EXPECT_EQ(mistyped.status, 500);
    EXPECT_EQ(mistyped.body, "db error");
}

// A renderer (or anyone on the network) may send a Range of thousands of ranges:
// like any list of ranges it gets the whole file, and a head too long to read
// gets a status line, never a dropped connection.
TEST_F(DlnaServer, ThousandsOfRangesGetTheWholeFileAndAnOverlongHeadA431) {
    const auto file = tmp.path() / "bytes.flac";
    std::ofstream(file, std::ios::binary) << std::string(5000, 'x');
    add_track(310, file.string(), "Bytes", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(start().running);
    // Adds two-byte ranges 400 apart, such as ",400-401" for i = 1. Those that begin past the 5000
    // bytes change nothing, since a list is ignored as a whole.
    std::string ranges = "range: bytes=0-1";
    for (int i = 1; i < 2000; ++i) ranges += "," + std::to_string(i * 400) + "-" + std::to_string(i * 400 + 1);
    // Keeps the premise honest: a shorter header would pass without showing that a head of this
    // size is read.
    ASSERT_GT(ranges.size(), 16'384U);
    const auto whole = get("/stream/310", {"-H", ranges});
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.headers.count("content-range"), 0U);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not thousands of
    // characters.
    EXPECT_TRUE(whole.body == std::string(5000, 'x')) << whole.body.size() << " bytes";

    // One header of 100,000 characters exceeds what the server reads. The answer must still arrive
    // in full, announce that the connection closes, and leave the server serving others, which the
    // last line checks.
    const auto refused = get("/stream/310", {"-H", "x-filler: " + std::string(100'000, 'a')});
    EXPECT_EQ(refused.status, 431);
    EXPECT_EQ(refused.header("connection"), "close");
    EXPECT_EQ(refused.body, "request headers are too large");
    EXPECT_EQ(get("/healthz").body, "ok");
}

// Real readers of real audio files seek through ranged requests.
TEST_F(DlnaServer, FfmpegReadsAndSeeksEncodedFiles) {
    struct Format {
        std::string name;
        std::string codec;
        std::string ffprobe_format;
    };
    const std::vector<Format> formats = {{"t.mp3", "libmp3lame", "mp3"}, {"t.flac", "flac", "flac"},
                                         {"t.m4a", "aac", "mov,mp4,m4a,3gp,3g2,mj2"}};
    // Ids run from 400 in the order of the formats, and the loop below relies on that to pair
    // stream 400 + i with formats[i].
    std::int64_t id = 400;
    for (const auto& f : formats) {
        const auto path = tmp.path() / f.name;
        ASSERT_TRUE(test::run_tool({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                    "sine=frequency=440:duration=40", "-c:a", f.codec, path.string()}));
        add_track(id++, path.string(), f.name, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    }
    ASSERT_TRUE(start().running);
    for (std::int64_t i = 0; i < 3; ++i) {
        const std::string stream = url("/stream/" + std::to_string(400 + i));
        const std::string probed = test::tool_output(
            {"ffprobe", "-v", "error", "-show_entries", "format=format_name,duration", "-of", "csv=p=0", stream});
        EXPECT_NE(probed.find(formats[static_cast<std::size_t>(i)].ffprobe_format), std::string::npos) << probed;
        // The duration comes after the format name and a comma, so ",4" finds a value such as
        // 40.03. None of the expected format names contains that pair of characters.
        EXPECT_NE(probed.find(",4"), std::string::npos) << probed;  // about 40 s
        // Starting at second 30 of 40 makes ffmpeg seek within the stream, and decoding two
        // seconds from there to the null output shows that the data at that place is usable.
        EXPECT_TRUE(test::run_tool({"ffmpeg", "-nostdin", "-loglevel", "error", "-ss", "30", "-i", stream, "-t", "2",
                                    "-f", "null", "-"}))
            << stream;
    }
}

TEST_F(DlnaServer, ArtworkNamesTypesAndFolders) {
    std::filesystem::create_directories(artwork_dir());
    std::filesystem::create_directories(tmp.path() / "data");
    const auto metadata_dir = state->paths().metadata_artwork_dir();
    std::filesystem::create_directories(metadata_dir);
    const std::string png("\x89PNG\r\n\x1a\n0000", 12);
    // The extension .bin names no image type, so the content decides: the PNG signature gives
    // image/png, while the GIF header falls back to application/octet-stream. The .webp file below
    // holds plain text and is still served as image/webp, since there the extension decides.
    std::ofstream(artwork_dir() / "ab12.bin", std::ios::binary) << png;
    std::ofstream(artwork_dir() / "cd34.bin", std::ios::binary) << "GIF89a....";
    std::ofstream(artwork_dir() / "ABCD.JPG", std::ios::binary) << "\xFF\xD8\xFF";
    // The same name in both folders shows the order of the search: the profile's artwork comes
    // before the shared metadata folder. ff.png is in the shared folder alone and is still found.
    std::ofstream(artwork_dir() / "ee.webp", std::ios::binary) << "profile";
    std::ofstream(metadata_dir / "ee.webp", std::ios::binary) << "metadata";
    std::ofstream(metadata_dir / "ff.png", std::ios::binary) << "shared";
    ASSERT_TRUE(start().running);
    struct Case {
        std::string path;
        int status;
        std::string type;
        std::string body;
    };
    // A name is hex digits in either case and one extension. "abg1" fails on the g, "ab12.jpg.png"
    // on its second dot and 129 digits on length. An encoded slash does not split the path, so
    // "..%2Fab12.bin" reaches the name check as one piece and is refused there, before a file is
    // looked for.
    const std::vector<Case> cases = {
        {"/art/ab12.bin", 200, "image/png", png},
        {"/art/cd34.bin", 200, "application/octet-stream", "GIF89a...."},
        {"/art/ABCD.JPG", 200, "image/jpeg", "\xFF\xD8\xFF"},
        {"/art/ee.webp", 200, "image/webp", "profile"},
        {"/art/ff.png", 200, "image/png", "shared"},
        {"/art/0000.png", 404, "text/plain; charset=utf-8", "art missing"},
        {"/art/ab12.jpg.png", 400, "text/plain; charset=utf-8", "bad hash"},
        {"/art/.png", 400, "text/plain; charset=utf-8", "bad hash"},
        {"/art/abg1.png", 400, "text/plain; charset=utf-8", "bad hash"},
        {"/art/" + std::string(129, 'a') + ".png", 400, "text/plain; charset=utf-8", "bad hash"},
        {"/art/..%2Fab12.bin", 400, "text/plain; charset=utf-8", "bad hash"},
        {"/art/ab12%2F..%2F..%2Fx.png", 400, "text/plain; charset=utf-8", "bad hash"},
        {"/art/ab12.png%00", 400, "text/plain; charset=utf-8", "bad hash"},
        {"/art/..", 400, "text/plain; charset=utf-8", "bad hash"},
    };
    for (const auto& c : cases) {
        // Without --path-as-is curl would resolve the dot segments itself, and "/art/.." would
        // reach the server as "/".
        const auto answer = get(c.path, {"--path-as-is"});
        EXPECT_EQ(answer.status, c.status) << c.path;
        EXPECT_EQ(answer.header("content-type"), c.type) << c.path;
        EXPECT_EQ(answer.body, c.body) << c.path;
    }
    // Real slashes make this a path of several parts that matches no route, hence 404 instead of
    // the 400 of a bad name.
    EXPECT_EQ(get("/art/../../etc/passwd", {"--path-as-is"}).status, 404);
}

// A cover that is there but cannot be read answers 500 and logs the system's
// reason. This process's own memory file opens for anyone, and its first byte
// is never mapped, so reading it fails.
TEST_F(DlnaServer, ArtworkThatCannotBeReadLogsTheReadError) {
    auto& log = test::LogCapture::instance();
    std::filesystem::create_directories(artwork_dir());
    const auto candidate = artwork_dir() / "ab.png";
    // /proc/self stands for whichever process opens it. The server runs on threads of this one, so
    // the link leads to the test's own memory.
    std::filesystem::create_symlink("/proc/self/mem", candidate);
    ASSERT_TRUE(start().running);
    const auto answer = get("/art/ab.png");
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, "read error");
    const auto line = log.last_line_with("art read failed");
    EXPECT_EQ(line, "warning larkspin_lib::dlna::http: art read failed err=\"Input/output error\" candidate=" +
                        test::log_value(candidate.string()));
}

// The listening socket of this process on `port`, or -1.
int listener_on(std::uint16_t port) {
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr) return -1;
    int found = -1;
    while (const dirent* entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        sockaddr_in address{};
        // getsockname overwrites the size, so it is set anew for each descriptor.
        socklen_t size = sizeof address;
        int listening = 0;
        socklen_t flag_size = sizeof listening;
        // Besides the standard streams this drops "." and "..", which atoi turns into 0. A
        // descriptor that is no socket, such as that of the directory being read, fails
        // getsockname.
        if (fd <= 2 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) continue;
        if (address.sin_family != AF_INET || ntohs(address.sin_port) != port) continue;
        // An accepted connection has the same local port as its listener, so the port alone is not
        // enough; SO_ACCEPTCONN is set on the listening socket.
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag_size) == 0 && listening) found = fd;
    }
    ::closedir(fds);
    return found;
}

// A listener that fails ends the HTTP server with one warning of the server's
// own, and the status says so: not running, no address, the error as the last.
TEST_F(DlnaServer, AFailingListenerEndsTheServerWithAWarningAndTheStatusSaysSo) {
    auto& log = test::LogCapture::instance();
    const std::string exited = "warning larkspin_lib::dlna: the DLNA HTTP server exited err=";
    // The log is shared by the tests of the process, so the warning is counted relative to what is
    // already there.
    const std::size_t before = log.count(exited);
    ASSERT_TRUE(start().running);
    const int listener = listener_on(static_cast<std::uint16_t>(std::stoi(port_)));
    ASSERT_GE(listener, 0);
    // Shutting a listening socket down fails the accept that waits on it.
    ASSERT_EQ(::shutdown(listener, SHUT_RD), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The server notices the failure on a thread of its own, so the warning is waited for, up to
    // five seconds. The comparison after the loop also fails if a second warning has appeared.
    while (log.count(exited) == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(log.count(exited), before + 1) << log.text();
    const auto ended = handle->status();
    EXPECT_FALSE(ended.running);
    EXPECT_EQ(ended.bound_url, std::nullopt);
    // "Invalid argument" is the system's text for the error that accept gives on a socket that no
    // longer listens.
    EXPECT_EQ(ended.last_error, std::optional<std::string>("the DLNA HTTP server exited: Invalid argument"));
    // Enabled reflects the configuration the server was started with, so it stays true when the
    // server ends by itself.
    EXPECT_TRUE(ended.enabled);
    // A stop keeps the reason; the next start serves again and clears it.
    handle->stop();
    EXPECT_EQ(handle->status().last_error, ended.last_error);
    const auto again = start();
    EXPECT_TRUE(again.running);
    EXPECT_EQ(get("/healthz").body, "ok");
}

TEST_F(DlnaServer, LifecycleStatusAcrossStartsAndStops) {
    // Before the first start the status equals a default-constructed one.
    EXPECT_EQ(handle->status(), dlna::DlnaStatus{});
    const auto first = start();
    ASSERT_TRUE(first.running);
    EXPECT_TRUE(first.enabled);
    EXPECT_EQ(first.server_name, "Larkspin");
    ASSERT_FALSE(port_.empty());
    EXPECT_NE(port_, "0");
    // Without any usable interface the HTTP side runs and the discovery side says why not.
    EXPECT_TRUE(first.bound_url->starts_with("http://0.0.0.0:")) << *first.bound_url;
    // An error and a running server go together here, so last_error alone does not mean that the
    // server is down.
    EXPECT_EQ(first.last_error, std::optional<std::string>("SSDP: no IPv4 network interface"));
    // A restart on the same fixed port is not refused while the old socket closes.
    const auto fixed = static_cast<std::uint16_t>(std::stoi(port_));
    for (int i = 0; i < 3; ++i) {
        // There is no stop in between: starting a running server replaces it, so the old one must
        // give up the port before the new one binds it.
        const auto again = start(fixed);
        EXPECT_TRUE(again.running) << again.last_error.value_or("");
        EXPECT_TRUE(again.bound_url->ends_with(":" + port_));
        EXPECT_EQ(get("/healthz").body, "ok");
    }
    handle->stop();
    const auto stopped = handle->status();
    EXPECT_FALSE(stopped.running);
    EXPECT_TRUE(stopped.enabled);
    EXPECT_EQ(stopped.bound_url, std::nullopt);
    // port_ still holds the old port. Nothing listens there now, so curl prints nothing and the
    // status stays 0.
    EXPECT_EQ(get("/healthz").status, 0);

    // Holds a port chosen by the system until the end of the test, so the bind below is bound to
    // fail.
    test::HeldPort taken(0);
    ASSERT_NE(taken.port(), 0);
    const auto refused = start(taken.port());
    EXPECT_FALSE(refused.running);
    EXPECT_EQ(refused.bound_url, std::nullopt);
    EXPECT_EQ(refused.last_error, "bind 0.0.0.0:" + std::to_string(taken.port()) + ": Address already in use");
}

// The worker's messages run in place, in a fresh process, so that no earlier
// test has started the server's threads and the refused threads are the
// runtime's alone.
auto in_place() {
    return [](std::function<void()> job) {
        job();
        return true;
    };
}

// The runtime runs as soon as the worker does, before any server is started.
TEST(DlnaRuntimeDeathTest, TheRuntimesTwoThreadsRunFromTheWorkersStart) {
    // The threadsafe style runs the test program again for the child, so the child does not
    // inherit threads or locks from tests that ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child process, where a failed expectation would not reach the parent.
    // The results are therefore gathered in booleans and returned as the exit code, 0 meaning that
    // all of them held. The threads may take a moment to appear, so they are waited for, but they
    // must be gone as soon as shut_down returns.
    EXPECT_EXIT(
        {
            auto handle = dlna::DlnaHandle::start_worker(in_place());
            const bool running = test::wait_until([] { return test::threads_named("dlna-rt") == 2; });
            const bool idle = handle->status() == dlna::DlnaStatus{};
            handle->shut_down();
            std::_Exit(running && idle && test::threads_named("dlna-rt") == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A runtime that cannot start is reported as the worker starts; the server is
// then gone until the program starts again.
TEST(DlnaRuntimeDeathTest, ARuntimeThatCannotStartLeavesTheServerGoneUntilTheProgramStartsAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Threads are refused before the worker starts, because the runtime starts along with it. A
    // later start and stop must do no harm, leave the status at its default and not report the
    // failure again, so the count is still 1 at the end. Empty resources are enough, since no
    // server ever comes to use them.
    EXPECT_EXIT(
        {
            auto& log = test::LogCapture::instance();
            const std::string failed = "error larkspin_lib::dlna: the DLNA runtime could not be initialised";
            test::refuse_new_threads();
            auto handle = dlna::DlnaHandle::start_worker(in_place());
            const bool reported = log.count(failed) == 1;
            const bool gone = handle->status() == dlna::DlnaStatus{};
            handle->start(dlna::DlnaConfig{true, "Larkspin", 0}, dlna::DlnaResources{});
            handle->stop();
            const bool still_gone = handle->status() == dlna::DlnaStatus{};
            std::_Exit(reported && gone && still_gone && log.count(failed) == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace larkspin
