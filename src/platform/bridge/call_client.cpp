/*
 * Makes one call to the running program from the command line and turns the result into an exit
 * code. run_call_client checks the arguments, takes the port and token from the info file, posts
 * the call under /ipc/ and prints the reply's body to standard output. Failures to reach the
 * program are explained on standard error instead.
 */
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <limits>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/text/percent.hpp"
#include "core/wire/value.hpp"
#include "platform/bridge/bridge.hpp"
#include "platform/bridge/info_file.hpp"

namespace larkspin::bridge {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

constexpr auto kConnectTimeout = 5s;

int not_running(const std::string& why) {
    std::cerr << "larkspin is not running or cannot be reached: " << why << "\n";
    return kCallNotRunning;
}

}  // namespace

int run_call_client(std::string_view command, std::optional<std::string_view> args_json,
                    const std::filesystem::path& info_file) {
    // Absent arguments are sent as an empty object.
    const std::string body = args_json ? std::string(*args_json) : std::string("{}");
    if (!wire::is_json(body)) {
        std::cerr << "larkspin call: the arguments are not valid JSON: " << body << "\n";
        return kCallMisused;
    }

    auto info = read_info_file(info_file);
    if (!info) return not_running(info.error());
    // Signal 0 only probes the process. ESRCH means it has ended; another error, such as EPERM for
    // a process of another user, does not, so the call goes on.
    if (info->pid > 0 && ::kill(static_cast<pid_t>(info->pid), 0) != 0 && errno == ESRCH)
        return not_running("the bridge information at " + info_file.string() + " is stale (process " +
                           std::to_string(info->pid) + " has ended)");

    // Only ever talk to loopback, whatever the file's url says.
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), info->port);
    const std::string host = "127.0.0.1:" + std::to_string(info->port);

    asio::io_context io;
    beast::tcp_stream stream(io);
    beast::error_code ec;
    stream.expires_after(kConnectTimeout);
    // Asynchronous because the stream's time limit does not apply to blocking operations. io.run
    // returns once the connect has finished or timed out, and ec then holds the result.
    stream.async_connect(endpoint, [&](beast::error_code e) { ec = e; });
    io.run();
    if (ec) return not_running("cannot connect to " + host + ": " + ec.message());

    http::request<http::string_body> req{http::verb::post, "/ipc/" + text::percent_encode(command), 11};
    req.set(http::field::host, host);
    req.set("X-Larkspin-Token", info->token);
    req.set(http::field::content_type, "application/json");
    req.set(http::field::user_agent, "larkspin-call");
    req.body() = body;
    req.prepare_payload();

    // A command may take as long as it needs: no timeout once connected.
    stream.expires_never();
    http::write(stream, req, ec);
    if (ec) return not_running("cannot send the call to " + host + ": " + ec.message());
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // The parser's default limit would reject a very large answer.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    http::read(stream, buffer, parser, ec);
    if (ec) return not_running("the connection to " + host + " was lost: " + ec.message());
    const auto& res = parser.get();

    const auto status = res.result_int();
    if (status == 401 || status == 403)
        return not_running("the program at " + host + " refused the token in " + info_file.string());
    std::cout << res.body() << "\n" << std::flush;
    // A reply such as 404 for an unknown command has its body printed as well, so the exit code is
    // what tells it from an answer.
    return status == 200 ? kCallAnswered : kCallFailed;
}

}  // namespace larkspin::bridge
