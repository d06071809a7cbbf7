#pragma once
// One HTTP request as the route handlers see it, and the answer they give: plain
// records, so that handlers are ordinary functions the tests can call directly.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larkspin::dlna::http {

// The local end of an accepted connection: the address the client reached.
struct LocalAddr {
    bool is_v6 = false;
    std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four, network order
    std::uint16_t port = 0;
};

struct Request {
    std::string method;  // "GET", "HEAD", "POST", ...
    std::string path;    // the target without its query
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;

    // The first header of that (lower-case) name.
    std::optional<std::string_view> header(std::string_view name) const;
};

// A file sent as the body: `length` bytes from where it stands, read in chunks.
struct FileBody {
    struct Closer {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file;
    std::uint64_t length = 0;
};

struct Response {
    unsigned status = 200;
    // In the order written; names are written in lower case. The server adds
    // "content-length" when a handler did not.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::shared_ptr<FileBody> file;  // instead of `body` when set
    // Instead of `body` when set: an answer kept for many requests, sent
    // without a copy of its own.
    std::shared_ptr<const std::string> kept_body;

    std::optional<std::string_view> header(std::string_view name) const;
    std::string_view body_text() const { return kept_body ? std::string_view(*kept_body) : std::string_view(body); }
};

inline constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
inline constexpr std::string_view kXmlContentType = "text/xml; charset=\"utf-8\"";

// A status with a short plain-text body, as every failure answers.
Response plain(unsigned status, std::string_view body);
// 200 with the XML content type.
Response xml(std::string body);
Response xml(std::shared_ptr<const std::string> kept_body);

}  // namespace larkspin::dlna::http
