#include "support/companion_server.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/remote/tokens.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/dirs.hpp"
#include "support/line_socket.hpp"
#include "support/metadata_peer.hpp"

extern char** environ;

namespace larkspin::test {

// With just a media folder given, the server speaks plain HTTP and keeps its default world.
CompanionServer::CompanionServer(const std::filesystem::path& root, const std::filesystem::path& media)
    : CompanionServer(root, CompanionServerOptions{{}, media, {}, {}}) {}

CompanionServer::CompanionServer(const std::filesystem::path& root, CompanionServerOptions options) : root_(root) {
    std::filesystem::create_directories(root);
    Launch launch;
    // Debian's interpreter: it is the one that the aiohttp package installs for.
    launch.argv = {"/usr/bin/python3", (source_dir() / "tests/support/peers/companion_server.py").string(),
                   root.string()};
    if (!options.world_json.empty()) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the server starts and reads it.
        std::ofstream(root / "world.json", std::ios::binary | std::ios::trunc) << options.world_json;
        launch.argv.insert(launch.argv.end(), {"--world", (root / "world.json").string()});
    }
    if (!options.media.empty()) launch.argv.insert(launch.argv.end(), {"--media", options.media.string()});
    // The certificate alone switches TLS on, so the key path has to be given with it.
    const bool tls = !options.tls_cert.empty();
    if (tls)
        launch.argv.insert(launch.argv.end(),
                           {"--cert", options.tls_cert.string(), "--key", options.tls_key.string()});
    // The child gets a full copy of the test's environment; the added variable keeps Python from
    // writing bytecode caches into the source tree.
    for (char** e = environ; *e; ++e) launch.env.emplace_back(*e);
    launch.env.emplace_back("PYTHONDONTWRITEBYTECODE=1");
    launch.out = root / "companion_server_stdout.txt";
    launch.err = root / "companion_server_stderr.txt";
    program_ = std::make_unique<Program>(std::move(launch));
    auto address = program_->wait_for_address(std::chrono::seconds(15));
    while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) address.pop_back();
    if (address.empty()) return;
    port_ = std::stoi(address.substr(address.rfind(':') + 1));
    // Dropping the four characters of "http" and putting "https" in front keeps the rest of the
    // address as it was reported.
    base_ = tls ? "https" + address.substr(4) : address;
}

std::optional<std::string> CompanionServer::exchange(std::string_view method, std::string_view route,
                                                     std::string_view body) const {
    LineSocket socket(static_cast<std::uint16_t>(port_));
    if (!socket.connected()) return std::nullopt;
    // "Connection: close" makes the server end the connection after its answer, and that end is
    // how the code below knows the answer is complete. Without it the wait would run to its 10
    // seconds and yield nothing.
    std::string request = std::string(method) + " /_test/" + std::string(route) +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
    if (!socket.send(request) || !socket.closed_by_peer(std::chrono::seconds(10))) return std::nullopt;
    const auto& answer = socket.received();
    const auto split = answer.find("\r\n\r\n");
    if (split == std::string::npos) return std::nullopt;
    // Skips the four characters of the blank line and returns the body. The status line is not
    // looked at, so an error answer's body is returned like any other.
    return answer.substr(split + 4);
}

std::optional<std::string> CompanionServer::control(std::string_view route, std::string_view json) const {
    return exchange("POST", route, json);
}

// A failed plan marks the test as failed but lets it run on.
void CompanionServer::plan(std::string_view json) const {
    EXPECT_TRUE(control("plan", json)) << "the companion stand-in took no plan";
}

// No answer and unreadable JSON both give a default value, so a caller cannot tell them apart.
wire::Value CompanionServer::world() const {
    auto body = exchange("GET", "world", "");
    if (!body) return {};
    auto value = wire::Value::parse(*body);
    return value ? std::move(*value) : wire::Value{};
}

// An empty list can mean that nothing was requested or that the server gave no usable answer.
std::vector<wire::Value> CompanionServer::requests() const {
    std::vector<wire::Value> out;
    auto body = exchange("GET", "requests", "");
    if (!body) return out;
    auto value = wire::Value::parse(*body);
    if (!value || !value->if_array()) return out;
    for (auto& request : *value->if_array()) out.push_back(request);
    return out;
}

std::vector<std::string> CompanionServer::request_lines() const { return request_lines_of(requests()); }

// The ASSERT lines return from this function only; a caller that must stop on failure has to check
// for it.
void sign_in(const AppState& state, credential_store::ValueSeal& seal, const CompanionSignIn& sign_in) {
    auto pool = state.profile_pool();
    ASSERT_TRUE(pool);
    auto conn = (*pool)->acquire();
    ASSERT_TRUE(conn);
    const bool ours = sign_in.flavour == "larkspin";
    // The row's id is fixed at 1, so signing in again replaces the earlier binding and sets the
    // cursor back to 0.
    auto bound = (*conn)->execute(
        "INSERT OR REPLACE INTO remote_binding (id, server_url, flavour, account_id, device_id, username, cursor, "
        "created_at, updated_at) VALUES (1, ?, ?, ?, ?, ?, 0, 0, 0)",
        sign_in.server_url, sign_in.flavour, ours ? std::optional<std::string>(sign_in.account_id) : std::nullopt,
        ours ? std::optional<std::string>("device-1") : std::nullopt,
        ours ? std::nullopt : std::optional<std::string>("user"));
    ASSERT_TRUE(bound) << bound.error().message;
    auto stored = remote::tokens::store_tokens(
        **conn, seal, {sign_in.access_token, sign_in.refresh_token, sign_in.expires_at, std::string("user")});
    ASSERT_TRUE(stored) << stored.error().to_string();
}

void sign_out(const AppState& state) {
    auto pool = state.profile_pool();
    ASSERT_TRUE(pool);
    auto conn = (*pool)->acquire();
    ASSERT_TRUE(conn);
    ASSERT_TRUE(remote::tokens::clear_tokens(**conn));
}

// token_answer("a2", "r2") gives an "expires_in" of 3600 and the device "device-1", the same
// device id that sign_in stores.
std::string token_answer(std::string_view access, std::string_view refresh, std::int64_t expires_in,
                         std::string_view device_id) {
    return R"({"json": {"access_token": ")" + std::string(access) + R"(", "refresh_token": ")" + std::string(refresh) +
           R"(", "expires_in": )" + std::to_string(expires_in) + R"(, "device_id": ")" + std::string(device_id) +
           R"(", "user": {"id": "acct-1", "username": "user"}}})";
}

}  // namespace larkspin::test
