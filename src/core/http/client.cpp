/*
 * Sends a request hop by hop: each pass of the loop in Client::send starts one Transfer and either
 * returns its response or moves on to the redirect target. A target goes through the hop limit,
 * the scheme check, the policy, the hook and the public-address check, in that order, before it
 * joins the chain. The Response takes over the last Transfer and reads the body from it, and the
 * capped readers run through read_capped_until. ClientState holds what the copies of a client
 * share: the options, the curl share with its locks, and a small stack of idle handles behind
 * idle_mutex_.
 */
#include "core/http/client.hpp"

#include <mutex>

#include "core/base/strings.hpp"
#include "core/http/client_state.hpp"
#include "core/http/redirect_policies.hpp"
#include "core/http/test_network.hpp"
#include "core/http/transfer.hpp"
#include "core/http/url_guard.hpp"
#include "core/text/http_url.hpp"
#include "core/text/redaction.hpp"
#include "core/text/url_origin.hpp"

namespace larkspin::http {
namespace {

// call_once lets the first caller run curl_global_init while concurrent callers wait. The result
// is kept, so after a failure every later Client::create fails as well.
bool curl_ready() {
    static std::once_flag once;
    static CURLcode code = CURLE_OK;
    std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return code == CURLE_OK;
}

bool is_redirect_status(int status) noexcept {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Error request_error(Error::Kind kind, const std::string& url, std::string cause) {
    Error e;
    e.kind = kind;
    e.text = "error sending request for url (" + url + ")";
    e.url = url;
    e.causes.push_back(std::move(cause));
    return e;
}

// Every hop, the first included, is http or https.
tl::expected<void, Error> check_scheme(const std::string& url, bool redirected) {
    if (text::has_http_scheme(url)) return {};
    return tl::unexpected(request_error(redirected ? Error::Kind::RedirectRefused : Error::Kind::InvalidUrl, url,
                                        "only http and https addresses are allowed"));
}

// Under the public-only guard, no hop is sent to an address that is not public.
// A redirect target is judged only once it is to be followed, so that a policy
// may hand a refused redirect back as the answer.
tl::expected<void, Error> check_public(const ClientOptions& options, const std::string& url, bool redirected) {
    if (!options.public_only) return {};
    // A caller's own test replaces the built-in one entirely, so allow_loopback plays no part in
    // this check then.
    if (options.public_url_test ? options.public_url_test(url) : is_allowed_public_url(url, options.allow_loopback))
        return {};
    return tl::unexpected(request_error(redirected ? Error::Kind::RedirectRefused : Error::Kind::PrivateAddress, url,
                                        "the address is not public"));
}

Error too_large(std::uint64_t cap) {
    Error e;
    e.kind = Error::Kind::TooLarge;
    e.text = "error decoding response body";
    e.causes.push_back("the body is larger than " + std::to_string(cap) + " bytes");
    return e;
}

// curl passes the kind of shared data, which serves as the index of its mutex, so a name lookup
// does not wait for TLS session work. The state is seen as const here; the locks are mutable so
// that they can still be taken.
void lock_shared(CURL*, curl_lock_data data, curl_lock_access, void* state) {
    static_cast<const ClientState*>(state)->locks.at(static_cast<std::size_t>(data)).lock();
}

void unlock_shared(CURL*, curl_lock_data data, void* state) {
    static_cast<const ClientState*>(state)->locks.at(static_cast<std::size_t>(data)).unlock();
}

// What a policy's verdict means for the send: follow, stop, or the error.
tl::expected<RedirectAction, Error> action_of(RedirectVerdict verdict, const std::string& url) {
    switch (verdict) {
        case RedirectVerdict::Follow: return RedirectAction::Follow;
        case RedirectVerdict::Stop: return RedirectAction::Stop;
        case RedirectVerdict::TooManyRedirects:
            return tl::unexpected(request_error(Error::Kind::TooManyRedirects, url, std::string(verdict_text(verdict))));
        // Leaves the switch for the return below, which also catches a value outside the enum, so
        // every path gives an answer.
        case RedirectVerdict::UnsafeTarget: break;
    }
    return tl::unexpected(request_error(Error::Kind::RedirectRefused, url, std::string(verdict_text(verdict))));
}

// Cookies and credentials are given to one origin: a hop to another goes without
// them, as browsers and curl do, so a redirect cannot hand them to a third party.
void drop_credentials_leaving_origin(Request& hop, const std::string& from, const std::string& to) {
    // An address without an origin, on either side, counts as a change of origin and the headers
    // go. The hop is changed in place, so a chain that leaves an origin and later comes back does
    // not regain them.
    const auto origin = text::url_origin(from);
    if (origin && origin == text::url_origin(to)) return;
    std::erase_if(hop.headers, [](const Header& header) {
        return base::equals_ignore_ascii_case(header.name, "Cookie") ||
               base::equals_ignore_ascii_case(header.name, "Authorization");
    });
}

}  // namespace

ClientState::ClientState(ClientOptions options_in) : options(std::move(options_in)), share(curl_share_init()) {
    if (!share) return;
    CURLSH* h = share.get();
    curl_share_setopt(h, CURLSHOPT_LOCKFUNC, &lock_shared);
    curl_share_setopt(h, CURLSHOPT_UNLOCKFUNC, &unlock_shared);
    // The share keeps this pointer for its lock calls, so the state must stay at one address; its
    // deleted copy operations see to that.
    curl_share_setopt(h, CURLSHOPT_USERDATA, this);
    curl_share_setopt(h, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(h, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

ClientState::~ClientState() {
    // The handles go before the share they point to.
    std::lock_guard lock(idle_mutex_);
    idle_.clear();
}

// Hands out the set given back most recently, and ownership goes with it, so two transfers cannot
// hold the same handles. An empty result means that none is idle.
std::optional<TransferHandles> ClientState::take_idle() const {
    std::lock_guard lock(idle_mutex_);
    if (idle_.empty()) return std::nullopt;
    TransferHandles handles = std::move(idle_.back());
    idle_.pop_back();
    return handles;
}

void ClientState::give_back(TransferHandles handles) const {
    // Enough for the sends of a few threads at once; more would only hold sockets.
    constexpr std::size_t kMostIdle = 4;
    // The reset clears the options of the last transfer, but curl keeps the handle's live
    // connections, which is the point of storing it. It needs no lock, because the handles still
    // belong to this call alone.
    curl_easy_reset(handles.easy.get());
    std::lock_guard lock(idle_mutex_);
    // With four sets stored, a fifth is not kept and is closed when the parameter is destroyed.
    if (idle_.size() < kMostIdle) idle_.push_back(std::move(handles));
}

std::string Error::display() const {
    return error::redacted_http_message(error::HttpErrorChain{text, url, causes});
}

Response::Response(std::unique_ptr<Transfer> transfer, int status, std::string final_url, std::vector<Header> headers)
    : transfer_(std::move(transfer)), status_(status), final_url_(std::move(final_url)), headers_(std::move(headers)) {}
// Defaulted here because the header only declares Transfer, and a unique_ptr needs the complete
// type to destroy it.
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& h : headers_)
        if (base::equals_ignore_ascii_case(h.name, name)) return h.value;
    return std::nullopt;
}

std::optional<std::uint64_t> Response::content_length() const { return declared_length(headers_); }

Result<std::size_t> Response::read(std::span<std::uint8_t> out) {
    // A moved-from response has no transfer and reads as a body that has ended.
    if (!transfer_) return std::size_t{0};
    return transfer_->read(out);
}

Result<void> Response::read_capped(std::uint64_t cap, std::size_t piece,
                                   const std::function<void(std::span<const std::uint8_t>)>& on_piece) {
    return read_capped_until(cap, piece, [&](std::span<const std::uint8_t> bytes) {
        on_piece(bytes);
        return true;
    });
}

Result<void> Response::read_capped_until(std::uint64_t cap, std::size_t piece,
                                         const std::function<bool(std::span<const std::uint8_t>)>& on_piece) {
    if (const auto declared = content_length(); declared && *declared > cap) return tl::unexpected(too_large(cap));
    // A piece of 0 becomes 1: the loop takes a read of 0 bytes as the end of the body, and an
    // empty buffer could look the same.
    std::vector<std::uint8_t> chunk(std::max<std::size_t>(piece, 1));
    std::uint64_t total = 0;
    for (;;) {
        auto got = read(chunk);
        if (!got) return tl::unexpected(got.error());
        if (*got == 0) return {};
        // Tested before the piece is handed on. With a cap of 10 and reads of 4 bytes, the totals
        // 4 and 8 pass and the third read would make 12, so the call fails after on_piece has
        // already seen 8 bytes. A body of exactly 10 bytes passes.
        if (total + *got > cap) return tl::unexpected(too_large(cap));
        total += *got;
        if (!on_piece(std::span<const std::uint8_t>(chunk.data(), *got))) return {};
    }
}

Result<std::string> Response::read_all(std::uint64_t cap) {
    std::string body;
    // One allocation for the whole body: its declared length, or else the cap (up
    // to a bound), which costs address space only until the bytes arrive; growing
    // by doubling would hold the old and the new buffer at once.
    constexpr std::uint64_t kMostReservedUpFront = 64ull << 20;
    const auto declared = content_length();
    // A declared length above the cap reserves nothing, since read_capped will refuse it. Without
    // a declared length, a cap of 100 MiB reserves 64 MiB and a cap of 1 MiB reserves 1 MiB.
    if (!declared)
        body.reserve(static_cast<std::size_t>(std::min(cap, kMostReservedUpFront)));
    else if (*declared <= cap)
        body.reserve(static_cast<std::size_t>(*declared));
    auto read = read_capped(cap, 16384, [&](std::span<const std::uint8_t> piece) {
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    });
    if (!read) return tl::unexpected(std::move(read.error()));
    return body;
}

Result<Client> Client::create(ClientOptions options) {
    if (!curl_ready()) {
        Error e;
        e.kind = Error::Kind::Build;
        e.text = "the HTTP library could not be initialised";
        return tl::unexpected(std::move(e));
    }
    if (options.max_redirects < 0) options.max_redirects = 0;
    apply_test_network(options);
    // The state is const from here on and shared by the client's copies, so the options must be
    // settled before this step.
    return Client(std::make_shared<const ClientState>(std::move(options)));
}

// options_ points into the shared state, so state_ must be initialised first, as its place in the
// class ensures. A copied client holds its own reference to the same state, which keeps the
// pointer valid.
Client::Client(std::shared_ptr<const ClientState> state) : state_(std::move(state)), options_(&state_->options) {}

Result<Response> Client::send(const Request& request) const {
    std::vector<std::string> chain{request.url};
    // A copy, because redirects may change the method, body and headers while the caller's request
    // stays as it was.
    Request hop = request;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // Fixed once, before the loop, so that all hops draw on the same time. With a client limit of
    // 30 s and a request limit of 10 s, the deadline falls 10 s after the start, however many
    // redirects follow.
    if (options_->total_timeout) deadline = std::chrono::steady_clock::now() + *options_->total_timeout;
    if (request.total_timeout) {
        const auto own = std::chrono::steady_clock::now() + *request.total_timeout;
        if (!deadline || own < *deadline) deadline = own;
    }
    for (;;) {
        const std::string& url = chain.back();
        // Later addresses passed these checks before they were added to the chain.
        if (chain.size() == 1) {
            if (auto ok = check_scheme(url, false); !ok) return tl::unexpected(ok.error());
            if (auto ok = check_public(*options_, url, false); !ok) return tl::unexpected(ok.error());
        }
        auto transfer = std::make_unique<Transfer>(state_, url, deadline);
        if (auto started = transfer->start(hop); !started) return tl::unexpected(started.error());
        const int status = transfer->status();
        const bool redirect = is_redirect_status(status) ||
                              (options_->any_3xx_redirects && status >= 300 && status <= 399 && status != 304);
        std::optional<std::string> next = redirect ? transfer->redirect_url() : std::nullopt;
        if (next) {
            std::string_view location;
            // With several Location headers the last one is reported. The view points into this
            // transfer's headers, so a policy or hook must not keep it.
            for (const auto& h : transfer->headers())
                if (base::equals_lower_ascii(h.name, "location")) location = h.value;
            // The chain counts the first request too: a limit of 10 lets ten redirects through, at
            // sizes 1 to 10, and fails the eleventh. A limit of 0 fails the first.
            if (static_cast<int>(chain.size()) > options_->max_redirects)
                return tl::unexpected(request_error(Error::Kind::TooManyRedirects, url, "too many redirects"));
            auto action = RedirectAction::Follow;
            // A Stop set here skips the policy, the hook and the address check, as each runs only
            // while the action is still Follow.
            if (auto ok = check_scheme(*next, true); !ok) {
                if (!options_->stop_on_refused_hop) return tl::unexpected(ok.error());
                action = RedirectAction::Stop;
            }
            if (action == RedirectAction::Follow && options_->redirect_policy) {
                // A verdict's error names the address that sent the redirect; the scheme and
                // address checks name the target instead.
                auto decided = action_of(options_->redirect_policy(RedirectAttempt{*next, chain, status, location}), url);
                if (!decided) return tl::unexpected(decided.error());
                action = *decided;
            }
            if (action == RedirectAction::Follow && options_->redirect_hook) {
                auto decided = options_->redirect_hook(RedirectAttempt{*next, chain, status, location});
                if (!decided) return tl::unexpected(request_error(Error::Kind::RedirectRefused, url, decided.error()));
                action = *decided;
            }
            if (action == RedirectAction::Follow) {
                if (auto ok = check_public(*options_, *next, true); !ok) {
                    if (!options_->stop_on_refused_hop) return tl::unexpected(ok.error());
                    action = RedirectAction::Stop;
                }
            }
            if (action == RedirectAction::Follow) {
                // url refers to the last string in the chain, so it has to be used before
                // push_back, which may move the strings.
                drop_credentials_leaving_origin(hop, url, *next);
                // A 303, and a 301 or 302 after a POST, turn the request into a GET.
                if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
                    // A 307 or 308 keeps its method and body, as does a 301 or 302 after a PUT.
                    hop.method = "GET";
                    hop.body.reset();
                }
                chain.push_back(std::move(*next));
                continue;
            }
        }
        // Copied first, because the transfer is moved into the response on the next line.
        std::vector<Header> headers = transfer->headers();
        return Response(std::move(transfer), status, url, std::move(headers));
    }
}

Result<Client::Fetched> Client::fetch(const Request& request, std::uint64_t cap) const {
    auto response = send(request);
    if (!response) return tl::unexpected(response.error());
    auto body = response->read_all(cap);
    if (!body) return tl::unexpected(body.error());
    return Fetched{response->status(), response->final_url(), response->headers(), std::move(*body)};
}

}  // namespace larkspin::http
