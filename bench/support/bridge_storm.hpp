#pragma once
// A storm of command calls on the running program's bridge, as a hostile page
// with the valid token would send them: names from the program's own list (and
// some that are not commands), each with its listed argument keys holding
// values of random types (and now and then a body that is not JSON at all),
// over several keep-alive connections at once. Every request must get an HTTP
// answer; what the answers say is not judged. The same seed sends the same
// requests on each connection.
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "platform/bridge/info_file.hpp"
#include "support/running_program.hpp"

namespace larkspin::bench {

// One line of `larkspin call --list`: a command's name and its arguments' keys
// with their types as the list spells them ("integer", "optional string", ...).
struct CommandShape {
    std::string name;
    std::vector<std::pair<std::string, std::string>> arguments;
};

// The commands of `larkspin call --list`, less those in `left_out`.
inline std::vector<CommandShape> command_shapes(const RunningProgram& program, const std::string& program_path,
                                                const std::vector<std::string>& left_out) {
    const auto listed = program_output(program.with_env({program_path, "call", "--list"}));
    if (!listed) throw std::runtime_error("larkspin call --list failed");
    std::vector<CommandShape> shapes;
    std::istringstream lines(*listed);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        CommandShape shape;
        words >> shape.name;
        if (shape.name.empty()) continue;
        bool skip = false;
        for (const auto& name : left_out) skip = skip || name == shape.name;
        if (skip) continue;
        std::string rest;
        std::getline(words, rest);
        // "key: type, key: type" or "(no arguments)"; no type holds a comma.
        std::istringstream pairs(rest);
        for (std::string pair; std::getline(pairs, pair, ',');) {
            const auto colon = pair.find(':');
            if (colon == std::string::npos) continue;
            const auto key_start = pair.find_first_not_of(' ');
            shape.arguments.emplace_back(pair.substr(key_start, colon - key_start), pair.substr(colon + 2));
        }
        shapes.push_back(std::move(shape));
    }
    if (shapes.empty()) throw std::runtime_error("larkspin call --list listed no commands");
    return shapes;
}

class BridgeStorm {
public:
    // `folder`: where path-like values point (a folder the program may write in).
    BridgeStorm(std::vector<CommandShape> shapes, std::filesystem::path info_file, std::filesystem::path folder)
        : shapes_(std::move(shapes)), folder_(std::move(folder)) {
        auto info = bridge::read_info_file(info_file);
        if (!info) throw std::runtime_error("no bridge: " + info.error());
        info_ = *info;
    }

    // Sends `requests` calls over `connections` connections at once; throws
    // when a request gets no answer even on a fresh connection.
    void run(std::uint64_t requests, int connections, std::uint32_t seed) const {
        std::vector<std::thread> workers;
        std::vector<std::string> faults(static_cast<std::size_t>(connections));
        for (int i = 0; i < connections; ++i) {
            const std::uint64_t share = requests / static_cast<std::uint64_t>(connections) +
                                        (static_cast<std::uint64_t>(i) < requests % connections ? 1 : 0);
            workers.emplace_back([this, share, seed, i, &faults] {
                try {
                    send_all(share, seed + static_cast<std::uint32_t>(i));
                } catch (const std::exception& e) {
                    faults[static_cast<std::size_t>(i)] = e.what();
                }
            });
        }
        for (auto& worker : workers) worker.join();
        for (const auto& fault : faults)
            if (!fault.empty()) throw std::runtime_error(fault);
    }

private:
    using Random = std::mt19937;
    using tcp = boost::asio::ip::tcp;

    static int below(Random& random, int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); }

    std::string random_text(Random& random) const {
        static constexpr char kLetters[] = "abcdefghij KLMNOP_-.é\"\\/:?&%0123456789";
        std::string text;
        const int length = below(random, 24);
        for (int i = 0; i < length; ++i) text += kLetters[below(random, sizeof kLetters - 1)];
        return text;
    }

    static std::string quoted(const std::string& text) {
        std::string out = "\"";
        for (const char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    }

    // A value of the listed type, or now and then of another type.
    std::string value_of(const std::string& type, Random& random, int depth = 0) const {
        if (below(random, 10) == 0 || depth > 2) return any_value(random, depth);
        if (type.rfind("optional ", 0) == 0) return below(random, 3) == 0 ? "null" : value_of(type.substr(9), random, depth);
        if (type.rfind("array of ", 0) == 0) {
            std::string out = "[";
            for (int i = below(random, 4); i > 0; --i) out += value_of(type.substr(9), random, depth + 1) + (i > 1 ? "," : "");
            return out + "]";
        }
        if (type == "integer") return std::to_string(below(random, 60) - 5);
        if (type == "number") return std::to_string(below(random, 2000) / 7.0);
        if (type == "boolean") return below(random, 2) ? "true" : "false";
        if (type == "string") return quoted(below(random, 2) ? random_text(random) : (folder_ / random_text(random)).string());
        return any_value(random, depth);  // a record: keys from other commands
    }

    std::string any_value(Random& random, int depth) const {
        switch (below(random, depth > 2 ? 4 : 6)) {
        case 0: return std::to_string(below(random, 100) - 10);
        case 1: return quoted(random_text(random));
        case 2: return below(random, 2) ? "true" : "null";
        case 3: return quoted((folder_ / std::to_string(below(random, 1000))).string());
        case 4: return "[" + any_value(random, depth + 1) + "," + any_value(random, depth + 1) + "]";
        default: {
            const auto& shape = shapes_[static_cast<std::size_t>(below(random, static_cast<int>(shapes_.size())))];
            if (shape.arguments.empty()) return "{}";
            const auto& [key, type] = shape.arguments.front();
            return "{" + quoted(key) + ":" + value_of(type, random, depth + 1) + "}";
        }
        }
    }

    // A request's command name and body.
    std::pair<std::string, std::string> next_call(Random& random) const {
        if (below(random, 8) == 0) return {"no_such_" + std::to_string(below(random, 100000)), "{}"};
        const auto& shape = shapes_[static_cast<std::size_t>(below(random, static_cast<int>(shapes_.size())))];
        if (below(random, 12) == 0) return {shape.name, random_text(random)};
        std::string body = "{";
        for (const auto& [key, type] : shape.arguments) {
            if (below(random, 6) == 0) continue;
            if (body.size() > 1) body += ",";
            body += quoted(key) + ":" + value_of(type, random);
        }
        return {shape.name, body + "}"};
    }

    void send_all(std::uint64_t count, std::uint32_t seed) const {
        namespace http = boost::beast::http;
        Random random(seed);
        boost::asio::io_context io;
        tcp::socket socket(io);
        const tcp::endpoint bridge(boost::asio::ip::make_address_v4("127.0.0.1"), info_.port);
        const std::string host = "127.0.0.1:" + std::to_string(info_.port);
        boost::beast::flat_buffer buffer;
        for (std::uint64_t sent = 0; sent < count; ++sent) {
            const auto [name, body] = next_call(random);
            http::request<http::string_body> request{http::verb::post, "/ipc/" + name, 11};
            request.set(http::field::host, host);
            request.set("X-Larkspin-Token", info_.token);
            request.set(http::field::content_type, "application/json");
            request.keep_alive(true);
            request.body() = body;
            request.prepare_payload();
            for (int attempt = 0;; ++attempt) {
                boost::system::error_code ec;
                if (!socket.is_open()) socket.connect(bridge, ec);
                if (!ec) http::write(socket, request, ec);
                http::response_parser<http::string_body> parser;
                parser.body_limit(std::uint64_t{1} << 30);
                if (!ec) http::read(socket, buffer, parser, ec);
                if (!ec && parser.get().keep_alive()) break;
                boost::system::error_code closed;
                socket.close(closed);
                buffer.clear();
                if (!ec) break;  // answered, and the bridge closed the connection
                if (attempt == 2) throw std::runtime_error("no answer to " + name + ": " + ec.message());
            }
        }
    }

    std::vector<CommandShape> shapes_;
    std::filesystem::path folder_;
    bridge::BridgeInfo info_;
};

}  // namespace larkspin::bench
