/*
 * Runs a Python script as a child process and exchanges files with it under one root folder. The
 * constructor launches the script and waits for the address it reports; plan() and open_gate()
 * then write files into that folder, and requests() reads the log there afresh on each call, so
 * counts and request lines come from the file and not from a stored copy.
 */
#include "support/metadata_peer.hpp"

#include <fstream>
#include <sstream>

#include "support/dirs.hpp"

extern char** environ;

namespace larkspin::test {

std::string metadata_fixture(std::string_view name) {
    std::ifstream in(source_dir() / "tests/fixtures/metadata" / std::string(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

MetadataPeer::MetadataPeer(const std::filesystem::path& root)
    : MetadataPeer(root, "metadata_peer.py", source_dir() / "tests/fixtures/metadata") {}

MetadataPeer::MetadataPeer(const std::filesystem::path& root, std::string_view script,
                           const std::filesystem::path& files)
    : root_(root) {
    Launch launch;
    launch.argv = {"python3", (source_dir() / "tests/support/peers" / std::string(script)).string(), root.string(),
                   files.string()};
    for (char** e = environ; *e; ++e) launch.env.emplace_back(*e);
    // Named after the script, so two different scripts under one root keep separate output.
    launch.out = root / (std::string(script) + "_stdout.txt");
    launch.err = root / (std::string(script) + "_stderr.txt");
    program_ = std::make_unique<Program>(std::move(launch));
    base_ = program_->wait_for_address(std::chrono::seconds(10));
    while (!base_.empty() && (base_.back() == '\n' || base_.back() == '\r')) base_.pop_back();
}

void MetadataPeer::plan(std::string_view json) const {
    const auto staged = root_ / "plan.json.new";
    {
        // The inner block closes the stream, which flushes the text, before the rename gives the
        // file its final name.
        std::ofstream out(staged, std::ios::binary | std::ios::trunc);
        out << json;
    }
    // The peer reads the plan for every request: swap it in whole.
    std::filesystem::rename(staged, root_ / "plan.json");
}

void MetadataPeer::open_gate(std::string_view gate) const {
    // The stream is a temporary: it creates an empty file and closes it in this one statement.
    std::ofstream(root_ / std::string(gate), std::ios::binary | std::ios::trunc);
}

std::vector<wire::Value> MetadataPeer::requests() const {
    std::vector<wire::Value> out;
    std::ifstream in(root_ / "requests.jsonl", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        // A line that does not parse is left out, so a record read while half written is not
        // counted yet.
        if (auto value = wire::Value::parse(line)) out.push_back(std::move(*value));
    }
    return out;
}

std::vector<std::string> request_lines_of(const std::vector<wire::Value>& requests) {
    std::vector<std::string> lines;
    for (const auto& request : requests) {
        const auto* method = request["method"].if_string();
        const auto* target = request["target"].if_string();
        // A field that is not a string counts as empty, so each request still yields one line.
        lines.push_back((method ? *method : std::string()) + " " + (target ? *target : std::string()));
    }
    return lines;
}

std::vector<std::string> MetadataPeer::request_lines() const { return request_lines_of(requests()); }

}  // namespace larkspin::test
