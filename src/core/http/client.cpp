#include "core/http/client.hpp"

#include <mutex>

#include "core/base/strings.hpp"
#include "core/http/transfer.hpp"
#include "core/http/url_guard.hpp"
#include "core/text/http_url.hpp"
#include "core/text/redaction.hpp"

namespace larkspin::http {
namespace {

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

// The checks every hop passes before anything is sent to it.
tl::expected<void, Error> check_hop(const ClientOptions& options, const std::string& url, bool redirected) {
    const auto kind = redirected ? Error::Kind::RedirectRefused : Error::Kind::InvalidUrl;
    if (!text::has_http_scheme(url))
        return tl::unexpected(request_error(kind, url, "only http and https addresses are allowed"));
    if (options.public_only && !is_allowed_public_url(url, options.allow_loopback))
        return tl::unexpected(request_error(redirected ? Error::Kind::RedirectRefused : Error::Kind::PrivateAddress, url,
                                            "the address is not public"));
    return {};
}

}  // namespace

std::string Error::display() const {
    return error::redacted_http_message(error::HttpErrorChain{text, url, causes});
}

Response::Response(std::unique_ptr<Transfer> transfer, int status, std::string final_url, std::vector<Header> headers)
    : transfer_(std::move(transfer)), status_(status), final_url_(std::move(final_url)), headers_(std::move(headers)) {}
Response::Response(Response&&) noexcept = default;
Response& Response::operator=(Response&&) noexcept = default;
Response::~Response() = default;

std::optional<std::string> Response::header(std::string_view name) const {
    for (const auto& h : headers_)
        if (base::equals_ignore_ascii_case(h.name, name)) return h.value;
    return std::nullopt;
}

std::optional<std::uint64_t> Response::content_length() const {
    const auto text = header("Content-Length");
    if (!text || text->empty() || text->size() > 19) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : *text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

Result<std::size_t> Response::read(std::span<std::uint8_t> out) {
    if (!transfer_) return std::size_t{0};
    return transfer_->read(out);
}

Result<std::string> Response::read_all(std::uint64_t cap) {
    std::string body;
    std::uint8_t chunk[16384];
    for (;;) {
        auto got = read(chunk);
        if (!got) return tl::unexpected(got.error());
        if (*got == 0) return body;
        if (body.size() + *got > cap) {
            Error e;
            e.kind = Error::Kind::TooLarge;
            e.text = "error decoding response body";
            e.causes.push_back("the body is larger than " + std::to_string(cap) + " bytes");
            return tl::unexpected(std::move(e));
        }
        body.append(reinterpret_cast<const char*>(chunk), *got);
    }
}

Result<Client> Client::create(ClientOptions options) {
    if (!curl_ready()) {
        Error e;
        e.kind = Error::Kind::Build;
        e.text = "the HTTP library could not be initialised";
        return tl::unexpected(std::move(e));
    }
    if (options.max_redirects < 0) options.max_redirects = 0;
    return Client(std::make_shared<const ClientOptions>(std::move(options)));
}

Result<Response> Client::send(const Request& request) const {
    std::vector<std::string> chain{request.url};
    Request hop = request;
    for (;;) {
        const std::string& url = chain.back();
        if (auto ok = check_hop(*options_, url, chain.size() > 1); !ok) return tl::unexpected(ok.error());
        auto transfer = std::make_unique<Transfer>(options_, url);
        if (auto started = transfer->start(hop); !started) return tl::unexpected(started.error());
        const int status = transfer->status();
        std::optional<std::string> next = is_redirect_status(status) ? transfer->redirect_url() : std::nullopt;
        if (next) {
            if (static_cast<int>(chain.size()) > options_->max_redirects)
                return tl::unexpected(request_error(Error::Kind::TooManyRedirects, url, "too many redirects"));
            if (auto ok = check_hop(*options_, *next, true); !ok) return tl::unexpected(ok.error());
            auto action = RedirectAction::Follow;
            if (options_->redirect_hook) {
                auto decided = options_->redirect_hook(RedirectAttempt{*next, chain});
                if (!decided) return tl::unexpected(request_error(Error::Kind::RedirectRefused, url, decided.error()));
                action = *decided;
            }
            if (action == RedirectAction::Follow) {
                // A 303, and a 301 or 302 after a POST, turn the request into a GET.
                if (status == 303 || ((status == 301 || status == 302) && hop.method == "POST")) {
                    hop.method = "GET";
                    hop.body.reset();
                }
                chain.push_back(std::move(*next));
                continue;
            }
        }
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
