// Importing Deezer playlists from a local stand-in of the web API and of the
// short-link service (a python3 server on 127.0.0.1), into a real profile.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/library/library_fixture.hpp"
#include "app/commands/import/import_commands.hpp"
#include "app/commands/playlist/playlist_commands.hpp"
#include "app/playlists/import/deezer_import.hpp"
#include "app/playlists/import/deezer_link.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/preferences/offline.hpp"
#include "core/http/test_network.hpp"
#include "core/metadata/deezer_client.hpp"
#include "support/program.hpp"
#include "support/wait.hpp"
#include "app/preferences/setting_table.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

// Playlist 908622995 ("Summer") holds 250 tracks; 4 answers Deezer's quota
// error; 77 answers 3 MiB; 5 has a blank title; 6 has a track of an absurd
// length; every other id is unknown.
// /s/<x> redirects (301) to the web page of 908622995. Each request is logged
// with its arrival time. /t/<x> trickles a 200 answer's head, a line every
// 0.5 s for 8 s, never idle long enough to trip a single wait.
constexpr const char* kServerScript = R"PY(
import json, sys, time, urllib.parse
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler
port_file, log_file = sys.argv[1], sys.argv[2]
def track(i):
    if i == 0:
        return {"id": 1, "title": "Song One", "duration": 1, "artist": {"name": "Alice"}, "album": {"title": "A"}}
    return {"id": 100 + i, "title": "Track %d" % i, "duration": 200, "artist": {"name": "Nobody"},
            "album": {"title": " "}, "isrc": "us-aaa-00-%05d" % i}
class H(BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def send(self, status, body, headers=()):
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        self.send_response(status)
        for k, v in headers: self.send_header(k, v)
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        try: self.wfile.write(data)
        except Exception: pass
    def do_GET(self):
        with open(log_file, 'a') as f: f.write('%f %s\n' % (time.monotonic(), self.path))
        u = urllib.parse.urlparse(self.path)
        q = urllib.parse.parse_qs(u.query)
        parts = u.path.strip('/').split('/')
        if parts[0] == 't':
            try:
                self.wfile.write(b'HTTP/1.1 200 OK\r\n'); self.wfile.flush()
                for i in range(16):
                    time.sleep(0.5)
                    self.wfile.write(b'X-Pad-%d: x\r\n' % i); self.wfile.flush()
                self.wfile.write(b'Content-Length: 0\r\n\r\n')
            except Exception: pass
            self.close_connection = True
            return
        if parts[0] == 's':
            return self.send(301, b'', [('Location', 'https://www.deezer.com/en/playlist/908622995?utm=share')])
        if parts[0] != 'playlist': return self.send(404, b'')
        pid = parts[1]
        if pid == '4':
            return self.send(200, {"error": {"type": "Exception", "message": "Quota limit exceeded", "code": 4}})
        if pid == '77':
            return self.send(200, b'{"title":"' + b'x' * (3 << 20) + b'"}')
        if pid == '5':
            if len(parts) == 2: return self.send(200, {"id": 5, "title": "  "})
            return self.send(200, {"data": [track(0), {"title": "   "}], "total": 2})
        if pid == '6':
            if len(parts) == 2: return self.send(200, {"id": 6, "title": "Long"})
            return self.send(200, {"data": [{"id": 9, "title": "Endless", "duration": 9223372036854775807}],
                                   "total": 1})
        if pid != '908622995':
            return self.send(200, {"error": {"type": "DataException", "message": "no data", "code": 800}})
        if len(parts) == 2: return self.send(200, {"id": 908622995, "title": "Summer", "nb_tracks": 250})
        index = int(q.get('index', ['0'])[0]); limit = int(q.get('limit', ['25'])[0])
        page = {"data": [track(i) for i in range(index, min(index + limit, 250))], "total": 250}
        if index + limit < 250: page["next"] = "https://api.deezer.com/playlist/908622995/tracks?index=%d" % (index + limit)
        self.send(200, page)
s = ThreadingHTTPServer(('127.0.0.1', 0), H)
with open(port_file + '.tmp', 'w') as f: f.write(str(s.server_address[1]))
import os; os.rename(port_file + '.tmp', port_file)
s.serve_forever()
)PY";

// Each test gets its own library with one matching track, and its own server process on a free
// port. The base SetUp must run first, since the command table, the database helpers and the
// temporary directory come from it.
class DeezerImport : public LibraryCommandsFixture {
protected:
    void SetUp() override {
        LibraryCommandsFixture::SetUp();
        commands::register_playlist_import_commands(h.table);
        commands::register_playlist_placeholder_commands(h.table);
        const auto folder_id = folder(library("Music"), "/music");
        const auto id = track(1, folder_id, "/music/one.flac");
        // The title here and the artist below mirror what the server's track(0) answers, "Song
        // One" by "Alice". That makes it the one entry an import can match; tracks 1 to 249 are by
        // "Nobody" and become placeholders.
        run("UPDATE track SET title = 'Song One' WHERE id = ?", id);
        const auto alice = run("INSERT INTO artist (name, canonical_name) VALUES ('Alice', 'alice')");
        run("INSERT INTO track_artist (track_id, artist_id, position) VALUES (?, ?, 0)", id, alice);

        // The server binds port 0, so the system picks a free port and the script reports it
        // through this file. It writes a .tmp file first and then renames it, so once "port"
        // exists its content is complete and can be read straight away.
        const fs::path port_file = tmp.path() / "port";
        server.emplace(Launch{{"/usr/bin/python3", "-c", kServerScript, port_file.string(), log_file().string()},
                              {"PATH=/usr/bin:/bin"}, tmp.path() / "server.out", tmp.path() / "server.err"});
        ASSERT_TRUE(wait_until([&] { return fs::exists(port_file); }));
        const std::string origin = "http://127.0.0.1:" + read_text(port_file);
        // Both settings must be stored before a test imports: this one sends API calls to the
        // local server, and the next makes the same origin count as a short-link host. Without the
        // second, the /s/ and /t/ addresses would not be recognised as short links.
        ASSERT_TRUE(preferences::upsert_app_setting(state->app_pool(), preferences::setting::deezer_api_base.key, origin,
                                                    preferences::SettingType::String));
        ASSERT_TRUE(preferences::upsert_app_setting(state->app_pool(), playlists::deezer_link::kShortLinkOriginsKey,
                                                    origin, preferences::SettingType::String));
        short_link = origin + "/s/Ab12";
    }
    // The offline switch is set through a free function, not through the fixture's state, so it is
    // put back here even when a test failed after turning it on.
    void TearDown() override {
        offline::set_offline(false);
        LibraryCommandsFixture::TearDown();
    }

    // The server creates this file when it handles its first request, so it does not exist until
    // something has been sent.
    fs::path log_file() { return tmp.path() / "requests.log"; }
    // The time is Python's monotonic clock in seconds. Its zero point is arbitrary, so only
    // differences between two requests mean anything.
    struct Request {
        double at = 0;
        std::string path;
    };
    // Reads the log afresh on each call, in the order the requests were logged. Splitting on
    // whitespace is enough because a line is a number, a space and a request path that holds no
    // spaces.
    std::vector<Request> requests() {
        std::vector<Request> out;
        std::istringstream lines(read_text(log_file()));
        Request r;
        while (lines >> r.at >> r.path) out.push_back(r);
        return out;
    }
    // The link is pasted into the JSON unescaped, so a test must not pass one with a quote or a
    // backslash.
    Answer import(const std::string& link) { return h.call("import_playlist_deezer", R"({"link":")" + link + R"("})"); }

    // Optional because the process can start only in SetUp, once the temporary directory is there
    // to hold its files. As a member of the derived class it is destroyed before the inherited
    // members.
    std::optional<Program> server;
    std::string short_link;
};

// Matching index 0 leaves indexes 1 to 249 as placeholders. They share position 1, the place after
// the single matched track, and take ordinals 0 to 248, so the last is "Track 249" at ordinal 248.
// Its 200 seconds become 200000 ms, its ISRC loses the hyphens and is upper-cased, and its blank
// album is stored as null.
TEST_F(DeezerImport, AShortLinkAndABareIdImportTheSamePlaylistInPagesOf100) {
    const Answer by_id = import("908622995");
    ASSERT_TRUE(by_id.ok) << by_id.json;
    const auto first = count("SELECT MAX(id) FROM playlist");
    EXPECT_EQ(by_id.json, R"({"playlist_id":)" + std::to_string(first) +
                              R"(,"name":"Summer","imported":1,"placeholders":249,"duplicates":0})");
    const auto log = requests();
    // One request for the playlist itself, then pages at index 0, 100 and 200 to cover 250 tracks.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].path, "/playlist/908622995");
    for (std::size_t page = 0; page < 3; ++page) {
        EXPECT_EQ(log[page + 1].path, "/playlist/908622995/tracks?index=" + std::to_string(page * 100) + "&limit=100");
        if (page > 0) {
            // Successive page requests must arrive at least 150 ms apart. The gap between the
            // playlist request and the first page is not checked.
            EXPECT_GE(log[page + 1].at - log[page].at, 0.150);
        }
    }
    // The placeholders carry what the API said, in order after the one match.
    EXPECT_EQ(value("SELECT title || '|' || artist || '|' || COALESCE(album, 'none') || '|' || duration_ms || '|' ||"
                    " isrc || '|' || source || '|' || position || '|' || ordinal FROM playlist_placeholder"
                    " WHERE playlist_id = ? ORDER BY ordinal DESC LIMIT 1",
                    first),
              "Track 249|Nobody|none|200000|USAAA0000249|deezer|1|248");

    // The surrounding spaces and the query must both go before the link is followed: the server is
    // asked for plain /s/Ab12. That request is log entry 4 because the import by id already made
    // entries 0 to 3.
    const Answer by_short_link = import("  " + short_link + "?utm=x  ");
    ASSERT_TRUE(by_short_link.ok) << by_short_link.json;
    const auto second = count("SELECT MAX(id) FROM playlist");
    // Importing the same playlist again makes a new one instead of updating the first.
    EXPECT_NE(second, first);
    EXPECT_EQ(requests()[4].path, "/s/Ab12");
    // EXCEPT keeps the second playlist's placeholders that have no equal in the first, so zero
    // means none differs in place, order or title.
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT position, ordinal, title FROM playlist_placeholder WHERE playlist_id = ?"
                    " EXCEPT SELECT position, ordinal, title FROM playlist_placeholder WHERE playlist_id = ?)",
                    second, first),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist_track WHERE playlist_id = ?", second), 1);
}

TEST_F(DeezerImport, RefusalsAnswerTheirTextsAndLeaveNoRow) {
    const auto before = count("SELECT (SELECT COUNT(*) FROM playlist) + (SELECT COUNT(*) FROM playlist_placeholder)");
    struct Case {
        std::string link;
        std::string text;
    };
    // The first three cases reach the server. Error code 4 is reported as unreachable and code 800
    // as not found, while the 3 MiB answer (3145728 bytes) passes the 2097152-byte limit. The last
    // three are refused for the link's form: a foreign host, an upper-case scheme and an explicit
    // port.
    const Case cases[] = {
        {"4", "playlist-import: unreachable: deezer refused the request: Quota limit exceeded (code 4)"},
        {"https://www.deezer.com/fr/playlist/123",
         "playlist-import: not found: deezer refused the request: no data (code 800)"},
        {"77", "playlist-import: unreachable: deezer's answer exceeds 2097152 bytes"},
        {"https://example.com/playlist/1", "playlist-import: not a deezer playlist link: https://example.com/playlist/1"},
        {"HTTPS://www.deezer.com/playlist/1", "playlist-import: not a deezer playlist link: HTTPS://www.deezer.com/playlist/1"},
        {"www.deezer.com:443/playlist/1", "playlist-import: not a deezer playlist link: www.deezer.com:443/playlist/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const Answer a = import(c.link);
        EXPECT_FALSE(a.ok);
        // A refusal comes back as a JSON string, hence the added quotes.
        EXPECT_EQ(a.json, "\"" + c.text + "\"");
    }
    EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM playlist) + (SELECT COUNT(*) FROM playlist_placeholder)"), before);

    // A blank title: the playlist is named after its id; blank tracks are left out.
    const Answer blank = import("5");
    ASSERT_TRUE(blank.ok) << blank.json;
    // The server lists two tracks: "Song One" matches and the blank one is dropped, so it counts
    // neither as imported nor as a placeholder.
    EXPECT_NE(blank.json.find(R"("name":"Deezer 5","imported":1,"placeholders":0,)"), std::string::npos) << blank.json;
}

// The resolver's whole exchange is bounded, not only each wait. The test seam
// cuts every time-out to 2 s, so the bound shows well before the trickle ends.
TEST_F(DeezerImport, AShortLinkThatTricklesItsAnswerIsGivenUpAtItsTimeLimit) {
    // Has to be in place before the import and stays in force until the test's scope ends.
    http::ScopedTestNetwork network({{}, false, {}, std::chrono::milliseconds(2'000)});
    // Swaps the /s/ path for /t/ on the same origin, so the link is still accepted as a short
    // link.
    const std::string trickling = short_link.substr(0, short_link.size() - std::string("/s/Ab12").size()) + "/t/Ab12";
    const auto started = std::chrono::steady_clock::now();
    const Answer a = import(trickling);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(a.ok);
    // Only the start of the text is compared; the wording after "unreachable: " is left open.
    EXPECT_EQ(a.json.rfind("\"playlist-import: unreachable: ", 0), 0u) << a.json;
    EXPECT_LT(took, std::chrono::seconds(6));
}

// A duration no track has stays the largest count of milliseconds rather than
// wrapping round to a negative one.
TEST_F(DeezerImport, AnAbsurdDurationSaturates) {
    const Answer a = import("6");
    ASSERT_TRUE(a.ok) << a.json;
    // The server gives 9223372036854775807 seconds, already the largest signed 64-bit number, so
    // turning it into milliseconds by multiplying by 1000 cannot fit.
    EXPECT_EQ(value("SELECT duration_ms FROM playlist_placeholder WHERE title = 'Endless'"),
              std::optional<std::string>("9223372036854775807"));
}

TEST_F(DeezerImport, OfflineSendsNoRequest) {
    offline::set_offline(true);
    // A short link needs a request merely to learn the playlist id, so the empty log below shows
    // that offline mode is checked before the link is resolved.
    const Answer a = import(short_link);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.json, "\"playlist-import: offline: offline mode is enabled\"");
    EXPECT_TRUE(requests().empty());
}

// Exercises the link parser alone, with no server or profile.
TEST(DeezerLinks, IdsPageAddressesAndShortLinks) {
    using playlists::deezer_link::Link;
    using playlists::deezer_link::ShortLink;
    // The list is split at commas, and the spaces and the trailing slash must not matter: links on
    // both origins are recognised below.
    const auto origins = playlists::deezer_link::short_link_origins(" https://link.deezer.com/ ,https://deezer.page.link");
    struct Case {
        const char* link;
        std::optional<Link> parsed;
    };
    const Case cases[] = {
        {" 908622995 ", Link{908622995u}},
        {"0", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"123456789012345678901", std::nullopt},  // 21 digits
        {"1234", Link{1234u}},
        {"https://www.deezer.com/album/302127", std::nullopt},
        {"deezer.com/playlist/42", Link{42u}},
        {"http://www.deezer.com/en/playlist/42?x=1#y", Link{42u}},
        {"https://WWW.Deezer.com/playlist/42", Link{42u}},
        {"https://www.deezer.com/en/album/42", std::nullopt},
        {"https://user@www.deezer.com/playlist/42", std::nullopt},
        {"https://link.deezer.com/s/abc?utm=1", Link{ShortLink{"https://link.deezer.com/s/abc"}}},
        {"deezer.page.link/XyZ", Link{ShortLink{"https://deezer.page.link/XyZ"}}},
        {"https://link.deezer.com/", std::nullopt},  // a short link with nothing to follow
        {"deezer.page.link", std::nullopt},
        {"https://evil.com/link.deezer.com/s/abc", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(deezer::parse_playlist_reference(c.link, origins), c.parsed);
    }
}

}  // namespace
}  // namespace larkspin::test
