// The two commands that add a station of the user's own, called through their
// command table entries as the interface calls them: a playlist file picked on
// disk, and an address probed on a python server on 127.0.0.1. The answers are
// the records' JSON forms; a refusal is the user's text.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../commands/harness.hpp"
#include "app/commands/radio/radio_commands.hpp"
#include "app/preferences/offline.hpp"
#include "support/http_peers.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::radio {
namespace {

using test::Fails;
using test::Succeeds;

class StationCommands : public ::testing::Test {
protected:
    void SetUp() override {
        offline::set_offline(false);
        commands::register_radio_station_commands(h.table);
        std::ofstream(dir.path() / "tone.mp3", std::ios::binary) << std::string(4096, '\x55');
        // A station file: one http(s) stream with its title, one that is not.
        std::ofstream(dir.path() / "Stations.PLS") << "[playlist]\nFile1=  HTTP://radio.example.com/Live  \n"
                                                      "Title1=Night Air\nFile2=rtsp://radio.example.com/live\n"
                                                      "NumberOfEntries=2\n";
        std::ofstream(dir.path() / "notes.txt") << "http://radio.example.com/live\n";
    }
    void TearDown() override { offline::set_offline(false); }

    static std::string quoted(const std::string& text) { return "\"" + text + "\""; }
    std::string path_args(const char* name) { return R"({"path":)" + quoted((dir.path() / name).string()) + "}"; }

    test::TempDir dir;
    test::CommandHarness h;
};

TEST_F(StationCommands, AFileListsItsHttpStreams) {
    EXPECT_TRUE(Succeeds(h.call("web_radio_read_playlist_file", path_args("Stations.PLS")),
                         R"([{"url":"HTTP://radio.example.com/Live","title":"Night Air"}])"));
    EXPECT_TRUE(Fails(h.call("web_radio_read_playlist_file", path_args("notes.txt")),
                      quoted("radio: no stream: not a station playlist file")));
}

TEST_F(StationCommands, AProbedAddressAnswersItsStreamAndName) {
    test::PythonHttpPeer server(dir.path());
    ASSERT_FALSE(server.base().empty()) << "python3 test server did not start";
    const std::string stream = server.base() + "/typed/tone.mp3?ctype=audio/mpeg&icy=Icy%20FM";
    EXPECT_TRUE(Succeeds(h.call("web_radio_probe_url", R"({"url":)" + quoted(stream) + "}"),
                         R"({"stream_url":)" + quoted(stream) + R"(,"name":"Icy FM"})"));
    EXPECT_TRUE(Fails(h.call("web_radio_probe_url", R"({"url":"ftp://radio.example.com/"})"),
                      quoted("radio: not an http(s) url: ftp")));
    offline::set_offline(true);
    EXPECT_TRUE(Fails(h.call("web_radio_probe_url", R"({"url":)" + quoted(stream) + "}"), quoted("radio: offline")));
}

}  // namespace
}  // namespace larkspin::radio
