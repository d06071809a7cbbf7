#pragma once
// A loopback stand-in for the public metadata services (peers/metadata_peer.py):
// it answers each path from a plan the test writes, in order, and logs every
// request it gets, so tests check request lines, headers and bodies and count
// requests. Fixture bodies live in tests/fixtures/metadata. Stops with the object.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/wire/value.hpp"
#include "support/program.hpp"

namespace larkspin::test {

// The text of a file of tests/fixtures/metadata (the bodies the peer serves).
std::string metadata_fixture(std::string_view name);

// "METHOD target" of each logged request, as both stand-ins log them.
std::vector<std::string> request_lines_of(const std::vector<wire::Value>& requests);

class MetadataPeer {
public:
    // Keeps its plan, log and output under `root`.
    explicit MetadataPeer(const std::filesystem::path& root);
    // Another plan-driven script of tests/support/peers, given `root` and `files`.
    MetadataPeer(const std::filesystem::path& root, std::string_view script, const std::filesystem::path& files);
    // "http://127.0.0.1:<port>"; empty when the server did not start.
    const std::string& base() const { return base_; }

    // Replaces the plan: a JSON object of path -> list of answers (see the
    // script's help). Counting restarts only for paths the peer has not seen.
    void plan(std::string_view json) const;
    // Lets the answers held "hold_until" `gate` go.
    void open_gate(std::string_view gate) const;

    // Every request so far, oldest first: objects with "method", "target",
    // "headers" (lower-case names) and "body".
    std::vector<wire::Value> requests() const;
    std::size_t request_count() const { return requests().size(); }
    // "METHOD target" of every request so far.
    std::vector<std::string> request_lines() const;

private:
    std::filesystem::path root_;
    std::unique_ptr<Program> program_;
    std::string base_;
};

}  // namespace larkspin::test
