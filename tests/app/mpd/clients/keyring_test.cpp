// The MPD server's password in the desktop keyring, through the running program
// and a real mpc, with gnome-keyring on a private session bus: a keyring that is
// locked, or not there yet, when the program starts keeps the server stopped
// (never open to anyone) and the settings page and the log say why; once it
// unlocks or starts, the server comes up asking for its password, without a
// restart, and a credentials.plain written meanwhile moves into it. The server
// listens on every interface, so this runs in a network namespace of the test's own.
#include <gtest/gtest.h>

#include "app/mpd/clients/mpd_program_fixture.hpp"
#include "support/keyring_session.hpp"

namespace larkspin::test {
namespace {

constexpr std::uint16_t kPort = 6600;

TEST(MpdKeyring, RunsInANetworkNamespaceOfItsOwn) {
    expect_passed_in_network_namespace("MpdKeyring*InNamespace.*", 2);
}

class MpdKeyringInNamespace : public MpdServerInNamespace {
protected:
    void before_program() override { keyring.emplace(login); }

    // Saves the server on, with `password`, on the fixed port.
    void enable_with(const std::string& password) {
        const auto status = server->save(parse_json(R"({"enabled":true,"port":6600,"password":")" + password + "\"}"));
        ASSERT_EQ(status["running"], true) << status.dump();
    }

    void restart() {
        server.reset();
        ASSERT_NO_FATAL_FAILURE(start_program());
        server->port = kPort;
    }

    bool running_now() { return wait_for_status(true, std::chrono::milliseconds(0)); }
    bool wait_for_status(bool running, std::chrono::milliseconds limit) {
        return wait_until([&] { return server->call_json("mpd_get_status")["running"] == running; }, limit);
    }

    // A server that runs asks for its password, and takes it.
    void expect_password_asked(const std::string& password) {
        const auto without = server->mpc_status();
        EXPECT_NE(without.status, 0) << without.out;
        EXPECT_NE(without.err.find(kMpcRefusedWithoutPassword), std::string::npos) << without.out << without.err;
        const auto with = server->mpc_status(password + "@127.0.0.1");
        EXPECT_EQ(with.status, 0) << with.err;
    }

    // The program stopped, with the server off and mpc turned away at the port;
    // mpd_get_config fails with a reason holding `why`, and the log holds it too.
    void expect_stopped_because(const std::string& why) {
        const auto status = server->call_json("mpd_get_status");
        EXPECT_EQ(status["running"], false) << status.dump();
        const auto refused = server->mpc_status();
        EXPECT_NE(refused.status, 0) << refused.out;
        EXPECT_EQ(refused.err.find(kMpcRefusedWithoutPassword), std::string::npos) << refused.err;
        const auto config = server->call_raw("mpd_get_config");
        EXPECT_NE(config.status, 0) << config.out;
        EXPECT_NE((config.out + config.err).find(why), std::string::npos) << config.out << config.err;
        const auto logged = line_with(program_logs(dir.path()), "MPD config load failed");
        EXPECT_NE(logged.find(why), std::string::npos) << program_logs(dir.path());
    }

    KeyringSession::Login login = KeyringSession::Login::Unlocked;
    std::optional<KeyringSession> keyring;
};

TEST_F(MpdKeyringInNamespace, ALockedKeyringKeepsTheServerStoppedUntilItUnlocks) {
    ASSERT_NO_FATAL_FAILURE(enable_with("pw locked"));
    server.reset();
    ASSERT_TRUE(keyring->lock());
    ASSERT_NO_FATAL_FAILURE(restart());

    expect_stopped_because("is locked");
    // A save that keeps the password it cannot read changes nothing and says why.
    const auto kept = server->call_raw(
        "mpd_set_config", R"({"cfg":{"enabled":true,"port":6600,"password":"","has_password":true}})");
    EXPECT_NE(kept.status, 0) << kept.out;
    EXPECT_NE((kept.out + kept.err).find("is locked"), std::string::npos) << kept.out << kept.err;
    EXPECT_FALSE(running_now());

    ASSERT_TRUE(keyring->unlock());
    ASSERT_TRUE(wait_for_status(true, std::chrono::seconds(10))) << program_logs(dir.path());
    expect_password_asked("pw locked");
    EXPECT_EQ(server->call_json("mpd_get_config")["has_password"], true);
}

// The program starts on a session bus whose keyring comes later.
class MpdKeyringLaterInNamespace : public MpdKeyringInNamespace {
protected:
    MpdKeyringLaterInNamespace() { login = KeyringSession::Login::Later; }
};

TEST_F(MpdKeyringLaterInNamespace, AKeyringThatStartsLaterTakesThePlainFileAndStartsTheServerThatWaitedForIt) {
    ASSERT_NO_FATAL_FAILURE(enable_with("pw later"));
    const auto plain = find_file_named(dir.path() / "data", "credentials.plain");
    ASSERT_FALSE(plain.empty());

    // It starts: what the file held moves in, and the server keeps its password.
    keyring->start();
    ASSERT_TRUE(wait_until([&] { return !std::filesystem::exists(plain); }, std::chrono::seconds(10)))
        << program_logs(dir.path());
    EXPECT_TRUE(std::filesystem::exists(plain.parent_path() / "credentials.in-secret-service"));
    expect_password_asked("pw later");

    // A new session whose keyring is late: the server waits for it, then starts.
    server.reset();
    keyring->stop();
    ASSERT_NO_FATAL_FAILURE(restart());
    expect_stopped_because("does not offer");
    keyring->start();
    ASSERT_TRUE(wait_for_status(true, std::chrono::seconds(10))) << program_logs(dir.path());
    expect_password_asked("pw later");
    EXPECT_FALSE(std::filesystem::exists(plain));
}

}  // namespace
}  // namespace larkspin::test
