// Downloads into a media cache folder from the python peer serving https on
// 127.0.0.1 with a certificate of the test's own CA; public-looking names are
// mapped to it by the client's fixed resolutions, so nothing leaves loopback.
#include "core/artwork/motion_cache/download.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/http/client.hpp"
#include "core/http/test_network.hpp"
#include "support/local_tls.hpp"
#include "support/temp_dir.hpp"
#include "support/shell_quote.hpp"

namespace larkspin::motion_cache {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = MediaCacheError::Kind;

const std::vector<std::string> kNames = {"cdn.example.com", "video.example.net"};

class MediaCacheDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new test::TempDir();
        if (auto made = test::make_test_certificates(dir->path() / "tls", kNames)) {
            certs = new test::TestCertificates(*made);
            peer = new test::PythonHttpsPeer(dir->path(), *certs);
        }
    }
    static void TearDownTestSuite() {
        delete peer;
        delete certs;
        delete dir;
    }
    void SetUp() override {
        ASSERT_NE(peer, nullptr) << "openssl could not make the test certificates";
        ASSERT_NE(peer->port(), 0) << "the https peer did not start";
    }

    static std::string port() { return std::to_string(peer->port()); }
    static std::string origin(const std::string& name = kNames.front()) { return "https://" + name + ":" + port(); }
    // The seam every client built inside the download picks up.
    static http::TestNetwork network(bool allow_loopback = true) {
        http::TestNetwork n;
        for (const auto& name : kNames) n.resolve.push_back(name + ":" + port() + ":127.0.0.1");
        n.allow_loopback = allow_loopback;
        n.ca_file = certs->ca.string();
        return n;
    }
    // Requests the peer has answered so far (this one not counted).
    static int requests_seen() {
        http::ClientOptions options;
        options.ca_file = certs->ca.string();
        auto client = http::Client::create(options);
        auto got = client->fetch(http::Request{"GET", "https://127.0.0.1:" + port() + "/requests", {}, {}}, 64);
        return got ? std::stoi(got->body) : -1;
    }

    test::TempDir cache;
    fs::path folder() const { return cache.path() / "motion_cache"; }

    static inline test::TempDir* dir = nullptr;
    static inline test::TestCertificates* certs = nullptr;
    static inline test::PythonHttpsPeer* peer = nullptr;
};

TEST(SafeRemoteUrl, PublicHttpsOnly) {
    struct Case {
        const char* url;
        bool safe;
    };
    for (const Case& c : std::vector<Case>{
             {"https://cdn.example.com/a.mp4", true},
             {"https://172.32.0.1/a.mp4", true},
             {"https://100.128.0.1/a.mp4", true},
             {"https://224.0.0.1/a.mp4", true},
             {"https://[2001:db8::1]/a.mp4", true},
             {"http://cdn.example.com/a.mp4", false},
             {"https://localhost/a.mp4", false},
             {"https://LOCALHOST./a.mp4", false},
             {"https://clips.localhost/a.mp4", false},
             {"https://0.1.2.3/a.mp4", false},
             {"https://10.1.2.3/a.mp4", false},
             {"https://127.0.0.2/a.mp4", false},
             {"https://172.31.0.1/a.mp4", false},
             {"https://100.64.0.1/a.mp4", false},
             {"https://169.254.1.1/a.mp4", false},
             {"https://192.168.1.1/a.mp4", false},
             {"https://255.255.255.255/a.mp4", false},
             {"https://[::1]/a.mp4", false},
             {"https://[fe80::1]/a.mp4", false},
             {"https://[fd00::1]/a.mp4", false},
             {"https://[::ffff:192.168.1.1]/a.mp4", false},
             {"https://[::10.0.0.1]/a.mp4", false},
             {"https://[::c0a8:101]/a.mp4", false},
             {"https://[::0.0.0.2]/a.mp4", false},
             {"https://[::8.8.8.8]/a.mp4", true},
             {"not a url", false},
         }) {
        EXPECT_EQ(is_safe_remote_url(c.url), c.safe) << c.url;
    }
}

TEST_F(MediaCacheDownload, UnsafeAddressesAreRefusedWithoutARequest) {
    http::ScopedTestNetwork seam(network());
    const int before = requests_seen();
    for (const std::string& url : std::vector<std::string>{
             "http://cdn.example.com:" + port() + "/file/clip.mp4",
             "https://localhost.:" + port() + "/file/clip.mp4",
             "https://127.0.0.1:" + port() + "/file/clip.mp4",
             "https://10.1.2.3/clip.mp4",
             "https://100.64.0.1/clip.mp4",
             "https://169.254.1.1/clip.mp4",
             "https://255.255.255.255/clip.mp4",
             "https://[::1]:" + port() + "/file/clip.mp4",
             "https://[fe80::1]/clip.mp4",
             "https://[fd00::1]/clip.mp4",
             "https://[::ffff:192.168.1.1]/clip.mp4",
             "https://[::ffff:127.0.0.1]:" + port() + "/file/clip.mp4",
             "cdn.example.com/clip.mp4",
         }) {
        auto got = download_to_cache(folder(), url, kCacheBudgetBytes);
        ASSERT_FALSE(got.has_value()) << url;
        EXPECT_EQ(got.error().kind, Kind::Refused) << url;
    }
    EXPECT_EQ(requests_seen(), before);
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(MediaCacheDownload, AVideoIsCachedUnderItsKeyAndASecondFetchOnlyTouchesIt) {
    std::ofstream(dir->path() / "clip.mp4", std::ios::binary) << std::string(100'000, 'v');
    http::ScopedTestNetwork seam(network());
    const std::string url = origin() + "/file/clip.mp4?sig=1";

    auto first = download_to_cache(folder(), url, kCacheBudgetBytes);
    ASSERT_TRUE(first.has_value()) << first.error().text;
    EXPECT_EQ(*first, folder() / (cache_key(url) + ".mp4"));
    EXPECT_EQ(fs::file_size(*first), 100'000u);
    EXPECT_EQ(cache_key(url).size(), 64u);
    EXPECT_NE(cache_key(url), cache_key(origin() + "/file/clip.mp4?sig=2"));

    const auto old = fs::file_time_type::clock::now() - 3600s;
    fs::last_write_time(*first, old);
    const int before = requests_seen();
    auto second = download_to_cache(folder(), url, kCacheBudgetBytes);
    ASSERT_TRUE(second.has_value()) << second.error().text;
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(requests_seen(), before);
    EXPECT_GT(fs::last_write_time(*second), old + 3500s);
    // Only the video is left: its partial file was renamed into place.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST_F(MediaCacheDownload, ALinkToNothingUnderTheKeyIsNoCachedVideo) {
    std::ofstream(dir->path() / "linked.mp4", std::ios::binary) << std::string(1000, 'l');
    http::ScopedTestNetwork seam(network());
    const std::string url = origin() + "/file/linked.mp4";
    fs::create_directories(folder());
    const fs::path target = folder() / (cache_key(url) + ".mp4");
    fs::create_symlink(cache.path() / "gone.mp4", target);

    auto got = download_to_cache(folder(), url, kCacheBudgetBytes);
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_EQ(*got, target);
    EXPECT_FALSE(fs::is_symlink(target)) << "the download replaces the dangling link";
    EXPECT_EQ(fs::file_size(target), 1000u);
}

TEST_F(MediaCacheDownload, TheKeyIsTheBlake3OfTheAddressText) {
    const std::string url = "https://cdn.example.com/v/clip.mp4?t=1";
    const fs::path text = cache.path() / "url.txt";
    std::ofstream(text, std::ios::binary) << url;
    const fs::path out = cache.path() / "b3sum.out";
    ASSERT_EQ(std::system(("b3sum --no-names " + test::shell_quoted(text.string()) + " > " + test::shell_quoted(out.string())).c_str()), 0);
    std::string expected;
    std::ifstream(out) >> expected;
    EXPECT_EQ(cache_key(url), expected);
}

TEST_F(MediaCacheDownload, TenRedirectsAreFollowedAnEleventhOrAnUnsafeOneIsRefused) {
    std::ofstream(dir->path() / "hop.mp4", std::ios::binary) << "moov";
    http::ScopedTestNetwork seam(network());
    auto ten = download_to_cache(folder(), origin() + "/redirect/10/file/hop.mp4", kCacheBudgetBytes);
    ASSERT_TRUE(ten.has_value()) << ten.error().text;
    EXPECT_EQ(fs::file_size(*ten), 4u);

    for (const std::string& url : std::vector<std::string>{
             origin() + "/redirect/11/file/hop.mp4",
             origin() + "/goto?to=http://cdn.example.com:" + port() + "/file/hop.mp4",
             origin() + "/goto?to=https://127.0.0.1:" + port() + "/file/hop.mp4",
             origin() + "/goto?to=https://192.168.1.1/file/hop.mp4",
         }) {
        auto got = download_to_cache(folder(), url, kCacheBudgetBytes);
        ASSERT_FALSE(got.has_value()) << url;
        EXPECT_EQ(got.error().kind, Kind::Refused) << url;
        EXPECT_FALSE(fs::exists(folder() / (cache_key(url) + ".mp4")));
    }
}

TEST_F(MediaCacheDownload, ANameThatResolvesToAPrivateAddressIsRefused) {
    // Without the test's loopback allowance 127.0.0.1 is as private as any.
    http::ScopedTestNetwork seam(network(false));
    auto got = download_to_cache(folder(), origin() + "/file/clip.mp4", kCacheBudgetBytes);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, Kind::Refused);
}

TEST_F(MediaCacheDownload, BodiesPastTheLimitFailAndLeaveNothing) {
    http::ScopedTestNetwork seam(network());
    struct Case {
        std::string path;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{
             {"/declared/268435457", "motion mp4 too large: 268435457 bytes (max 268435456)"},
             {"/bytes/268435457?nolength=1", "motion mp4 exceeds 268435456 bytes \xe2\x80\x94 refusing"},
         }) {
        const std::string url = origin() + c.path;
        auto got = download_to_cache(folder(), url, kCacheBudgetBytes);
        ASSERT_FALSE(got.has_value()) << c.path;
        EXPECT_EQ(got.error().kind, Kind::Failed);
        EXPECT_EQ(got.error().text, c.text);
        EXPECT_FALSE(fs::exists(folder() / (cache_key(url) + ".mp4")));
        if (fs::exists(folder())) {
            EXPECT_TRUE(fs::is_empty(folder())) << "a partial file was left";
        }
    }
    auto exact = download_to_cache(folder(), origin() + "/bytes/268435456?nolength=1", kCacheBudgetBytes);
    ASSERT_TRUE(exact.has_value()) << exact.error().text;
    EXPECT_EQ(fs::file_size(*exact), kMaxVideoBytes);
    auto empty = download_to_cache(folder(), origin() + "/bytes/0", kCacheBudgetBytes);
    ASSERT_TRUE(empty.has_value()) << empty.error().text;
    EXPECT_EQ(fs::file_size(*empty), 0u);
}

TEST_F(MediaCacheDownload, FailuresNameTheAddressWithoutQueryOrUser) {
    http::ScopedTestNetwork seam(network());
    const std::string url = "https://user:secret@cdn.example.com:" + port() + "/status/404?token=abc#frag";
    auto got = download_to_cache(folder(), url, kCacheBudgetBytes);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, Kind::Failed);
    EXPECT_EQ(got.error().text, "download https://cdn.example.com:" + port() + "/status/404: HTTP 404 Not Found");

    // A folder that cannot be made: a file stands where it should be.
    std::ofstream(cache.path() / "blocked") << "x";
    std::ofstream(dir->path() / "small.mp4") << "moov";
    auto blocked = download_to_cache(cache.path() / "blocked" / "motion_cache", origin() + "/file/small.mp4", 0);
    ASSERT_FALSE(blocked.has_value());
    EXPECT_TRUE(blocked.error().text.starts_with("create cache dir: ")) << blocked.error().text;
}

TEST_F(MediaCacheDownload, ANewVideoPrunesOlderOnesPastTheBudget) {
    std::ofstream(dir->path() / "new.mp4", std::ios::binary) << std::string(600, 'n');
    fs::create_directories(folder());
    const auto now = fs::file_time_type::clock::now();
    for (const auto& [name, age] : {std::pair{"old.mp4", 300s}, std::pair{"mid.mp4", 200s}}) {
        std::ofstream(folder() / name, std::ios::binary) << std::string(600, 'o');
        fs::last_write_time(folder() / name, now - age);
    }
    http::ScopedTestNetwork seam(network());
    auto got = download_to_cache(folder(), origin() + "/file/new.mp4", 1300);
    ASSERT_TRUE(got.has_value()) << got.error().text;
    EXPECT_FALSE(fs::exists(folder() / "old.mp4"));
    EXPECT_TRUE(fs::exists(folder() / "mid.mp4"));
    EXPECT_TRUE(fs::exists(*got));
}

}  // namespace
}  // namespace larkspin::motion_cache
