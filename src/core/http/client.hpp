#pragma once
// The one HTTP client for every outgoing request: libcurl underneath, our own
// redirect following (http and https only, a hop limit, an optional policy and
// hook), a connect time-out, a time-out for every wait and an optional one for
// the whole exchange (off by default, so a radio stream may run for hours), byte
// caps enforced by the declared length and while the body streams, and an
// optional guard that refuses any hop whose address, as written or as about to be
// connected to, is not public. The system proxy settings (http_proxy,
// https_proxy, all_proxy, no_proxy) are honoured.
//
// A `Client` is a value of settings, cheap to copy and safe to use from any thread;
// each `send` makes its own transfer, and the copies of one client share one cache
// of open connections. A `Response` (and its body) belongs to the thread that
// reads it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::http {

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    // Adds "Range: bytes=N-" (an open-ended range from byte N).
    std::optional<std::uint64_t> range_from;
    // Sent as the request body (a POST's form or JSON); the caller names its
    // Content-Type among the headers. Dropped when a redirect turns the request
    // into a GET.
    std::optional<std::string> body;
    // This request's own limit on the whole exchange; the sooner of it and the
    // client's total time-out holds.
    std::optional<std::chrono::milliseconds> total_timeout;
};

struct Error {
    enum class Kind : std::uint8_t {
        Build,             // the client or the request could not be set up
        InvalidUrl,        // not an absolute http or https address
        Connect,           // name resolution, connection, the TLS handshake
        Certificate,       // the server's certificate was refused (or the trust roots could not be read)
        Timeout,           // connect or a single wait ran out
        Transfer,          // the connection broke or the response was malformed
        TooManyRedirects,
        RedirectRefused,   // the hook, the scheme or the address guard refused a hop
        PrivateAddress,    // the guard refused the address actually connected to
        TooLarge,          // the body passed its byte cap
        Cancelled,         // the owner's cancel check said stop
    };
    Kind kind = Kind::Transfer;
    std::string text;                  // "error sending request for url (URL)" style
    std::optional<std::string> url;    // the request URL the text names
    std::vector<std::string> causes;   // the direct cause first

    // The text and causes on one line, every URL cut back to its origin.
    std::string display() const;
};

template <typename T>
using Result = tl::expected<T, Error>;

struct RedirectAttempt {
    std::string_view next;                    // the absolute address the server redirects to
    std::span<const std::string> requested;   // the chain so far, the first request included
    int status = 0;                           // the redirect's own status (301, 302, ...)
    std::string_view location;                // the Location header exactly as the server sent it
};
enum class RedirectAction : std::uint8_t { Follow, Stop };
// Stop hands the redirect response itself to the caller; an error ends the send.
using RedirectHook = std::function<tl::expected<RedirectAction, std::string>(const RedirectAttempt&)>;
// A redirect policy's answer (redirect_policies.hpp): the two failures end the
// send with TooManyRedirects or RedirectRefused and their texts.
enum class RedirectVerdict : std::uint8_t { Follow, Stop, TooManyRedirects, UnsafeTarget };
using RedirectPolicy = std::function<RedirectVerdict(const RedirectAttempt&)>;

// The wait of a client whose caller chose none.
inline constexpr std::chrono::milliseconds kDefaultWaitTimeout{30'000};

struct ClientOptions {
    std::string user_agent;
    std::chrono::milliseconds connect_timeout{10'000};
    // The longest wait for the response head and for each piece of the body.
    std::chrono::milliseconds wait_timeout{kDefaultWaitTimeout};
    // The longest the whole exchange may take, from the send through the last
    // byte of the body, redirects included; none: no such limit.
    std::optional<std::chrono::milliseconds> total_timeout;
    // Redirects followed before the send fails with TooManyRedirects.
    int max_redirects = 10;
    // Every 3xx answer but 304 that names a Location is a redirect, not only 301,
    // 302, 303, 307 and 308: for callers whose rule follows any of them.
    bool any_3xx_redirects = false;
    // Asked before each hop after the built-in checks, first the policy, then the
    // hook; empty: follow.
    RedirectPolicy redirect_policy;
    RedirectHook redirect_hook;
    // Asked between the waits of a send or read (at most 200 ms apart): true ends
    // it with Cancelled, so the thread that owns the transfer can be stopped.
    // Empty: never. Called on the thread that sends or reads. The program's stop
    // (core/base/program_stop.hpp) ends every transfer the same way.
    std::function<bool()> cancelled;
    // Refuse every address (each hop's text and each connected address) that is
    // not public.
    bool public_only = false;
    // Under public_only, the test of each hop's address text in place of the
    // built-in one (text::is_public_http_url), for callers whose addresses follow
    // a host rule of their own; the connected addresses are checked either way.
    std::function<bool(std::string_view url)> public_url_test;
    // A redirect whose target the scheme check or the public-only guard refuses
    // ends the send with the redirect response itself (as a policy's Stop does)
    // instead of failing with RedirectRefused: for callers that report the
    // refused hop's own status.
    bool stop_on_refused_hop = false;
    // Test servers: loopback addresses count as public for `public_only`.
    // Never set outside tests.
    bool allow_loopback = false;
    // Bodies longer than this fail with TooLarge: at once, before any of the body
    // is taken in, when the declared length is larger, else at the first byte
    // past it.
    std::optional<std::uint64_t> max_body_bytes;
    // Fixed name resolutions, "host:port:address" as curl takes them.
    std::vector<std::string> resolve;
    // Trust roots in this PEM file instead of the system's; empty: the system's.
    std::string ca_file;
};

class Transfer;
struct ClientState;

// The status and head of a response whose body is read as it arrives.
class Response {
public:
    Response(Response&&) noexcept;
    Response& operator=(Response&&) noexcept;
    ~Response();

    int status() const noexcept { return status_; }
    const std::string& final_url() const noexcept { return final_url_; }
    const std::vector<Header>& headers() const noexcept { return headers_; }
    // The first header of that name, compared without regard to case; raw bytes.
    std::optional<std::string> header(std::string_view name) const;
    std::optional<std::uint64_t> content_length() const;

    // Up to `out.size()` body bytes; 0 at the end of the body. Blocks at most the
    // wait time-out for the next bytes.
    Result<std::size_t> read(std::span<std::uint8_t> out);
    // The rest of the body, failing with TooLarge once it passes `cap` bytes, or
    // before reading anything when the declared length is larger.
    Result<std::string> read_all(std::uint64_t cap);
    // Reads the rest of the body in pieces of at most `piece` bytes into
    // `on_piece`, failing with TooLarge, and dropping the piece, before the
    // bytes received would pass `cap`; when the declared length is larger,
    // before reading anything. The loop every capped reader shares.
    Result<void> read_capped(std::uint64_t cap, std::size_t piece,
                             const std::function<void(std::span<const std::uint8_t>)>& on_piece);
    // read_capped whose `on_piece` may end the reading early by answering false
    // (then the rest of the body is left unread and the read succeeds).
    Result<void> read_capped_until(std::uint64_t cap, std::size_t piece,
                                   const std::function<bool(std::span<const std::uint8_t>)>& on_piece);

private:
    friend class Client;
    Response(std::unique_ptr<Transfer> transfer, int status, std::string final_url, std::vector<Header> headers);

    std::unique_ptr<Transfer> transfer_;
    int status_ = 0;
    std::string final_url_;
    std::vector<Header> headers_;
};

class Client {
public:
    // Fails with Build when libcurl cannot be set up.
    static Result<Client> create(ClientOptions options);

    const ClientOptions& options() const noexcept { return *options_; }

    // Sends the request, following redirects, and returns once the final head
    // has arrived. Any status is a response; only transport failures are errors.
    Result<Response> send(const Request& request) const;
    // send, then the whole body under `cap` bytes.
    struct Fetched {
        int status = 0;
        std::string final_url;
        std::vector<Header> headers;
        std::string body;
    };
    Result<Fetched> fetch(const Request& request, std::uint64_t cap) const;

private:
    explicit Client(std::shared_ptr<const ClientState> state);
    std::shared_ptr<const ClientState> state_;
    const ClientOptions* options_ = nullptr;
};

// The standard reason phrase of a status ("Not Found"); "<unknown status code>"
// for any other code.
std::string_view reason_phrase(int status) noexcept;

// Whether an address connected to passes the public guard; `ip` as curl writes
// it ("127.0.0.1", "::1").
bool is_public_ip_text(std::string_view ip, bool allow_loopback) noexcept;

}  // namespace larkspin::http
