/*
 * Sends one command to the running bridge over a plain loopback socket and prints what comes back.
 * run_call_client checks the arguments, reads the info file, connects, writes the whole HTTP
 * request and hands the socket to AnswerReader, which takes status, headers and body from one
 * growing buffer. The arguments are checked first, so malformed JSON gives kCallMisused even when
 * no bridge is running. The socket helpers return a failure text, or nothing on success, and
 * run_call_client passes such texts to not_running.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/base/percent.hpp"
#include "core/base/strings.hpp"
#include "core/base/unique_fd.hpp"
#include "core/base/utf8.hpp"
#include "core/wire/value.hpp"
#include "platform/bridge_client/bridge_client.hpp"
#include "platform/bridge_client/info_file.hpp"

namespace larkspin::bridge_client {
namespace {

using namespace std::chrono_literals;

constexpr auto kConnectTimeout = 5s;
// The bridge's answers carry a few short fields; a head larger than this is no
// answer of it.
constexpr std::size_t kHeadLimit = 8192;

// The failure texts are the ones the call has always printed, whatever reads the
// socket.
constexpr std::string_view kTimedOut = "The socket was closed due to a timeout";
// Used for a close before the first byte of an answer; once part of one has arrived, the same
// close is reported as kPartialMessage.
constexpr std::string_view kEndOfStream = "end of stream";
constexpr std::string_view kPartialMessage = "partial message";
constexpr std::string_view kHeadTooLarge = "header limit exceeded";
constexpr std::string_view kBadVersion = "bad version";
constexpr std::string_view kBadStatus = "bad status";
constexpr std::string_view kBadLength = "bad Content-Length";
constexpr std::string_view kBadChunk = "bad chunk";

// Arguments that are no JSON are quoted this far at most in the refusal: enough
// to recognise them, never the whole of a long input.
constexpr std::size_t kQuotedArgumentBytes = 80;

void write_text(std::FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

// The start of `text` as the refusal quotes it, cut between characters, with an
// ellipsis where something was left out.
std::string quoted_start(std::string_view text) {
    // An ASCII input of 100 bytes is quoted as its first 80 plus the ellipsis; one of 80 bytes is
    // quoted whole.
    const std::size_t size = base::utf8_prefix_size(text, kQuotedArgumentBytes);
    std::string quoted(text.substr(0, size));
    if (size < text.size()) quoted += "…";
    return quoted;
}

int not_running(const std::string& why) {
    write_text(stderr, "larkspin is not running or cannot be reached: " + why + "\n");
    return kCallNotRunning;
}

// Connects `fd` to `address`, giving up after kConnectTimeout; the reason when it
// cannot.
std::optional<std::string> connect_within(int fd, const sockaddr_in& address) {
    // The socket is non-blocking only while connecting, so that poll can bound the wait. The old
    // flags come back on success because send_all and AnswerReader rely on blocking calls; after a
    // failure the caller gives the socket up.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // EINPROGRESS is the normal result of a non-blocking connect that has yet to finish; other
        // errors are final.
        if (errno != EINPROGRESS) return std::strerror(errno);
        pollfd waiting{fd, POLLOUT, 0};
        int ready = 0;
        const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
        do {
            // The deadline is fixed before the loop, so repeated signals cannot stretch the wait.
            // Rounding up turns a remaining 0.4 ms into 1 instead of 0, which would end the wait
            // early, and the clamp matters because poll takes a negative timeout as no limit.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            ready = ::poll(&waiting, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) return std::string(kTimedOut);
        if (ready < 0) return std::strerror(errno);
        // Writability only says that the attempt has ended; SO_ERROR tells whether it succeeded
        // or, for instance, was refused.
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error != 0) return std::strerror(error);
    }
    ::fcntl(fd, F_SETFL, flags);
    return std::nullopt;
}

std::optional<std::string> send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error, where SIGPIPE
        // would end the process without a message.
        const auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0) return std::strerror(errno);
        // send may accept only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return std::nullopt;
}

// The answer as it is read off the socket. Every failure is the text the call
// prints after "the connection to … was lost: ".
class AnswerReader {
public:
    // The descriptor is borrowed: the caller keeps it open while reading and closes it afterwards.
    explicit AnswerReader(int fd) : fd_(fd) {}

    struct Answer {
        int status = 0;
        std::string body;
    };

    // Reads one answer, and is meant to be called once per reader, since a body read by its length
    // stays in buffer_. The body's extent is settled in this order: chunks, then Content-Length,
    // then the close of the connection.
    tl::expected<Answer, std::string> read() {
        std::size_t head_end = 0;
        while ((head_end = buffer_.find("\r\n\r\n")) == std::string::npos) {
            if (buffer_.size() > kHeadLimit) return tl::unexpected(std::string(kHeadTooLarge));
            if (auto failed = fill(buffer_.empty() ? kEndOfStream : kPartialMessage)) return tl::unexpected(*failed);
        }
        // One fill can bring up to 16384 bytes, so an oversized head may arrive together with its
        // terminator and never meet the check inside the loop.
        if (head_end + 4 > kHeadLimit) return tl::unexpected(std::string(kHeadTooLarge));
        // Keeps the line break of the last header, so next_line finds an ending for every line.
        // This is a view into buffer_: nothing may fill or erase the buffer until the headers have
        // been parsed.
        const std::string_view head = std::string_view(buffer_).substr(0, head_end + 2);
        Answer answer;
        const auto status = status_of(head);
        if (!status) return tl::unexpected(status.error());
        answer.status = *status;

        std::optional<std::uint64_t> length;
        bool chunked = false;
        for (auto line = next_line(head, head.find("\r\n") + 2); line; line = next_line(head, line->next)) {
            const auto colon = line->text.find(':');
            if (colon == std::string_view::npos) continue;
            const auto name = line->text.substr(0, colon);
            const auto value = base::trim(line->text.substr(colon + 1));
            if (base::equals_lower_ascii(name, "content-length")) {
                std::uint64_t n = 0;
                const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
                // Refuses an empty value, a sign, trailing characters, overflow and a second
                // length that disagrees with the first; the same length given twice is accepted.
                if (ec != std::errc() || end != value.data() + value.size() || (length && *length != n))
                    return tl::unexpected(std::string(kBadLength));
                length = n;
            } else if (base::equals_lower_ascii(name, "transfer-encoding")) {
                // Chunked frames the body only as the last coding, hence the test of the ending,
                // as in "gzip, chunked".
                chunked = base::to_lower_ascii(value).ends_with("chunked");
            }
        }
        // From here on the buffer starts with the first body byte, and `head` must no longer be
        // used.
        buffer_.erase(0, head_end + 4);

        if (chunked) {
            auto body = read_chunked();
            if (!body) return tl::unexpected(body.error());
            answer.body = std::move(*body);
        } else if (length) {
            while (buffer_.size() < *length)
                if (auto failed = fill(kPartialMessage)) return tl::unexpected(*failed);
            answer.body = buffer_.substr(0, *length);
        } else if (answer.status != 204 && answer.status != 304 && answer.status >= 200) {
            // Neither a length nor chunks: the body is what comes until the bridge closes.
            while (!fill(kEndOfStream)) {
            }
            // The loop above ends on a close or on a socket error, and only a close means that the
            // body is complete.
            if (!closed_) return tl::unexpected(error_);
            answer.body = std::move(buffer_);
        }
        // Without a length or chunks, a status below 200, a 204 or a 304 arrives here with an
        // empty body; waiting for a close could block for as long as the connection stays open.
        return answer;
    }

private:
    struct Line {
        std::string_view text;
        std::size_t next = 0;
    };

    // The line starting at `at`, without its line break, and the offset of the one after it. In
    // "HTTP/1.1 200 OK\r\nA: b\r\n" the call at 17 gives "A: b" and next 23, which is the size of
    // the head, so the following call gives nothing.
    static std::optional<Line> next_line(std::string_view head, std::size_t at) {
        if (at >= head.size()) return std::nullopt;
        const auto end = head.find("\r\n", at);
        if (end == std::string_view::npos) return std::nullopt;
        return Line{head.substr(at, end - at), end + 2};
    }

    // "HTTP/1.x NNN reason".
    static tl::expected<int, std::string> status_of(std::string_view head) {
        const auto line = head.substr(0, head.find("\r\n"));
        // "HTTP/1.1 200" is the shortest line accepted, 12 characters: the minor version at index
        // 7, a space at 8 and the status at 9 to 11.
        if (line.size() < 12 || !line.starts_with("HTTP/1.") || line[7] < '0' || line[7] > '9' || line[8] != ' ')
            return tl::unexpected(std::string(kBadVersion));
        int status = 0;
        for (const char c : line.substr(9, 3)) {
            if (c < '0' || c > '9') return tl::unexpected(std::string(kBadStatus));
            status = status * 10 + (c - '0');
        }
        // The reason may be missing, but a fourth digit, as in "HTTP/1.1 2000", is refused.
        if (line.size() > 12 && line[12] != ' ') return tl::unexpected(std::string(kBadStatus));
        return status;
    }

    // Joins the chunks that start at the front of buffer_: "5\r\nhello\r\n0\r\n\r\n" gives
    // "hello". Each round consumes a size line, its data and the line break after the data.
    tl::expected<std::string, std::string> read_chunked() {
        std::string body;
        for (;;) {
            std::size_t line_end = 0;
            while ((line_end = buffer_.find("\r\n")) == std::string::npos)
                if (auto failed = fill(kPartialMessage)) return tl::unexpected(*failed);
            // The size is hexadecimal, so "1a" means 26 bytes, and anything after a semicolon is a
            // chunk extension, which is ignored.
            const std::string_view size_text = std::string_view(buffer_).substr(0, buffer_.find_first_of(";\r"));
            std::uint64_t size = 0;
            const auto [end, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size, 16);
            if (ec != std::errc() || end != size_text.data() + size_text.size())
                return tl::unexpected(std::string(kBadChunk));
            buffer_.erase(0, line_end + 2);
            // Size 0 marks the end. Either an empty line follows at once, or trailer fields ended
            // by a blank line, so the wait below tests for both forms.
            if (size == 0) {
                // The trailer, ended by an empty line.
                while (!buffer_.starts_with("\r\n") && buffer_.find("\r\n\r\n") == std::string::npos)
                    if (auto failed = fill(kPartialMessage)) return tl::unexpected(*failed);
                return body;
            }
            while (buffer_.size() < size + 2)
                if (auto failed = fill(kPartialMessage)) return tl::unexpected(*failed);
            // The line break after the data is not counted in the size; when it is not there, the
            // framing is broken.
            if (buffer_.compare(size, 2, "\r\n") != 0) return tl::unexpected(std::string(kBadChunk));
            body.append(buffer_, 0, size);
            buffer_.erase(0, size + 2);
        }
    }

    // Reads more into the buffer; the failure text when nothing more comes, which
    // is `at_end` when the bridge closed the connection.
    std::optional<std::string> fill(std::string_view at_end) {
        char chunk[16384];
        for (;;) {
            const auto n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                buffer_.append(chunk, static_cast<std::size_t>(n));
                return std::nullopt;
            }
            // Lets read() tell a close, which may properly end a body, from an error, which never
            // does.
            closed_ = n == 0;
            error_ = n == 0 ? std::string(at_end) : std::strerror(errno);
            return error_;
        }
    }

    int fd_;
    // Bytes received and not yet consumed; a fill may bring the end of one part together with the
    // start of the next.
    std::string buffer_;
    bool closed_ = false;
    std::string error_;
};

}  // namespace

int run_call_client(std::string_view command, std::optional<std::string_view> args_json,
                    const std::filesystem::path& info_file) {
    const std::string body = args_json ? std::string(*args_json) : std::string("{}");
    if (const auto refusal = wire::json_refusal(body)) {
        write_text(stderr,
                   "larkspin call: the arguments are not valid JSON (" + *refusal + "): " + quoted_start(body) + "\n");
        return kCallMisused;
    }

    auto info = read_info_file(info_file);
    if (!info) return not_running(info.error());
    // Signal 0 delivers nothing and only tests whether the process exists. ESRCH alone counts as
    // ended, since EPERM still means that it is there. A pid of 0 or less is not tested, because
    // kill would take it for a process group.
    if (info->pid > 0 && ::kill(static_cast<pid_t>(info->pid), 0) != 0 && errno == ESRCH)
        return not_running("the bridge information at " + info_file.string() + " is stale (process " +
                           std::to_string(info->pid) + " has ended)");

    // Only ever talk to loopback, whatever the file's url says.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(info->port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string host = "127.0.0.1:" + std::to_string(info->port);

    base::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return not_running("cannot connect to " + host + ": " + std::strerror(errno));
    if (auto failed = connect_within(socket.get(), address)) return not_running("cannot connect to " + host + ": " + *failed);

    // One write for the whole request, so no part of it waits on the last one's
    // acknowledgement.
    std::string request = "POST /ipc/" + base::percent_encode(command) + " HTTP/1.1\r\n";
    request += "Host: " + host + "\r\n";
    request += "X-Larkspin-Token: " + info->token + "\r\n";
    request += "Content-Type: application/json\r\n";
    request += "User-Agent: larkspin-call\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    request += body;

    // A command may take as long as it needs: no timeout once connected.
    if (auto failed = send_all(socket.get(), request)) return not_running("cannot send the call to " + host + ": " + *failed);
    auto answer = AnswerReader(socket.get()).read();
    if (!answer) return not_running("the connection to " + host + " was lost: " + answer.error());

    // The body of a refusal is not printed, so a script cannot mistake it for the error value of
    // the command.
    if (answer->status == 401 || answer->status == 403)
        return not_running("the program at " + host + " refused the token in " + info_file.string());
    write_text(stdout, answer->body);
    write_text(stdout, "\n");
    std::fflush(stdout);
    // Any other status, such as 500, still has its body on standard output, and the exit status
    // tells the two cases apart.
    return answer->status == 200 ? kCallAnswered : kCallFailed;
}

}  // namespace larkspin::bridge_client
