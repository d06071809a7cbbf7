// Episode downloads and chapters through the running program: a channel served
// by nginx (its episodes beside it, a stalling one on the python peer), each
// download command as the interface sends it, the files compared with the
// served ones, and the chapters of an episode that was never downloaded read
// from the ID3 tag at the head of its enclosure by a range request.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/http_peers.hpp"
#include "support/json_value.hpp"
#include "support/podcast_media.hpp"
#include "support/program.hpp"
#include "support/program_json.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// nginx with its access log as "<status> <Range header>" lines.
test::NginxConfOptions logged_nginx(const fs::path& log) {
    test::NginxConfOptions options;
    // The address is last in the format so that a log line can be picked out by its ending, as the
    // chapter test does. log_format is only valid at http level, hence the split between these
    // lines and the server lines.
    options.http_lines =
        "  default_type application/octet-stream;\n"
        "  types { audio/mpeg mp3; }\n"
        "  log_format ranges '$status $http_range $uri';\n";
    options.server_lines = "    access_log " + test::nginx_quoted(log) + " ranges;\n";
    return options;
}

// Starts a stalling server, nginx and the program, in that order, then subscribes to a feed with
// three episodes. Tests name an episode by its title, and the helpers turn that into the id the
// database assigned. Results are checked in two ways: through the commands, and by looking
// directly at the download folder and the profile database.
class PodcastEpisodesProcess : public ::testing::Test {
protected:
    void SetUp() override {
        site = dir.path() / "site";
        fs::create_directories(site);
        for (const char* name : {"ep.mp3", "ep.wav"}) fs::copy_file(test::podcast_episode_files() / name, site / name);
        fs::copy_file(test::podcast_chapter_files() / "v24.mp3", site / "chaptered.mp3");
        // Started before the feed is written, because the Slow episode's enclosure needs this
        // server's address. The other two enclosures are relative paths and so resolve to nginx,
        // which serves the feed.
        slow = std::make_unique<test::PythonHttpPeer>(site);
        ASSERT_FALSE(slow->base().empty());
        std::ofstream(site / "feed.xml")
            << "<rss><channel><title>Served show</title>"
               "<item><guid>sine</guid><title>Sine</title><enclosure url=\"/ep.mp3\" type=\"audio/mpeg\"/></item>"
               "<item><guid>chaptered</guid><title>Chaptered</title>"
               "<enclosure url=\"/chaptered.mp3\" type=\"audio/mpeg\"/></item>"
               "<item><guid>slow</guid><title>Slow</title><enclosure url=\""
            << slow->base()
            << "/stall/ep.wav?after=20000\" type=\"audio/wav\"/></item>"
               "</channel></rss>";
        access_log = dir.path() / "access.log";
        nginx = std::make_unique<test::NginxPeer>(site, dir.path() / "nginx", logged_nginx(access_log));
        ASSERT_NE(nginx->port(), 0) << nginx->failure();

        root = dir.path() / "home";
        program = std::make_unique<test::Program>(test::clean_session_launch(root));
        ASSERT_FALSE(program->wait_for_address().empty());
        // Must precede the subscription, since podcast commands can answer "podcast: disabled"
        // while this setting is off.
        call("set_profile_setting", R"({"key":"podcasts.enabled","value":"true","valueType":"string"})");
        const auto channel = call("podcast_subscribe", R"({"feedUrl":")" + nginx->base() + R"(/feed.xml"})");
        // A missing id becomes 0, which the check below rejects before any later call uses it.
        channel_id = test::member_or<std::int64_t>(channel, "id", 0);
        ASSERT_GT(channel_id, 0);
        const auto episodes = call("podcast_list_episodes", R"({"channelId":)" + std::to_string(channel_id) + "}");
        for (const auto& e : test::as<std::vector<wire::Value>>(episodes))
            episode_ids[test::member_or<std::string>(e, "title", "")] = test::member_or<std::int64_t>(e, "id", 0);
        // The map is keyed by title, so a missing or repeated title would leave fewer than three
        // entries.
        ASSERT_EQ(episode_ids.size(), 3u);
    }

    wire::Value call(const std::string& command, const std::string& args) {
        return test::call_json(root, program->env(), command, args);
    }

    // Uses at(), so a mistyped title throws instead of silently adding an episode with id 0.
    std::string episode_arg(const std::string& title) {
        return R"({"episodeId":)" + std::to_string(episode_ids.at(title)) + "}";
    }

    // These paths repeat the program's own layout for profile 1 and must change along with it.
    fs::path downloads() const { return root / "data" / "app.larkspin" / "larkspin" / "profiles" / "1" / "podcast-downloads"; }
    fs::path db() const { return root / "data" / "app.larkspin" / "larkspin" / "profiles" / "1" / "data.db"; }

    // An episode without a download gives an empty string here, which the tests compare against.
    std::string stored_file(const std::string& title) {
        return test::sqlite_answer(db(), "SELECT download_file FROM podcast_episode WHERE id = " +
                                             std::to_string(episode_ids.at(title)));
    }

    // The queue as the interface lists it: "<episode id>:<state>" entries.
    std::vector<std::string> queue() {
        std::vector<std::string> out;
        for (const auto& e : test::as<std::vector<wire::Value>>(call("podcast_download_queue", "{}")))
            out.push_back(std::to_string(test::member_or<std::int64_t>(e, "episodeId", 0)) + ":" +
                          test::member_or<std::string>(e, "state", ""));
        return out;
    }

    std::int64_t used_bytes() {
        // The fallback is -1 so that an answer without the field cannot pass for an empty folder's
        // 0.
        return test::member_or<std::int64_t>(call("podcast_download_usage", "{}"), "usedBytes", -1);
    }

    // Downloads the episode and waits for its row to name the file.
    void download(const std::string& title) {
        call("podcast_download_episode", episode_arg(title));
        // The row is awaited first because an empty queue alone could also mean that the download
        // failed. The second wait keeps this job from still being listed when the next step reads
        // the queue.
        EXPECT_TRUE(test::wait_until([&] { return !stored_file(title).empty(); }, std::chrono::seconds(30))) << title;
        EXPECT_TRUE(test::wait_until([&] { return queue().empty(); }));
    }

    // Members are destroyed in reverse order: the program goes before the servers it talks to, and
    // the directory they all use goes last.
    test::TempDir dir;
    fs::path site, root, access_log;
    std::unique_ptr<test::PythonHttpPeer> slow;
    std::unique_ptr<test::NginxPeer> nginx;
    std::unique_ptr<test::Program> program;
    std::int64_t channel_id = 0;
    std::map<std::string, std::int64_t> episode_ids;
};

TEST_F(PodcastEpisodesProcess, DownloadCancelDeleteAndUnsubscribe) {
    EXPECT_EQ(used_bytes(), 0);
    download("Sine");
    // The stored name is the episode id with the extension, not the name on the server: id 1 would
    // give "1.mp3" for ep.mp3.
    const std::string sine = std::to_string(episode_ids.at("Sine")) + ".mp3";
    EXPECT_EQ(stored_file("Sine"), sine);
    EXPECT_EQ(test::read_text(downloads() / sine), test::read_text(site / "ep.mp3"));
    EXPECT_EQ(used_bytes(), static_cast<std::int64_t>(fs::file_size(site / "ep.mp3")));

    // A download that stalls runs until it is cancelled, and leaves no partial.
    const std::string slow_id = std::to_string(episode_ids.at("Slow"));
    call("podcast_download_episode", episode_arg("Slow"));
    // Cancelling only after the state is "running" makes sure that a transfer under way is
    // stopped, not an entry still waiting.
    EXPECT_TRUE(test::wait_until([&] { return queue() == std::vector<std::string>{slow_id + ":running"}; }));
    call("podcast_cancel_download", episode_arg("Slow"));
    EXPECT_TRUE(test::wait_until([&] { return queue().empty(); }));
    // Polled separately, as an empty queue does not by itself show that the partial file is gone.
    // The finished Sine file has to survive the cancel.
    EXPECT_TRUE(test::wait_until([&] { return test::entry_names(downloads()) == std::vector<std::string>{sine}; }));
    EXPECT_EQ(stored_file("Slow"), "");

    call("podcast_delete_download", episode_arg("Sine"));
    // Checked without waiting: the file must be gone by the time the command has answered.
    EXPECT_TRUE(test::entry_names(downloads()).empty());
    EXPECT_EQ(stored_file("Sine"), "");
    EXPECT_EQ(used_bytes(), 0);

    // Unsubscribing takes the channel's downloaded files along.
    download("Sine");
    download("Chaptered");
    // Makes sure there are two files to remove; otherwise the empty folder after unsubscribing
    // would prove nothing.
    EXPECT_EQ(test::entry_names(downloads()).size(), 2u);
    call("podcast_unsubscribe", R"({"channelId":)" + std::to_string(channel_id) + "}");
    EXPECT_TRUE(test::entry_names(downloads()).empty());
    // The rows themselves are gone, not merely marked as deleted.
    EXPECT_EQ(test::sqlite_answer(db(), "SELECT COUNT(*) FROM podcast_episode"), "0");
}

TEST_F(PodcastEpisodesProcess, ChaptersOfARemoteEpisodeComeFromTheHeadOfItsFile) {
    const auto answer = call("podcast_episode_chapters", R"({"episodeId":)" +
                                                             std::to_string(episode_ids.at("Chaptered")) +
                                                             R"(,"again":false})");
    EXPECT_EQ(test::member_or<std::string>(answer, "source", ""), "id3");
    std::vector<std::string> chapters;
    for (const auto& c : test::as<std::vector<wire::Value>>(*answer.find("chapters")))
        chapters.push_back(std::to_string(test::member_or<std::int64_t>(c, "start_ms", -1)) + " " +
                           test::member_or<std::string>(c, "title", ""));
    // Each entry is the start in milliseconds and the title, so 90500 is a chapter at 90.5
    // seconds. The last title checks that a letter outside ASCII arrives as UTF-8.
    EXPECT_EQ(chapters, (std::vector<std::string>{"0 Opening", "30000 Middle", "90500 Ünd more"}));
    // One request, for the first MiB only, and the file was not downloaded.
    const auto requests_of_episode = [&] {
        std::vector<std::string> lines;
        std::istringstream log(test::read_text(access_log));
        for (std::string line; std::getline(log, line);)
            if (line.ends_with("/chaptered.mp3")) lines.push_back(line);
        return lines;
    };
    // nginx writes its log line once a request is finished, which can be after the command has
    // answered, so the line is awaited before the exact comparison.
    EXPECT_TRUE(test::wait_until([&] { return !requests_of_episode().empty(); }));
    // Byte ranges include both ends, so 0-1048575 is 1048576 bytes, exactly one MiB. Status 206
    // shows that the server honoured the range, and the single entry rules out a second request
    // logged by then.
    EXPECT_EQ(requests_of_episode(), std::vector<std::string>{"206 bytes=0-1048575 /chaptered.mp3"});
    EXPECT_EQ(stored_file("Chaptered"), "");
}

}  // namespace
}  // namespace larkspin
