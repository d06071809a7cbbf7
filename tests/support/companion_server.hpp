#pragma once
// The companion server for tests (peers/companion_server.py): HTTP and WebSocket
// on one 127.0.0.1 port, started per fixture, with its world from JSON, bearer
// checks, the strict query and body rules, every request logged, and the
// "/_test/" control routes that script answers, expire tokens and steer the
// sign-in page. And a profile signed in to it without the browser.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/state/app_state.hpp"
#include "core/wire/value.hpp"
#include "support/program.hpp"

namespace larkspin::credential_store {
class ValueSeal;
}

namespace larkspin::test {

struct CompanionServerOptions {
    std::string world_json;            // merged over the script's default world; empty: the defaults
    std::filesystem::path media;       // "/api/v2/media/<name>" serves media/<name>
    std::filesystem::path tls_cert;    // with tls_key: TLS on the same port, base() says "https"
    std::filesystem::path tls_key;
};

class CompanionServer {
public:
    // Keeps its world file and output under `root`.
    explicit CompanionServer(const std::filesystem::path& root, CompanionServerOptions options = {});
    // Plan and log under `root`; "/api/v2/media/<name>" serves `media`/<name>.
    CompanionServer(const std::filesystem::path& root, const std::filesystem::path& media);

    // "http://127.0.0.1:<port>" (or "https://..."); empty when it did not start.
    const std::string& base() const { return base_; }
    int port() const { return port_; }

    // Replaces the scripted answers: a JSON object of "<METHOD> <raw path>" (or
    // "<raw path>") -> list of answers (see the script's help).
    void plan(std::string_view json) const;
    // POSTs `json` to the control route "/_test/<route>"; the answer's body, or
    // nothing when the server did not answer.
    std::optional<std::string> control(std::string_view route, std::string_view json = "{}") const;
    // The world as it stands, tokens handed out included.
    wire::Value world() const;

    // Every request so far, oldest first: objects with "method", "target" (raw
    // path and query), "path", "query", "headers" (lower-case names) and "body".
    std::vector<wire::Value> requests() const;
    std::size_t request_count() const { return requests().size(); }
    // "METHOD target" of every request so far.
    std::vector<std::string> request_lines() const;

private:
    std::optional<std::string> exchange(std::string_view method, std::string_view route, std::string_view body) const;

    std::filesystem::path root_;
    std::unique_ptr<Program> program_;
    std::string base_;
    int port_ = 0;
};

struct CompanionSignIn {
    std::string server_url;  // stored as given (trailing "/" kept)
    std::string account_id = "acct-1";
    std::string access_token = "access-1";
    std::string refresh_token = "refresh-1";
    std::optional<std::int64_t> expires_at;
    std::string flavour = "larkspin";
};

// Writes the binding row and the sealed token pair into the active profile.
void sign_in(const AppState& state, credential_store::ValueSeal& seal, const CompanionSignIn& sign_in);
// Removes the stored token pair (signed out, binding kept).
void sign_out(const AppState& state);

// A scripted answer of the refresh endpoint, as plan JSON.
std::string token_answer(std::string_view access, std::string_view refresh, std::int64_t expires_in = 3600,
                         std::string_view device_id = "device-1");

}  // namespace larkspin::test
