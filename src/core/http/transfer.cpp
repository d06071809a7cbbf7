/*
 * Runs one HTTP request over a curl multi handle and lets the caller pull the body piece by piece.
 * start() configures the handles and pumps until the response head is in; read() then pumps for
 * body bytes. Curl calls the static callbacks from inside those pumps, or while it is being
 * unpaused, and they record status, headers, body and refusals in the Transfer's fields, which the
 * pump conditions and finished_error() read afterwards. start() must succeed before read() or
 * redirect_url() is used. The destructor detaches the handles and gives them back for reuse after
 * a clean finish.
 */
#include "core/http/transfer.hpp"

#include <algorithm>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include "core/base/program_stop.hpp"
#include "core/http/client_state.hpp"
#include "core/http/header_syntax.hpp"
#include "core/http/proxy_env.hpp"
#include "core/http/url_guard.hpp"

namespace larkspin::http {
namespace {

// Body bytes held for the reader before curl is paused.
constexpr std::size_t kHighWater = 256 * 1024;
// The longest single poll, so that the wait time-out is checked often enough.
constexpr int kPollSliceMs = 200;

std::string trim_line(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return std::string(s);
}

// Needs three digits straight after the first space. In "HTTP/2 404" the space is at 6 and the
// size is 10, just enough to read indexes 7 to 9.
std::optional<int> status_of_line(std::string_view line) {
    // "HTTP/1.1 200 OK", "HTTP/2 404"
    const auto space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return std::nullopt;
    int code = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return std::nullopt;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

Error::Kind kind_of(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return Error::Kind::Timeout;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR: return Error::Kind::Connect;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE: return Error::Kind::Certificate;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: return Error::Kind::InvalidUrl;
        default: return Error::Kind::Transfer;
    }
}

// A family other than IPv4 or IPv6 leaves the buffer zeroed and so gives an empty text.
std::string address_text(const curl_sockaddr& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address.addr);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    } else if (address.family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address.addr);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    }
    return text;
}


}  // namespace

// The first Content-Length decides: if it is malformed, the answer is none and later ones are not
// looked at.
std::optional<std::uint64_t> declared_length(const std::vector<Header>& headers) {
    for (const auto& h : headers) {
        if (h.name.size() != 14 || strncasecmp(h.name.c_str(), "Content-Length", 14) != 0) continue;
        // Nineteen digits are at most 9999999999999999999, which fits in 64 bits, so the loop
        // below needs no overflow test.
        if (h.value.empty() || h.value.size() > 19) return std::nullopt;
        std::uint64_t n = 0;
        for (const char c : h.value) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return n;
    }
    return std::nullopt;
}

Transfer::Transfer(std::shared_ptr<const ClientState> state, std::string url,
                   std::optional<std::chrono::steady_clock::time_point> deadline)
    : state_(std::move(state)), options_(&state_->options), url_(std::move(url)), deadline_(deadline) {}

Transfer::~Transfer() {
    // When setup() failed before it had both handles, there is nothing to detach. Otherwise the
    // easy handle must leave the multi handle before either is freed or handed on.
    if (!multi_ || !easy_) return;
    curl_multi_remove_handle(multi_.get(), easy_.get());
    // Only a transfer read to its clean end leaves a connection fit for the next.
    if (finished_ && result_ == CURLE_OK) state_->give_back(TransferHandles{std::move(easy_), std::move(multi_)});
}

Error Transfer::failure(Error::Kind kind, std::string cause) const {
    Error e;
    e.kind = kind;
    e.url = url_;
    // The wording follows the phase: until the head is done the request itself failed, afterwards
    // only the body did, and then the URL is dropped from the error as well.
    e.text = head_done_ ? "error decoding response body" : "error sending request for url (" + url_ + ")";
    if (head_done_) e.url.reset();
    if (!cause.empty()) e.causes.push_back(std::move(cause));
    return e;
}

// Our own refusals are tested first, because curl reports them only as a failed connection, an
// aborted callback or a write error, which would hide the real reason.
Error Transfer::finished_error() const {
    if (refused_address_)
        return failure(Error::Kind::PrivateAddress, "the server's address " + connected_ip_ + " is not public");
    if ((over_cap_ || declared_too_large_) && options_->max_body_bytes)
        return failure(Error::Kind::TooLarge,
                       "the body is larger than " + std::to_string(*options_->max_body_bytes) + " bytes");
    // Curl does not fill the error buffer for every failure, so the general text of the code
    // stands in when it is empty.
    std::string cause = error_buffer_[0] != '\0' ? std::string(error_buffer_) : curl_easy_strerror(result_);
    return failure(kind_of(result_), std::move(cause));
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self_ptr) {
    auto& self = *static_cast<Transfer*>(self_ptr);
    const std::string_view line(data, size * count);
    ++self.progress_;
    if (line.starts_with("HTTP/")) {
        // Each status line starts a new head, so the headers of an interim answer such as 100 are
        // discarded when the 200 that follows begins.
        self.status_ = status_of_line(line).value_or(0);
        self.headers_.clear();
        self.head_done_ = false;
    } else if (line == "\r\n" || line == "\n") {
        // A 1xx head is followed by the real one.
        if (self.status_ >= 200) {
            self.head_done_ = true;
            const auto& cap = self.options_->max_body_bytes;
            const auto declared = declared_length(self.headers_);
            // Only noted here; on_body refuses once body bytes arrive. An answer to HEAD, which
            // may declare a large length but carries no body, therefore still succeeds.
            self.declared_too_large_ = cap && declared && *declared > *cap;
        }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        self.headers_.push_back({trim_line(line.substr(0, colon)), trim_line(line.substr(colon + 1))});
    }
    return size * count;
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self_ptr) {
    auto& self = *static_cast<Transfer*>(self_ptr);
    const std::size_t n = size * count;
    // Returning less than was given makes curl end the transfer with a write error.
    if (self.declared_too_large_) return 0;
    // Has to come before anything is copied or counted, because curl keeps a block answered with a
    // pause and delivers it again later. The limit is soft: a block that arrives just below it is
    // taken whole.
    if (self.buffered() >= kHighWater) {
        self.paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    ++self.progress_;
    self.head_done_ = true;
    std::size_t keep = n;
    if (const auto& cap = self.options_->max_body_bytes) {
        // With a cap of 1000, 900 bytes taken and 300 arriving, room is 100: those 100 are kept
        // and 100 is returned, so curl stops. A body of exactly 1000 bytes passes.
        const std::uint64_t room = *cap > self.body_bytes_ ? *cap - self.body_bytes_ : 0;
        if (n > room) {
            keep = static_cast<std::size_t>(room);
            self.over_cap_ = true;
        }
    }
    std::size_t rest = keep;
    // Bytes go straight into the waiting reader's span first and only the rest is buffered. With a
    // span of 4096 and a block of 16384, 12288 bytes go to the buffer. Order holds because read()
    // offers a span only while the buffer is empty.
    if (self.direct_filled_ < self.direct_.size()) {
        const std::size_t direct = std::min(rest, self.direct_.size() - self.direct_filled_);
        std::memcpy(self.direct_.data() + self.direct_filled_, data, direct);
        self.direct_filled_ += direct;
        data += direct;
        rest -= direct;
    }
    // The part already read is cut off only once it makes up at least half of the buffer, which
    // keeps the moving of the remainder rare compared with the bytes read.
    if (self.buffer_start_ > 0 && self.buffer_start_ >= self.buffer_.size() / 2) {
        self.buffer_.erase(0, self.buffer_start_);
        self.buffer_start_ = 0;
    }
    self.buffer_.append(data, rest);
    self.body_bytes_ += keep;
    return self.over_cap_ ? keep : n;
}

// Through a proxy the connected address is the proxy's and says nothing about the target, so the
// address tests apply to direct connections only.
bool Transfer::guards_addresses() const noexcept { return options_->public_only && proxy_.empty(); }

// Runs before the socket exists, so a private address never sees a packet.
curl_socket_t Transfer::on_open_socket(void* self_ptr, curlsocktype, curl_sockaddr* address) {
    auto& self = *static_cast<Transfer*>(self_ptr);
    if (self.guards_addresses()) {
        const std::string ip = address_text(*address);
        if (!is_public_ip_text(ip, self.options_->allow_loopback)) {
            // Curl treats the bad socket as a failed connect and may try the name's next address,
            // so this flag is provisional until on_connected clears it or the transfer ends.
            self.refused_address_ = true;
            self.connected_ip_ = ip;
            return CURL_SOCKET_BAD;
        }
    }
    // Close-on-exec, so that no program the player starts inherits the socket.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Checked again once connected: the address curl reports is the one in use,
// whatever path led to it.
int Transfer::on_connected(void* self_ptr, char* primary_ip, char*, int, int) {
    auto& self = *static_cast<Transfer*>(self_ptr);
    self.connected_ip_ = primary_ip ? primary_ip : "";
    // A reused connection opens no socket and so never passes on_open_socket; this is the test it
    // meets before the request is sent.
    if (self.guards_addresses() && !is_public_ip_text(self.connected_ip_, self.options_->allow_loopback)) {
        self.refused_address_ = true;
        return CURL_PREREQFUNC_ABORT;
    }
    // A name with several addresses: a refused one may have been skipped for this.
    self.refused_address_ = false;
    return CURL_PREREQFUNC_OK;
}

// The earlier of the two: a wait ending in 30 s with an overall deadline in 10 s ends in 10 s.
std::chrono::steady_clock::time_point Transfer::bounded(std::chrono::steady_clock::time_point wait_end) const noexcept {
    return deadline_ && *deadline_ < wait_end ? *deadline_ : wait_end;
}

// Validates the request, gets handles, sets the options and attaches the easy handle. Nothing is
// sent yet; pump() drives the network. Curl keeps plain pointers to this object and its error
// buffer, so the Transfer must stay at the same address while the handle is in use.
Result<void> Transfer::setup(const Request& request) {
    // A line break in a method or header would start another line of the head.
    if (!is_token(request.method)) return tl::unexpected(failure(Error::Kind::Build, "invalid HTTP method"));
    for (const auto& header : request.headers) {
        if (!is_token(header.name)) return tl::unexpected(failure(Error::Kind::Build, "invalid HTTP header name"));
        if (!is_field_value(header.value))
            return tl::unexpected(failure(Error::Kind::Build, "invalid HTTP header value"));
    }
    // An idle pair is preferred because its multi handle carries open connections, which spares a
    // new handshake.
    if (auto idle = state_->take_idle()) {
        easy_ = std::move(idle->easy);
        multi_ = std::move(idle->multi);
    } else {
        easy_.reset(curl_easy_init());
        multi_.reset(curl_multi_init());
    }
    if (!easy_ || !multi_) return tl::unexpected(failure(Error::Kind::Build, "out of memory"));
    CURL* h = easy_.get();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer_);
    curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Curl follows nothing by itself; the target is offered through redirect_url(), so the
    // decision stays with the caller.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A transfer given up during a name lookup (cancelled, or the program
    // closing) leaves the lookup's thread to end by itself instead of waiting
    // for it: a resolver that never answers would hold the caller, and the exit,
    // for the whole of the system's lookup time-out.
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
    auto connect_timeout = options_->connect_timeout;
    if (deadline_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now());
        // Time left is held between 1 ms and the configured limit: 3 s left of a 10 s limit gives
        // 3000 ms. A passed deadline gives 1 ms and not 0, which curl would read as its own long
        // default. The configured limit must be at least 1 ms, as std::clamp needs ordered bounds.
        connect_timeout = std::clamp(left, std::chrono::milliseconds(1), connect_timeout);
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count()));
    // Decided here rather than by curl, so that the guard knows whether the
    // address connected to is the proxy's.
    proxy_ = proxy_for(url_).value_or("");
    // Set even when empty: an empty string turns proxies off, whereas leaving the option unset
    // would let curl read the environment itself.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy_.c_str());
    if (state_->share) curl_easy_setopt(h, CURLOPT_SHARE, state_->share.get());
    if (!options_->ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options_->ca_file.c_str());
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &Transfer::on_connected);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &Transfer::on_open_socket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
    if (!options_->user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, options_->user_agent.c_str());
    // HEAD needs NOBODY, since a mere change of the method word would leave curl waiting for the
    // body the headers announce.
    if (request.method == "HEAD")
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    else if (request.method != "GET")
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.body) {
        // The size must be set before COPYPOSTFIELDS, which copies at once; without it curl would
        // measure the text with strlen and cut a body at its first zero byte.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, request.body->c_str());
    }
    for (const auto& header : request.headers) {
        const std::string line = header.name + ": " + header.value;
        if (!append_header(header_list_, line.c_str())) return tl::unexpected(failure(Error::Kind::Build, "out of memory"));
    }
    if (request.range_from) {
        // An offset of 500 sends "bytes=500-", from that byte to the end. A server may ignore it
        // and answer 200 with the whole body, so the status tells which was sent.
        const std::string line = "Range: bytes=" + std::to_string(*request.range_from) + "-";
        if (!append_header(header_list_, line.c_str())) return tl::unexpected(failure(Error::Kind::Build, "out of memory"));
    }
    // Curl does not copy this list, so it lives in a member until the transfer is over; the same
    // holds for resolve_list_ below.
    if (header_list_) curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list_.get());
    HeaderList resolve;
    for (const auto& entry : options_->resolve)
        if (!append_header(resolve, entry.c_str())) return tl::unexpected(failure(Error::Kind::Build, "out of memory"));
    if (resolve) {
        curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());
        resolve_list_ = std::move(resolve);
    }
    if (curl_multi_add_handle(multi_.get(), h) != CURLM_OK)
        return tl::unexpected(failure(Error::Kind::Build, "cannot start the transfer"));
    return {};
}

// Drives curl until `ready` holds or the transfer ends. Success covers both, even an end with an
// error, so callers must look at finished_ and result_ themselves. Time-out, cancellation and a
// failing multi handle come back as errors.
template <typename Ready>
Result<void> Transfer::pump(Ready ready) {
    auto deadline = bounded(std::chrono::steady_clock::now() + options_->wait_timeout);
    while (!ready() && !finished_) {
        const auto before = progress_;
        int running = 0;
        if (curl_multi_perform(multi_.get(), &running) != CURLM_OK)
            return tl::unexpected(failure(Error::Kind::Transfer, "the transfer failed"));
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
            if (msg->msg == CURLMSG_DONE) {
                finished_ = true;
                result_ = msg->data.result;
            }
        }
        // Asked before the clock and the cancel test, so that data which has just arrived is not
        // lost to a time-out.
        if (ready() || finished_) break;
        const auto now = std::chrono::steady_clock::now();
        // The wait time-out measures silence, not total time: each header line or accepted body
        // block starts it afresh, though never beyond the overall deadline.
        if (progress_ != before) deadline = bounded(now + options_->wait_timeout);
        if (now >= deadline) return tl::unexpected(failure(Error::Kind::Timeout, "operation timed out"));
        // The program's exit cancels every transfer, so no request holds it up.
        if (base::program_stop_requested() || (options_->cancelled && options_->cancelled()))
            return tl::unexpected(failure(Error::Kind::Cancelled, "the transfer was cancelled"));
        const auto left_ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // The lower bound of 1 matters when under a millisecond is left: it rounds down to 0, and
        // polling with 0 would spin. The upper bound also limits how long a cancellation goes
        // unnoticed in one poll.
        const int slice = static_cast<int>(std::clamp<long long>(left_ms, 1, kPollSliceMs));
        curl_multi_poll(multi_.get(), nullptr, 0, slice, nullptr);
    }
    return {};
}

Result<void> Transfer::start(const Request& request) {
    if (auto ok = setup(request); !ok) return ok;
    if (auto ok = pump([this] { return head_done_; }); !ok) return ok;
    // A failure after the head is not reported here; it stays in result_ for read(), so the caller
    // still gets the status and headers.
    if (!head_done_ && finished_ && result_ != CURLE_OK) return tl::unexpected(finished_error());
    if (!head_done_ && status_ == 0) return tl::unexpected(failure(Error::Kind::Transfer, "no response head"));
    head_done_ = true;
    return {};
}

// Curl resolves a relative Location against the request's address. The text belongs to the easy
// handle, hence the copy.
std::optional<std::string> Transfer::redirect_url() const {
    char* target = nullptr;
    if (curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &target) != CURLE_OK || !target) return std::nullopt;
    return std::string(target);
}

// Zero means the clean end of the body, or an empty `out`. Bytes already received are handed over
// before a failure is reported, so an error can follow several good reads.
Result<std::size_t> Transfer::read(std::span<std::uint8_t> out) {
    if (out.empty()) return std::size_t{0};
    // With nothing buffered, the caller's span is lent to on_body, which saves a copy through the
    // buffer.
    if (buffered() == 0 && !finished_) {
        direct_ = out;
        direct_filled_ = 0;
        auto ok = pump([this] { return direct_filled_ > 0 || buffered() > 0; });
        const std::size_t filled = direct_filled_;
        // The span belongs to the caller and must be withdrawn before returning, or a later
        // on_body would write into memory that may be gone.
        direct_ = {};
        direct_filled_ = 0;
        if (filled > 0) return filled;
        if (!ok) return tl::unexpected(ok.error());
    }
    for (;;) {
        if (buffered() > 0) {
            const std::size_t n = std::min(out.size(), buffered());
            std::memcpy(out.data(), buffer_.data() + buffer_start_, n);
            buffer_start_ += n;
            if (buffer_start_ == buffer_.size()) {
                buffer_.clear();
                buffer_start_ = 0;
            }
            // With 270000 bytes buffered and reads of 4096, the first read leaves 265904 and curl
            // stays paused; the second leaves 261808, below the mark of 262144, and resumes it.
            if (paused_ && buffered() < kHighWater) {
                paused_ = false;
                // Unpausing hands curl's held bytes to on_body at once; a refusal
                // there (the cap) is reported here, not by the transfer.
                if (const CURLcode resumed = curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
                    resumed != CURLE_OK && !finished_) {
                    finished_ = true;
                    result_ = resumed;
                }
            }
            return n;
        }
        // Reached only with the buffer drained, so a body over the cap still yields the bytes that
        // fitted before TooLarge is returned.
        if (finished_) {
            if (result_ == CURLE_OK) return std::size_t{0};
            return tl::unexpected(finished_error());
        }
        if (auto ok = pump([this] { return buffered() > 0; }); !ok) return tl::unexpected(ok.error());
    }
}

}  // namespace larkspin::http
