// The browser sign-in against the companion stand-in, with a "browser" that is
// curl following the authorisation redirect to the loopback listener; the
// listener's own answers; and the account operations that follow a sign-in.
#include "app/remote/sign_in.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include "app/base/shell.hpp"
#include "app/preferences/offline.hpp"
#include "app/remote/account.hpp"
#include "app/remote/binding.hpp"
#include "app/remote/pkce.hpp"
#include "app/remote/sign_in_listener.hpp"
#include "core/base/clock.hpp"
#include "core/text/percent.hpp"
#include "support/companion_profile.hpp"
#include "support/idle_connections.hpp"
#include "support/tool_output.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

// Tests compare the whole page byte for byte, both as curl saved it and as the listener answered
// it directly, so any change to the wording in the program must be made here too.
constexpr std::string_view kSignedInPage =
    "<!doctype html><title>Larkspin</title><p>Signed in. You can close this tab and return to Larkspin.</p>";

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A query's members, form-decoded, in order.
std::vector<std::pair<std::string, std::string>> query_members(std::string_view query) {
    // The order of the members is kept and duplicates are not merged, so a test can check
    // positions as well as names.
    std::vector<std::pair<std::string, std::string>> out;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        // Splitting comes before decoding, so an encoded "&" or "=" inside a value cannot be taken
        // for a separator.
        out.emplace_back(text::form_decode(pair.substr(0, eq)), text::form_decode(pair.substr(eq + 1)));
        // The last member has no "&" after it. Without this case amp + 1 would wrap round to 0 and
        // the loop would go over the same text for ever.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    return out;
}

// Runs each test with the program's browser launcher replaced by open_browser, so a sign-in goes
// through the real listener and the companion without a desktop. The helpers then look at the
// result from three sides: the profile database, the account status and the requests the companion
// received.
class SignInTest : public CompanionProfileTest {
protected:
    void SetUp() override {
        // The base comes first because open_browser relies on what it prepares, such as the
        // temporary folder.
        CompanionProfileTest::SetUp();
        browser_ = std::make_unique<shell::ScopedLauncher>([this](std::string_view url) { return open_browser(url); });
    }
    // The launcher's lambda holds this fixture's pointer, so the launcher is taken away before the
    // fixture is destroyed.
    void TearDown() override { browser_.reset(); }

    // curl in the background: the sign-in waits for its callback after the
    // opener returns.
    tl::expected<void, std::string> open_browser(std::string_view url) {
        // The address is recorded before the refusal below, so a test can still reach the listener
        // of a sign-in whose browser did not open.
        opened.emplace_back(url);
        if (refuse_browser) return tl::unexpected(std::string("nope"));
        Launch launch;
        // With -L curl goes on from the authorisation page to the loopback address, and the page
        // it ends on is kept in page.html for the test to compare.
        launch.argv = {"curl", "-s", "-L", "-o", (tmp.path() / "page.html").string(), std::string(url)};
        launch.out = tmp.path() / "curl_out.txt";
        launch.err = tmp.path() / "curl_err.txt";
        // The process is held by the fixture because it has to outlive this call: it does its work
        // while the sign-in is waiting.
        browsers.push_back(std::make_unique<Program>(std::move(launch)));
        return {};
    }

    // Blocks until the sign-in has succeeded or failed, so a test may look at the database
    // straight after it.
    tl::expected<void, AppError> sign_in_at(std::string_view url) { return remote::auth::begin_login(access, url); }

    // A separate sqlite3 process reads the profile's database file, so it sees what was committed
    // and not what the program holds in memory. Columns come back joined by "|", a NULL as
    // nothing, and each row ends in a line break.
    std::string sqlite(std::string_view query) {
        return tool_output({"sqlite3", state->paths().profile_db_path(profile_id).string(), std::string(query)});
    }
    remote::RemoteAccountStatus status() {
        // A load that fails is reported as a test failure, and the empty status returned lets the
        // test carry on to its own comparison.
        auto got = remote::account::load_status(access);
        EXPECT_TRUE(got) << got.error().to_string();
        return got ? *got : remote::RemoteAccountStatus{};
    }
    // Paths are compared whole, without a method, and the matches keep the companion's order. The
    // size of the result therefore tells how often an endpoint was called.
    std::vector<wire::Value> requests_to(std::string_view path) {
        std::vector<wire::Value> out;
        for (auto& r : peer->requests())
            if (*r["path"].if_string() == path) out.push_back(r);
        return out;
    }

    // Makes open_browser fail with "nope" instead of starting curl. It stays set until a test
    // clears it.
    bool refuse_browser = false;
    std::vector<std::string> opened;
    std::vector<std::unique_ptr<Program>> browsers;
    std::unique_ptr<shell::ScopedLauncher> browser_;
};

TEST_F(SignInTest, SignsInThroughTheBrowserAndStoresBindingAndSealedPair) {
    // Blanks on both sides and three trailing slashes must all go before the address is used or
    // stored; later checks compare against the bare base address.
    auto done = sign_in_at("  " + peer->base() + "///  ");
    ASSERT_TRUE(done) << done.error().to_string();
    for (auto& b : browsers) b->stop(SIGTERM);
    EXPECT_EQ(read_text(tmp.path() / "page.html"), kSignedInPage);

    // The probe, the authorisation page and the exchange all used the address
    // without its blanks and slashes.
    ASSERT_EQ(opened.size(), 1u);
    const std::string prefix = peer->base() + "/authorize?";
    ASSERT_EQ(opened[0].rfind(prefix, 0), 0u) << opened[0];
    const auto members = query_members(std::string_view(opened[0]).substr(prefix.size()));
    ASSERT_EQ(members.size(), 6u);
    // Both the names and their positions are fixed. Later checks rely on the positions, taking the
    // redirect address from 1 and the state from 4.
    const char* names[] = {"client_id", "redirect_uri", "code_challenge", "code_challenge_method", "state",
                           "device_name"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(members[i].first, names[i]);
    EXPECT_EQ(members[0].second, "larkspin-desktop");
    // The listener's port differs from run to run, so only the start can be compared here. The
    // whole value is compared further down with the one sent in the exchange, since OAuth wants
    // the two to be equal.
    EXPECT_EQ(members[1].second.rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_EQ(members[3].second, "S256");
    EXPECT_EQ(members[4].second.size(), 64u);
    // This looks at the raw address because decoding would hide the difference between "+" and
    // "%20".
    EXPECT_NE(opened[0].find("device_name=Larkspin+"), std::string::npos) << "spaces travel as +";
    EXPECT_EQ(requests_to("/rest/ping").size(), 1u);
    const auto exchanges = requests_to("/api/v2/oauth/token");
    ASSERT_EQ(exchanges.size(), 1u);
    const std::string body = *exchanges[0]["body"].if_string();
    // The body is matched at its start, in the middle and at its closing brace, since the code and
    // the verifier change with every sign-in. Together the three checks fix the order of the
    // members.
    EXPECT_EQ(body.find(R"({"client_id":"larkspin-desktop","code":")"), 0u) << body;
    EXPECT_NE(body.find(R"(","code_verifier":")"), std::string::npos);
    EXPECT_NE(body.find(R"(","redirect_uri":")" + members[1].second + R"("})"), std::string::npos);

    const auto st = status();
    // The last two flags are the signed-in state and whether the mirror has been bootstrapped. A
    // first sign-in sets the former and leaves the latter false.
    EXPECT_EQ(st, (remote::RemoteAccountStatus{peer->base(), "larkspin", "user", true, false}));
    EXPECT_EQ(sqlite("SELECT server_url, flavour, account_id, device_id, cursor FROM remote_binding"),
              peer->base() + "|larkspin|acct-1|device-1|0\n");
    // What the server handed out is nowhere in the file as text.
    const auto world = peer->world();
    // The last entry in the companion's token list is taken as the pair just issued.
    const std::string access_token = *world["tokens"].elements().back()["access"].if_string();
    const std::string dump = sqlite(".dump auth_credential");
    // Finding the provider's row first shows that the dump is not empty; otherwise the searches
    // for the tokens below would pass without proving anything.
    EXPECT_NE(dump.find("larkspin_server"), std::string::npos);
    EXPECT_EQ(dump.find(access_token), std::string::npos);
    for (const auto& refresh : world["refresh_tokens"].elements())
        EXPECT_EQ(dump.find(*refresh.if_string()), std::string::npos);
    // The client of the profile now carries the new pair.
    auto client = remote::RemoteClient::load(access, profile_id);
    // Loading a client afresh from the profile shows that the sealed pair can be opened again and
    // gives back the same access token.
    ASSERT_TRUE(client && *client);
    EXPECT_EQ((*client)->access_token(), access_token);
}

TEST_F(SignInTest, TheSameAccountKeepsCursorAndMirrorAnotherClearsThem) {
    peer->control("world", R"({"accounts": [{"id": "acct-1", "username": "user", "device_id": "device-1"},
                                           {"id": "acct-2", "username": "other", "device_id": "device-9"}]})");
    // The seeded row has the account the companion signs in by default but another address and
    // device, so the test can tell which columns a new sign-in overwrites.
    put("INSERT INTO remote_binding (id, server_url, flavour, account_id, device_id, cursor, active_library_id, "
        "bootstrapped_at, created_at, updated_at) VALUES (1, 'http://old.example', 'larkspin', 'acct-1', 'device-0', "
        "55, 'lib-2', 1234, 7, 7)");
    put("INSERT INTO remote_playlist (remote_id, name, updated_at) VALUES ('p1', 'Mix', 1)");
    auto same = sign_in_at(peer->base());
    ASSERT_TRUE(same) << same.error().to_string();
    // The address and the device are replaced, while cursor 55, the library, the bootstrap time
    // and the creation time stay. The account id decides this, not the server address, which has
    // changed here.
    EXPECT_EQ(sqlite("SELECT server_url, device_id, cursor, active_library_id, bootstrapped_at, created_at "
                     "FROM remote_binding"),
              peer->base() + "|device-1|55|lib-2|1234|7\n");
    EXPECT_EQ(sqlite("SELECT count(*) FROM remote_playlist"), "1\n");
    EXPECT_TRUE(status().bootstrapped);

    // From here on the companion authorises the second account, so the same address now leads to a
    // different account id.
    peer->control("authorize", R"({"account": "acct-2"})");
    auto other = sign_in_at(peer->base());
    ASSERT_TRUE(other) << other.error().to_string();
    // Another account starts from nothing: the cursor returns to 0, and the two empty fields at
    // the end are the library and the bootstrap time, now NULL. Keeping the old cursor would skip
    // changes the new account has yet to receive.
    EXPECT_EQ(sqlite("SELECT account_id, device_id, cursor, active_library_id, bootstrapped_at FROM remote_binding"),
              "acct-2|device-9|0||\n");
    EXPECT_EQ(sqlite("SELECT count(*) FROM remote_playlist"), "0\n");
    EXPECT_EQ(status(), (remote::RemoteAccountStatus{peer->base(), "larkspin", "other", true, false}));
}

TEST_F(SignInTest, EachFailureHasItsTextAndStoresNothing) {
    // The profile is signed in beforehand, so each case shows that a failure leaves an existing
    // account untouched, which says more than that no account appeared.
    sign_in_here();
    const auto before = status();
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string url;
        std::string message;  // whole text, or its start when it ends in "*"
    };
    const std::string base = peer->base();
    const std::string subsonic =
        " speaks the Subsonic protocol, which signs in with a username and password rather than through the browser";
    const Case cases[] = {
        {"ftp", [] {}, "ftp://" + base.substr(7), "server URL must use http or https"},
        {"no scheme", [] {}, "127.0.0.1", "invalid server URL: *"},
        {"named subsonic", [&] { peer->plan(R"({"/rest/ping": [{"json": {"subsonic-response": {"type": "navidrome"}}}]})"); },
         base, "navidrome" + subsonic},
        {"unnamed subsonic", [&] { peer->plan(R"({"/rest/ping": [{"status": 401, "json": {"subsonic-response": {}}}]})"); },
         base, "this server" + subsonic},
        {"html", [&] { peer->plan(R"({"/rest/ping": [{"body": "<html></html>"}]})"); }, base,
         "this URL did not answer like a music server"},
        {"declined", [&] { peer->control("authorize", R"({"error": "access_denied"})"); }, base,
         "sign-in was declined"},
        {"failed", [&] { peer->control("authorize", R"({"error": "server_error"})"); }, base,
         "sign-in failed: server_error"},
        {"state", [&] { peer->control("authorize", R"({"state": "not-ours"})"); }, base,
         "sign-in reply did not match this request (state mismatch)"},
        {"refused", [&] { peer->plan(R"({"POST /api/v2/oauth/token": [{"status": 400, "json": {"code": "x", "message": "y"}}]})"); },
         base, "the server refused the sign-in (400 Bad Request)"},
        {"bad answer", [&] { peer->plan(R"({"POST /api/v2/oauth/token": [{"json": {"access_token": "a"}}]})"); }, base,
         "unexpected sign-in reply: *"},
        {"blank token",
         [&] {
             // The access token is a single blank, and it has to count as empty even though the
             // rest of the answer is well formed. The refusal must come before the stored pair is
             // replaced.
             peer->plan(R"({"POST /api/v2/oauth/token": [{"json": {"access_token": " ", "refresh_token": "r",
                 "expires_in": 60, "device_id": "d", "user": {"id": "acct-1", "username": "u"}}}]})");
         },
         base, "refusing to store an empty token pair"},
        {"browser", [&] { refuse_browser = true; }, base, "could not open the browser: open_url: nope"},
    };
    for (const auto& c : cases) {
        // A case arranges just what it needs, so the answers planned for the one before, its
        // authorisation setting and the refusing browser are cleared first. Otherwise an earlier
        // failure could show up in place of the expected one.
        peer->plan("{}");
        peer->control("authorize", "{}");
        refuse_browser = false;
        c.arrange();
        auto done = sign_in_at(c.url);
        ASSERT_FALSE(done) << c.name;
        const std::string text = done.error().to_string();
        // A "*" at the end means only the text before it has to match, for messages whose
        // remainder comes from a parser.
        if (c.message.ends_with('*'))
            EXPECT_EQ(text.rfind(c.message.substr(0, c.message.size() - 1), 0), 0u) << c.name << ": " << text;
        else
            EXPECT_EQ(text, c.message) << c.name;
        // The whole status is compared after every case, so the first case that changed anything
        // is named in the output.
        EXPECT_EQ(status(), before) << c.name;
    }
    EXPECT_EQ(sqlite("SELECT account_id, cursor FROM remote_binding"), "acct-1|0\n");

    // The browser that could not be told may still come back: its callback is
    // answered, which also ends that wait.
    const std::string prefix = base + "/authorize?";
    // The last address opened belongs to the "browser" case, whose listener is still waiting. That
    // case has to stay last in the table for this to hold.
    ASSERT_EQ(opened.back().rfind(prefix, 0), 0u);
    const auto members = query_members(std::string_view(opened.back()).substr(prefix.size()));
    ASSERT_EQ(members.size(), 6u);
    // The redirect address and the state come from the recorded URL, so this callback is one the
    // listener accepts. The ten-second limit keeps the test from hanging if nobody answers.
    EXPECT_EQ(tool_output({"curl", "-s", "--max-time", "10", members[1].second + "?code=late&state=" + members[4].second}),
              kSignedInPage);
    // The sign-in had already returned its error, so a valid code arriving afterwards must not be
    // exchanged or stored.
    EXPECT_EQ(status(), before) << "an answered late callback stores nothing";
}

TEST_F(SignInTest, OfflineRefusesBeforeTheAddressIsLookedAt) {
    offline::set_offline(true);
    // The address is unusable on purpose: if it were parsed before the offline check, the error
    // would speak of an invalid server URL instead.
    auto done = sign_in_at("not even a URL");
    // The flag is shared by the whole program, so it is switched back before the first assertion
    // that could leave the test early.
    offline::set_offline(false);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().to_string(), "offline mode is on; turn it off to sign in");
    // Besides its text the error carries a kind, so callers can recognise this case without
    // comparing messages.
    const auto* shown = done.error().as<AppError::Shown>();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind, ErrorCode::OfflineServerSignIn);
    EXPECT_EQ(peer->request_count(), 0u);
}

TEST_F(SignInTest, SignOutKeepsTheBindingAndForgetRemovesEverything) {
    sign_in_here();
    // Set by hand so that the status after signing out shows that the bootstrap mark survived.
    put("UPDATE remote_binding SET bootstrapped_at = 5");
    put("INSERT INTO remote_playlist (remote_id, name, updated_at) VALUES ('p1', 'Mix', 1)");
    put("INSERT INTO remote_favorite (entity_type, entity_id, starred_at) VALUES ('track', 't1', 1)");
    // A credential of another provider, there to show that forgetting the server removes only the
    // server's own row.
    put("INSERT INTO auth_credential (provider, token_encrypted, created_at, updated_at) VALUES ('lastfm', 'x', 1, 1)");
    ASSERT_TRUE(remote::auth::sign_out(access));
    // Signing out drops the user name and the signed-in flag but keeps the address, the flavour
    // and the bootstrap mark, and the mirrored playlist stays as well.
    EXPECT_EQ(status(), (remote::RemoteAccountStatus{peer->base(), "larkspin", std::nullopt, false, true}));
    EXPECT_EQ(sqlite("SELECT count(*) FROM remote_playlist"), "1\n");
    ASSERT_TRUE(remote::auth::sign_out(access)) << "signing out twice succeeds";

    // Signing in again makes forget_server face a binding, a stored pair and mirrored rows at
    // once.
    sign_in_here();
    ASSERT_TRUE(remote::auth::forget_server(access));
    EXPECT_EQ(status(), remote::RemoteAccountStatus{});
    // Three counts and the remaining providers are joined into one text, so "000lastfm" means no
    // binding, no playlist, no favourite and just the foreign credential left.
    EXPECT_EQ(sqlite("SELECT (SELECT count(*) FROM remote_binding) || (SELECT count(*) FROM remote_playlist) || "
                     "(SELECT count(*) FROM remote_favorite) || (SELECT group_concat(provider) FROM auth_credential)"),
              "000lastfm\n");
    EXPECT_TRUE(remote::auth::sign_out(access));
    EXPECT_TRUE(remote::auth::forget_server(access)) << "an unbound profile is forgotten without error";
}

TEST_F(SignInTest, ASubsonicBindingShowsItsOwnUserName) {
    // There is no credential row here, so the signed-in flag is false while the name is still
    // shown, read from the binding's own column.
    put("INSERT INTO remote_binding (id, server_url, flavour, username, cursor, created_at, updated_at) "
        "VALUES (1, 'http://sub.example', 'subsonic', 'alice', 0, 1, 1)");
    EXPECT_EQ(status(), (remote::RemoteAccountStatus{"http://sub.example", "subsonic", "alice", false, false}));
}

class SignInListenerTest : public ::testing::Test {
protected:
    // One raw request to the listener; the status line and body it answered.
    static std::string get(std::uint16_t port, std::string_view target) {
        // curl prints the body, then a blank and the status code. A result of " 404" therefore
        // means that the body was empty.
        return tool_output({"curl", "-s", "-w", " %{http_code}", "http://127.0.0.1:" + std::to_string(port) +
                                                                 std::string(target)});
    }
};

TEST_F(SignInListenerTest, OnlyAProperCallbackEndsTheWait) {
    auto listener = remote::auth::SignInListener::open();
    ASSERT_TRUE(listener) << listener.error().to_string();
    // The port is read now because the listener is moved into the waiting thread below and must
    // not be used here afterwards.
    const auto port = listener->port();
    EXPECT_EQ(listener->redirect_uri(), "http://127.0.0.1:" + std::to_string(port) + "/ls/callback");
    auto code = std::async(std::launch::async, [l = std::move(*listener)]() mutable {
        return remote::auth::wait_for_callback(std::move(l), "st");
    });
    // In turn these have a wrong path, no query, the code twice, no code and a trailing slash.
    // Each is answered with 404 and the wait goes on, so a stray request cannot end a sign-in.
    for (const char* target : {"/other?code=a&state=st", "/ls/callback", "/ls/callback?code=a&code=b&state=st",
                               "/ls/callback?state=st", "/ls/callback/?code=a&state=st"})
        EXPECT_EQ(get(port, target), " 404") << target;
    // The "+" in the code must be decoded to a blank, and a parameter the listener does not know
    // is ignored.
    EXPECT_EQ(get(port, "/ls/callback?code=the+code&state=st&extra=1"), std::string(kSignedInPage) + " 200");
    auto got = code.get();
    ASSERT_TRUE(got) << got.error().to_string();
    EXPECT_EQ(*got, "the code");
}

// A browser may open connections it sends nothing on (speculative ones); the
// callback that comes on the next connection is still answered at once, and a
// flood of them is held only up to a bound, the oldest closed to make room.
TEST_F(SignInListenerTest, ConnectionsThatSendNothingHoldNoCallbackBack) {
    auto listener = remote::auth::SignInListener::open();
    ASSERT_TRUE(listener);
    const auto port = listener->port();
    // Far more than the 64 connections the check below allows to stay open, so at least 136 of
    // them have to be closed.
    constexpr std::size_t kSilent = 200;
    // These are opened before the waiting thread starts, so they all stand in the queue ahead of
    // the callback.
    test::IdleConnections silent(port, kSilent);
    ASSERT_EQ(silent.opened(), kSilent);
    auto code = std::async(std::launch::async, [l = std::move(*listener)]() mutable {
        return remote::auth::wait_for_callback(std::move(l), "st");
    });
    // The callback is sent after the closing has been seen, so it meets a listener that is already
    // holding as many silent connections as it will keep.
    EXPECT_TRUE(test::wait_until([&] { return silent.closed_by_server() >= kSilent - 64; }, std::chrono::seconds(10)))
        << silent.closed_by_server() << " of " << kSilent << " closed";
    // The five-second limit is part of the check: a listener that waited for the silent
    // connections one after another would not answer in time.
    const std::string answered = tool_output(
        {"curl", "-s", "-m", "5", "-w", " %{http_code}", "http://127.0.0.1:" + std::to_string(port) + "/ls/callback?code=c&state=st"});
    EXPECT_EQ(answered, std::string(kSignedInPage) + " 200");
    silent.close_all();  // lets a wait that is still reading them go on to the callback
    auto got = code.get();
    ASSERT_TRUE(got) << got.error().to_string();
    EXPECT_EQ(*got, "c");
}

TEST_F(SignInListenerTest, ErrorsWinOverCodesAndStatesMustMatch) {
    struct Case {
        const char* target;
        const char* failure;
    };
    // The first case has an error but no state and is still reported as declined, so the error is
    // looked at before the state. The second has a valid code and state and fails all the same.
    // The last shows that "sT" does not match "st".
    const Case cases[] = {
        {"/ls/callback?error=access_denied", "sign-in was declined"},
        {"/ls/callback?code=c&state=st&error=temporarily_unavailable", "sign-in failed: temporarily_unavailable"},
        {"/ls/callback?code=c", "sign-in reply did not match this request (state mismatch)"},
        {"/ls/callback?code=c&state=sT", "sign-in reply did not match this request (state mismatch)"},
    };
    for (const auto& c : cases) {
        // Every one of these callbacks ends its wait and the listener is moved away with it, so
        // each case opens a new one.
        auto listener = remote::auth::SignInListener::open();
        ASSERT_TRUE(listener);
        const auto port = listener->port();
        auto code = std::async(std::launch::async, [l = std::move(*listener)]() mutable {
            return remote::auth::wait_for_callback(std::move(l), "st");
        });
        // A failed sign-in still gives the browser a page with status 200, unlike the misdirected
        // requests that get 404 and leave the wait running.
        EXPECT_NE(get(port, c.target).find(" 200"), std::string::npos) << c.target;
        auto got = code.get();
        ASSERT_FALSE(got) << c.target;
        EXPECT_EQ(got.error().to_string(), c.failure);
    }
}

TEST_F(SignInListenerTest, TheWaitEndsAfter180SecondsOnTheProgramsClock) {
    // The test clock is in place before the waiting thread starts, so the deadline is counted from
    // 1,000,000 ms and moves only when the test advances it.
    clock::ScopedTestClock clock(1'000'000);
    auto listener = remote::auth::SignInListener::open();
    ASSERT_TRUE(listener);
    const auto port = listener->port();
    auto code = std::async(std::launch::async, [l = std::move(*listener)]() mutable {
        return remote::auth::wait_for_callback(std::move(l), "st");
    });
    // An answer shows that the wait is already running. If the clock were advanced before the
    // thread had begun, its deadline would be counted from the later time and the wait would not
    // end where the test expects.
    EXPECT_EQ(get(port, "/elsewhere"), " 404");
    clock.advance(179'000);
    EXPECT_EQ(get(port, "/elsewhere"), " 404") << "still listening before the deadline";
    // This brings the total to exactly 180,000 ms, so reaching the deadline is enough and passing
    // it is not required.
    clock.advance(1'000);
    auto got = code.get();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().to_string(), "sign-in timed out \u2014 try again");
    // The dash takes three bytes in UTF-8, which makes 31 bytes for 29 characters. The count would
    // differ if the escape were encoded in another way.
    EXPECT_EQ(got.error().to_string().size(), 31u);
}

TEST(Pkce, ChallengeRandomValuesAndDeviceName) {
    // S256 is the SHA-256 digest in base64url without padding, so 32 bytes become 43 characters
    // and no "=" may follow.
    EXPECT_EQ(remote::auth::s256_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    const auto a = remote::auth::random_hex64();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, remote::auth::random_hex64());

    const char* saved = std::getenv("HOSTNAME");
    // The value is copied at once because the pointer from getenv may no longer hold once setenv
    // has changed the variable.
    const std::string kept = saved ? saved : "";
    struct Case {
        std::string host;
        std::string name;
    };
    // The name is limited to 120 bytes. "Larkspin on " takes 12, so 108 of the 200 letters fit.
    // With 107 letters the name is at 119 and the two-byte "é" would end at 121, so it is dropped
    // whole. A host of nothing but blanks, Unicode ones included, gives the fixed name.
    const Case cases[] = {
        {"box", "Larkspin on box"},
        {"  ", "Larkspin Desktop"},
        {"\xC2\xA0\t\xE2\x80\x83", "Larkspin Desktop"},  // no-break, tab and em spaces only
        {std::string(200, 'h'), "Larkspin on " + std::string(108, 'h')},
        // "é" would straddle byte 120: the name ends before it.
        {std::string(107, 'h') + "\xC3\xA9", "Larkspin on " + std::string(107, 'h')},
    };
    for (const auto& c : cases) {
        ::setenv("HOSTNAME", c.host.c_str(), 1);
        EXPECT_EQ(remote::auth::device_name(), c.name) << c.host;
    }
    // The environment belongs to the whole test process, so the variable is put back, or removed
    // again if it was not set before.
    if (saved) ::setenv("HOSTNAME", kept.c_str(), 1);
    else ::unsetenv("HOSTNAME");
}

// The wait for the browser runs as its own blocking task: an error it answers
// is passed on as it is, and a wait that breaks off says where it broke.
TEST(SignInWait, AWaitThatBreaksOffIsTheListenersFailure) {
    const auto code = remote::auth::await_sign_in([] { return tl::expected<std::string, AppError>("the-code"); });
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, "the-code");
    // The text must come back without any prefix, so the user reads the listener's own message.
    const auto refused = remote::auth::await_sign_in(
        [] { return tl::expected<std::string, AppError>(tl::unexpected(AppError::other("sign-in timed out"))); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "sign-in timed out");
    // The lambda only throws, so its return type has to be written out. The exception must not
    // escape to the caller: it becomes an error whose prefix sets it apart from one the wait
    // returned itself.
    const auto broke = remote::auth::await_sign_in([]() -> tl::expected<std::string, AppError> {
        throw std::runtime_error("the listener's socket went away");
    });
    ASSERT_FALSE(broke);
    EXPECT_EQ(broke.error().to_string(), "sign-in listener failed: the listener's socket went away");
}

}  // namespace
}  // namespace larkspin::test
