// The Last.fm and ListenBrainz account commands through the running program, as
// the interface calls them, against the metadata stand-in: exact answers and
// refusal texts, and what the program leaves on disk (no password anywhere, no
// secret readable in its databases). Coded errors carry their kind in the one
// wire form of every command, the snake_case key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/metadata_peer.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// Signs the running program in to and out of two listening services, whose answers come from a
// peer under the test's control. Each test queues those answers with plan(), issues commands
// through call(), and compares the printed JSON, the requests the peer counted and the bytes left
// under the program's home. SetUp has to write the peer's address into the settings before any
// sign-in, since that is where the requests are sent. These constants are unusual strings, so that
// a search of the files cannot hit one by chance.
constexpr std::string_view kPassword = "pa55-w0rd-xyzzy";
constexpr std::string_view kSessionKey = "SK-d41d8cd98f00b204";
constexpr std::string_view kSecret = "shared-secret-q7";
constexpr std::string_view kToken = "lb-token-9f8e7d";

// Whether any file the program wrote under `root` holds `needle` (the answers
// the test's own calls print are left out).
bool any_file_holds(const fs::path& root, std::string_view needle) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // The saved output of the test's own calls may hold a secret in clear, for example after
        // get_lastfm_api_secret, so those files must stay out of the search.
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with("call.")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Matches the exact bytes, so a sealed or otherwise encoded copy of the needle does not
        // count. A file that cannot be opened reads as empty.
        if (text.str().find(needle) != std::string::npos) return true;
    }
    return false;
}

class IntegrationProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // The peer's folder lies beside `home`, not inside it, so nothing kept there is seen by a
        // search of `root`.
        fs::create_directories(dir.path() / "peer");
        peer = std::make_unique<test::MetadataPeer>(dir.path() / "peer");
        ASSERT_FALSE(peer->base().empty());
        ASSERT_FALSE(program.wait_for_address().empty()) << test::read_text(root / "stderr.txt");
        // Migrated once the program answers.
        ASSERT_TRUE(test::wait_until([&] { return call("get_offline_mode").status == 0; }));
        const auto app_db = root / "data" / "app.larkspin" / "larkspin" / "app.db";
        // Written straight into the database, which works only once the program has created the
        // table. The two bases end differently: the peer then sees /2.0/ for the one service and
        // /1/validate-token for the other.
        test::sqlite_answer(app_db, "INSERT OR REPLACE INTO app_setting (key, value, value_type, updated_at) VALUES "
                                    "('lastfm.api_base', '" + peer->base() + "/2.0/', 'string', 0), "
                                    "('listenbrainz.api_base', '" + peer->base() + "/1', 'string', 0)");
        // The insert's own result is not looked at, so this count is what proves that both rows
        // arrived.
        ASSERT_EQ(test::sqlite_answer(app_db, "SELECT COUNT(*) FROM app_setting WHERE key LIKE '%.api_base'"), "2");
    }
    // Every test also requires that the program ends with status 0 on SIGTERM.
    void TearDown() override { EXPECT_EQ(program.stop(SIGTERM), 0); }

    fs::path profile_db() const { return root / "data" / "app.larkspin" / "larkspin" / "profiles" / "1" / "data.db"; }

    test::RunResult call(const std::string& command, const std::string& args = "{}") {
        return test::call(root, command, args, program.env());
    }

    // The order of these members matters: `root` is derived from `dir`, and `program` from `root`.
    // Destruction runs backwards, so the folder goes last. The peer is a pointer because its
    // folder is only made in SetUp.
    test::TempDir dir;
    fs::path root = dir.path() / "home";
    test::Program program{test::clean_session_launch(root)};
    std::unique_ptr<test::MetadataPeer> peer;
};

TEST_F(IntegrationProcess, LastfmSignInAnswersTheStatusAndKeepsNoPassword) {
    EXPECT_EQ(call("lastfm_get_status").out, R"({"configured":false,"connected":false,"username":null})");
    // Refused before anything is sent: the peer's count further down includes only the three later
    // logins.
    EXPECT_EQ(call("lastfm_login", R"({"username":"alice","password":"x"})").out,
              R"("Last.fm API key is not configured")");
    ASSERT_EQ(call("set_lastfm_api_key", R"({"apiKey":"  key-1 "})").status, 0);
    ASSERT_EQ(call("set_lastfm_api_secret", R"({"apiSecret":")" + std::string(kSecret) + R"("})").status, 0);
    EXPECT_EQ(call("lastfm_get_status").out, R"({"configured":true,"connected":false,"username":null})");

    // The answers are used up in order, one for each login: an error object, an empty object, then
    // a session.
    peer->plan(R"({"POST /2.0/":[{"lastfm_secret":")" + std::string(kSecret) + R"(","json":{"error":4,"message":"x"}},)"
               R"({"lastfm_secret":")" + std::string(kSecret) + R"(","json":{}},)"
               R"({"lastfm_secret":")" + std::string(kSecret) + R"(","json":{"session":{"name":"Alice","key":")" +
               std::string(kSessionKey) + R"("}}}]})");
    const std::string login = R"({"username":"alice","password":")" + std::string(kPassword) + R"("})";
    EXPECT_EQ(call("lastfm_login", login).out, R"("Last.fm error 4: x")");
    // An answer without a session is the client's Api error -1, as a refusal reads.
    EXPECT_EQ(call("lastfm_login", login).out, R"("Last.fm error -1: missing session in response")");
    // The stored name is the one the service returned, "Alice", not the "alice" that was typed.
    EXPECT_EQ(call("lastfm_login", login).out, R"({"configured":true,"connected":true,"username":"Alice"})");
    EXPECT_EQ(call("lastfm_get_status").out, R"({"configured":true,"connected":true,"username":"Alice"})");
    ASSERT_EQ(peer->request_count(), 3U);
    // The key was sent as "  key-1 " and comes back without its outer spaces.
    EXPECT_EQ(call("get_lastfm_api_key").out, R"("key-1")");
    EXPECT_EQ(call("get_lastfm_api_secret").out, "\"" + std::string(kSecret) + "\"");

    // The password went out once in each form and nowhere else; the secrets rest sealed.
    EXPECT_TRUE(any_file_holds(root, "key-1"));  // the API key is no secret: the search sees the databases
    EXPECT_FALSE(any_file_holds(root, kPassword));
    EXPECT_FALSE(any_file_holds(root, kSessionKey));
    // The cast lets LIKE test the column whatever type it is stored as. "Alice|1" means one
    // credential row whose token starts with the sealing prefix.
    EXPECT_EQ(test::sqlite_answer(profile_db(), "SELECT username || '|' || (CAST(token_encrypted AS TEXT) LIKE "
                                                "'sealed:v1:%') FROM auth_credential"),
              "Alice|1");
    EXPECT_FALSE(any_file_holds(root, kSecret));

    ASSERT_EQ(call("set_offline_mode", R"({"enabled":true})").status, 0);
    // While offline the refusal is a coded object with a kind, not the plain string of the
    // failures above.
    EXPECT_EQ(call("lastfm_login", login).out,
              R"({"kind":"offline_lastfm","message":"offline mode is enabled — disable it to sign in to Last.fm",)"
              R"("params":{}})");
    ASSERT_EQ(call("set_offline_mode", R"({"enabled":false})").status, 0);
    EXPECT_EQ(call("lastfm_logout").out, "null");
    // Logging out drops the session alone; the API key and secret stay, so the service remains
    // configured.
    EXPECT_EQ(call("lastfm_get_status").out, R"({"configured":true,"connected":false,"username":null})");
}

TEST_F(IntegrationProcess, ListenBrainzConnectChecksTheTokenOnce) {
    // The \n is a JSON escape, so the command receives only white space and refuses it without
    // asking the peer.
    EXPECT_EQ(call("listenbrainz_connect", R"({"token":" \n "})").out,
              R"({"kind":"listenbrainz_token_empty","message":"the ListenBrainz token is empty","params":{}})");
    peer->plan(R"({"GET /1/validate-token":[{"json":{"valid":false}},)"
               R"({"json":{"valid":true,"user_name":"carol"}}]})");
    // The token arrives with spaces before it and a newline after it; the authorization header
    // checked below carries it bare.
    const std::string connect = R"({"token":"  )" + std::string(kToken) + R"(\n"})";
    EXPECT_EQ(call("listenbrainz_connect", connect).out,
              R"({"kind":"listenbrainz_token_rejected","message":"ListenBrainz did not accept this token","params":{}})");
    // A rejected token leaves no trace in the status.
    EXPECT_EQ(call("listenbrainz_get_status").out, R"({"connected":false,"username":null})");
    EXPECT_EQ(call("listenbrainz_connect", connect).out, R"({"connected":true,"username":"carol"})");
    const auto requests = peer->requests();
    // Two connects, two requests: neither the blank token nor the status call caused one.
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(*requests[1]["headers"]["authorization"].if_string(), "Token " + std::string(kToken));
    EXPECT_EQ(call("listenbrainz_get_status").out, R"({"connected":true,"username":"carol"})");
    EXPECT_FALSE(any_file_holds(root, kToken));
    EXPECT_EQ(test::sqlite_answer(profile_db(), "SELECT username || '|' || (CAST(token_encrypted AS TEXT) LIKE "
                                                "'sealed:v1:%') FROM auth_credential"),
              "carol|1");
    EXPECT_EQ(call("listenbrainz_disconnect").out, "null");
    EXPECT_EQ(call("listenbrainz_get_status").out, R"({"connected":false,"username":null})");
}

}  // namespace
}  // namespace larkspin
