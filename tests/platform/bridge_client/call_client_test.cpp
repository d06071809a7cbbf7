// `larkspin call` against a stand-in bridge on loopback that answers with bytes
// of the test's choosing: every way an HTTP/1.1 answer may carry its body is read,
// and an answer cut short or refused is a player that cannot be reached.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "core/wire/codec.hpp"
#include "platform/bridge_client/bridge_client.hpp"
#include "platform/bridge_client/info_file.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

namespace bc = bridge_client;

// Accepts one connection on 127.0.0.1, reads one request (its head and the body
// its Content-Length gives), writes `answer` and closes.
class OneAnswerServer {
public:
    // The port is left at 0 so that the kernel picks a free one, which getsockname then reads
    // back. Listening starts before the thread does, so a client may connect as soon as the
    // constructor returns and simply waits in the queue until accept4 runs.
    explicit OneAnswerServer(std::string answer) : answer_(std::move(answer)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "cannot listen on loopback";
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~OneAnswerServer() {
        ::shutdown(listener_, SHUT_RDWR);
        // The shutdown above wakes accept4 if no client ever came; without it this join would wait
        // for ever. The descriptor is closed only after the join because the thread still uses it
        // until then.
        thread_.join();
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }
    // The request as it came, once the client has ended.
    const std::string& request() const { return request_; }

private:
    void serve() {
        const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        char chunk[4096];
        for (;;) {
            // Looks for a complete request before each recv, since one more recv after the last
            // byte would block while the client waits for its answer. "Content-Length: " is 16
            // characters long and the blank line after the head takes 4. With a length of 10, the
            // request is whole at head_end + 14 bytes.
            const auto head_end = request_.find("\r\n\r\n");
            if (head_end != std::string::npos) {
                const auto at = request_.find("Content-Length: ");
                const auto length = at == std::string::npos ? 0 : std::stoul(request_.substr(at + 16));
                if (request_.size() >= head_end + 4 + length) break;
            }
            const auto n = ::recv(peer, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            request_.append(chunk, static_cast<std::size_t>(n));
        }
        ::send(peer, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        ::close(peer);
    }

    std::string answer_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::string request_;
    std::thread thread_;
};

std::filesystem::path write_info(const std::filesystem::path& dir, std::uint16_t port) {
    const auto file = dir / "bridge.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its mode is set and the client reads it. The process id is the test's own and so names a
    // live process.
    std::ofstream(file) << wire::to_json(bc::BridgeInfo{"http://127.0.0.1:" + std::to_string(port), port,
                                                        "the-token", static_cast<long>(::getpid())});
    ::chmod(file.c_str(), 0600);
    return file;
}

TEST(BridgeClientCallTest, ReadsEveryFormOfAnswerAndTellsAnAnswerCutShortFromOne) {
    struct Case {
        const char* what;
        std::string answer;
        int status;
        std::string out;
        std::string err;  // a part of standard error
    };
    // 300,002 bytes with its quotes, far more than one read is likely to return, so the client has
    // to put the body together from several.
    const std::string large = "\"" + std::string(300'000, 'x') + "\"";
    // The client adds one newline to the body, so the sized answer, whose 8 bytes already end in
    // one, prints two. The chunks of 5 and 2 bytes join into {"k":1}, and the extension ";x=y" is
    // ignored. The 500 answer has no length, so its body runs to the close. The body cut short
    // promises 10 bytes and brings 4.
    const Case cases[] = {
        {"a large answer", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(large.size()) + "\r\n\r\n" + large,
         bc::kCallAnswered, large + "\n", ""},
        {"a sized answer", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 8\r\n\r\n{\"k\":1}\n",
         bc::kCallAnswered, "{\"k\":1}\n\n", ""},
        {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"k\":\r\n2;x=y\r\n1}\r\n0\r\n\r\n",
         bc::kCallAnswered, "{\"k\":1}\n", ""},
        {"a failure up to the close", "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\n\"it failed\"",
         bc::kCallFailed, "\"it failed\"\n", ""},
        {"a refused token", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 2\r\n\r\n{}", bc::kCallNotRunning, "",
         "refused the token in "},
        {"a body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"k\"", bc::kCallNotRunning, "",
         "was lost: partial message\n"},
        {"a head cut short", "HTTP/1.1 200 OK\r\nContent-Le", bc::kCallNotRunning, "", "was lost: partial message\n"},
        {"no answer", "", bc::kCallNotRunning, "", "was lost: end of stream\n"},
        {"no HTTP", "SSH-2.0-OpenSSH\r\n\r\n", bc::kCallNotRunning, "", "was lost: bad version\n"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // A new server for each case, as one serves a single connection. Its destructor joins the
        // thread before the next pass rewrites the info file.
        OneAnswerServer server(c.answer);
        const auto file = write_info(dir.path(), server.port());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = bc::run_call_client("a/b c", R"({"x":"é"})", file);
        // Both captures end before the checks, so that failure messages reach the real output.
        const auto out = testing::internal::GetCapturedStdout();
        const auto err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.what << "\n" << err;
        EXPECT_EQ(out, c.out) << c.what;
        // Looks for a part only, because the full message can hold a path that changes from run to
        // run. A case with an empty part puts no condition on standard error.
        EXPECT_NE(err.find(c.err), std::string::npos) << c.what << "\n" << err;
    }

    // What the bridge reads: the command's name escaped in the path, the token, the
    // arguments as they were given.
    OneAnswerServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    testing::internal::CaptureStdout();
    EXPECT_EQ(bc::run_call_client("a/b c", R"({"x":"é"})", write_info(dir.path(), server.port())), 0);
    testing::internal::GetCapturedStdout();
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // Compares the whole request, so the order and spelling of the headers count too. The slash in
    // the name becomes %2F and cannot split the path. The length counts bytes: "é" takes two in
    // UTF-8, which makes 10.
    EXPECT_EQ(server.request(), "POST /ipc/a%2Fb%20c HTTP/1.1\r\nHost: " + host +
                                    "\r\nX-Larkspin-Token: the-token\r\nContent-Type: application/json\r\n"
                                    "User-Agent: larkspin-call\r\nContent-Length: 10\r\n\r\n{\"x\":\"é\"}");
}

}  // namespace
}  // namespace larkspin::test
