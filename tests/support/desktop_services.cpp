#include "support/desktop_services.hpp"

#include <fstream>
#include <stdexcept>

#include "support/dirs.hpp"
#include "support/wait.hpp"

extern char** environ;

namespace larkspin::test {
namespace {

std::vector<std::string> journal_lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

DesktopServices::DesktopServices(const std::string& bus_address, std::vector<std::string> options)
    : journal_(dir_.path() / "journal.jsonl") {
    Launch launch;
    // The system's interpreter: the D-Bus and GLib bindings are its packages.
    launch.argv = {"/usr/bin/python3", (source_dir() / "tests/support/peers/desktop_services.py").string(),
                   bus_address, journal_.string()};
    for (auto& o : options) launch.argv.push_back(std::move(o));
    for (char** e = environ; *e; ++e) launch.env.emplace_back(*e);
    launch.out = dir_.path() / "stdout.txt";
    launch.err = dir_.path() / "stderr.txt";
    program_ = std::make_unique<Program>(std::move(launch));
    const auto ready = [&] {
        const auto lines = journal_lines(journal_);
        return !lines.empty() && lines.front().find("\"ready\"") != std::string::npos;
    };
    (void)wait_until([&] { return ready() || program_->exit_status().has_value(); });
    if (!ready()) throw std::runtime_error("the desktop services stand-in owned no names: " + program_->report());
}

std::vector<wire::Value> DesktopServices::calls() const {
    std::vector<wire::Value> out;
    for (const auto& line : journal_lines(journal_)) {
        auto value = parse_json_or_null(line);
        if (member_or<std::string>(value, "call", "") != "ready") out.push_back(std::move(value));
    }
    return out;
}

std::vector<wire::Value> DesktopServices::calls_named(const std::string& name) const {
    std::vector<wire::Value> out;
    for (auto& c : calls())
        if (member_or<std::string>(c, "call", "") == name) out.push_back(std::move(c));
    return out;
}

bool DesktopServices::wait_for(const std::string& name, std::size_t count) const {
    return wait_until([&] { return calls_named(name).size() >= count; });
}

}  // namespace larkspin::test
