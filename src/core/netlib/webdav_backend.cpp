/*
 * Reads a remote folder tree over WebDAV: PROPFIND for checking the source, single entries and
 * listings, GET with a byte range for file contents. Each public operation turns its path into a
 * URL under base_, sends one request through the shared client_ and maps a failure to a NetError.
 * probe, stat and list_folder go through propfind, read_into and read_range through send_range and
 * then read_body_into. create must succeed first, since it supplies the normalized base and the
 * client with its redirect policy.
 */
#include "core/netlib/webdav_backend.hpp"

#include <algorithm>

#include "core/base/netlib_uri.hpp"
#include "core/http/content_range.hpp"
#include "core/logging/log.hpp"
#include "core/netlib/webdav_address.hpp"
#include "core/netlib/webdav_errors.hpp"
#include "core/text/base64.hpp"

namespace larkspin::netlib {
namespace {

constexpr std::string_view kUserAgent = "Larkspin/2.4.0 (+https://larkspin.app)";
constexpr std::string_view kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/><D:getcontentlength/><D:getlastmodified/></D:prop>"
    "</D:propfind>";
// 64 MiB, or 67,108,864 bytes; a longer PROPFIND answer ends as "listing too large" instead of
// filling memory.
constexpr std::uint64_t kLargestListing = 64ull << 20;
// The callers bound each operation (a listing waits up to 60 s), so the client
// adds no shorter wait of its own: a slow server's large folder is listed, and a
// call whose caller gave up still ends after the longest of their limits.
constexpr std::chrono::seconds kLongestAnswerWait{60};
constexpr std::string_view kListingLogTarget = "larkspin_lib::netlib::webdav";

std::string_view name_of(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A byte of 0x80 or more fails whether char is signed (it is negative) or unsigned (it is above
// 0x7E).
bool is_visible_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Body bytes into `out` until it is full or the body ends.
NetResult<std::size_t> read_body_into(http::Response& response, std::span<std::uint8_t> out) {
    // One read may deliver less than asked, so reading goes on behind what has arrived. A read of
    // 0 bytes is the end of the body, and a short count is then a normal result.
    std::size_t got = 0;
    while (got < out.size()) {
        auto n = response.read(out.subspan(got));
        if (!n) return tl::unexpected(webdav::describe_error(n.error()));
        if (*n == 0) return got;
        got += *n;
    }
    // A body of exactly the asked length is read to its end, so that its connection
    // goes back to the pool for the next range instead of being closed.
    if (response.content_length() == got) {
        // The outcome is ignored because all the bytes asked for are already in `out`. If the
        // declared length is larger, as when a 200 answer carries a whole file, the rest is left
        // unread.
        std::uint8_t past_end = 0;
        (void)response.read(std::span(&past_end, 1));
    }
    return got;
}

}  // namespace

NetResult<std::unique_ptr<WebDavBackend>> WebDavBackend::create(std::string_view address,
                                                                std::optional<std::string> username,
                                                                std::optional<std::string> password,
                                                                bool allow_plain_http, std::string ca_file) {
    auto base = webdav::normalize_endpoint(address, allow_plain_http);
    if (!base) return tl::unexpected(base.error());
    http::ClientOptions options;
    options.user_agent = std::string(kUserAgent);
    options.connect_timeout = std::chrono::seconds(10);
    options.wait_timeout = kLongestAnswerWait;
    options.redirect_hook = &webdav::redirect_policy;
    options.ca_file = std::move(ca_file);
    auto client = http::Client::create(std::move(options));
    if (!client) return tl::unexpected(NetError::protocol(client.error().display()));
    // An empty user name counts as none, so request() sends no Authorization header, even if a
    // password was given.
    if (username && username->empty()) username.reset();
    return std::unique_ptr<WebDavBackend>(
        new WebDavBackend(std::move(*base), std::move(*client), std::move(username), std::move(password)));
}

WebDavBackend::WebDavBackend(std::string base, http::Client client, std::optional<std::string> username,
                             std::optional<std::string> password)
    : base_(std::move(base)), client_(std::move(client)), username_(std::move(username)), password_(std::move(password)) {}

http::Request WebDavBackend::request(std::string method, std::string url) const {
    http::Request r;
    r.method = std::move(method);
    r.url = std::move(url);
    // The credentials go out with the first request, without waiting for a 401. A missing password
    // counts as empty: the user "ann" alone is sent as "ann:", which encodes to "YW5uOg==".
    if (username_) {
        const std::string credentials = *username_ + ":" + password_.value_or("");
        r.headers.push_back({"Authorization",
                             "Basic " + text::base64_encode(std::span(
                                            reinterpret_cast<const std::uint8_t*>(credentials.data()), credentials.size()))});
    }
    return r;
}

NetResult<std::vector<webdav::RawEntry>> WebDavBackend::propfind(std::string_view path, std::string_view depth) const {
    // A listing addresses a collection, and so does the empty path, which is the base itself; both
    // get the trailing "/". For a stat the kind of the entry is not known yet, so its URL goes
    // without.
    auto url = webdav::resource_url(base_, path, depth == "1" || path.empty());
    if (!url) return tl::unexpected(url.error());
    http::Request r = request("PROPFIND", std::move(*url));
    r.headers.push_back({"Depth", std::string(depth)});
    r.headers.push_back({"Content-Type", "application/xml; charset=utf-8"});
    r.body = std::string(kPropfindBody);
    auto response = client_.send(r);
    if (!response) return tl::unexpected(webdav::describe_error(response.error()));
    // 207 (Multi-Status) is the one answer that carries entries. Any other, a plain 200 included,
    // becomes an error made from its status and headers.
    if (response->status() != 207)
        return tl::unexpected(webdav::status_error(static_cast<std::uint16_t>(response->status()), response->headers()));
    auto body = response->read_all(kLargestListing);
    if (!body) {
        if (body.error().kind == http::Error::Kind::TooLarge) return tl::unexpected(NetError::protocol("listing too large"));
        return tl::unexpected(webdav::describe_error(body.error()));
    }
    auto entries = webdav::parse_multistatus(*body);
    if (!entries) return tl::unexpected(NetError::protocol(std::move(entries.error())));
    return std::move(*entries);
}

// Depth 0 on the base is enough to show that the address, the sign-in and the server's PROPFIND
// answer work; the entries themselves are dropped.
NetResult<void> WebDavBackend::probe() {
    auto answer = propfind("", "0");
    if (!answer) return tl::unexpected(answer.error());
    return {};
}

NetResult<RemoteEntry> WebDavBackend::stat(std::string_view path) {
    auto answer = propfind(path, "0");
    if (!answer) return tl::unexpected(answer.error());
    if (answer->empty()) return tl::unexpected(NetError::protocol("empty answer"));
    const auto& raw = answer->front();
    // The name comes from the path asked for and not from the answer's href, so it keeps the
    // caller's spelling. For the empty path it is empty.
    return RemoteEntry{std::string(name_of(path)), raw.size, raw.modified_ms, raw.collection};
}

NetResult<std::vector<RemoteEntry>> WebDavBackend::list_folder(std::string_view folder) {
    auto answer = propfind(folder, "1");
    if (!answer) return tl::unexpected(answer.error());
    auto folder_url = webdav::resource_url(base_, folder, false);
    if (!folder_url) return tl::unexpected(folder_url.error());
    const auto own = webdav::href_segments(*folder_url);
    std::vector<RemoteEntry> entries;
    for (std::size_t i = 0; i < answer->size(); ++i) {
        const auto& raw = (*answer)[i];
        auto segments = webdav::href_segments(raw.href);
        if (segments.empty() || segments == own) continue;
        // A first entry that is a collection but not a child: the folder itself
        // under another spelling.
        const bool is_child = segments.size() == own.size() + 1 && std::equal(own.begin(), own.end(), segments.begin());
        // Behind a proxy the folder "/dav" may come back as "/remote/dav/": not equal to `own`,
        // but first, a collection and no child, so it is skipped. The entries after it, such as
        // "/remote/dav/a.flac", are kept, since only their last segment is used.
        if (i == 0 && raw.collection && !is_child) continue;
        const std::string& name = segments.back();
        // A decoded name can hold a "/" that was escaped in the href, and resource_url would later
        // split it into two segments. Only this entry is dropped; the rest of the listing stands.
        if (!netlib_uri::is_safe_path(name) || name.find('/') != std::string::npos) {
            log::warn(kListingLogTarget, "network listing: dropped an entry with an unsafe name");
            continue;
        }
        entries.push_back({name, raw.collection ? 0 : raw.size, raw.modified_ms, raw.collection});
    }
    return entries;
}

// Gives the answer with its body still unread. An empty optional is no error: it means that there
// are no bytes at this place, and both readers turn it into an empty result.
NetResult<std::optional<http::Response>> WebDavBackend::send_range(std::string_view path, std::uint64_t offset,
                                                                    std::uint64_t count) const {
    // Has to come before the Range header is built: with a count of 0 its last byte would lie
    // before its first, as in "bytes=100-99".
    if (count == 0) return std::optional<http::Response>{};
    auto url = webdav::resource_url(base_, path, false);
    if (!url) return tl::unexpected(url.error());
    http::Request r = request("GET", std::move(*url));
    r.headers.push_back({"Accept", "*/*"});
    // Both ends of a Range are inclusive, hence the -1: offset 100 and count 50 ask for
    // "bytes=100-149".
    r.headers.push_back({"Range", "bytes=" + std::to_string(offset) + "-" + std::to_string(offset + count - 1)});
    auto response = client_.send(r);
    if (!response) return tl::unexpected(webdav::describe_error(response.error()));
    switch (response->status()) {
        case 206: {
            const auto range = response->header("Content-Range");
            const auto first = range && is_visible_ascii(*range) ? http::parse_content_range(*range) : std::nullopt;
            // A missing or unreadable Content-Range is refused like a wrong one, since the body
            // would otherwise be taken for bytes of another place in the file.
            if (!first || *first != offset) return tl::unexpected(NetError::protocol("wrong byte range in the answer"));
            break;
        }
        case 200:
            // A 200 answer holds the file from its first byte, so it serves a read at offset 0,
            // where the reader stops once its buffer is full. At any other offset it would deliver
            // the wrong bytes.
            if (offset != 0) return tl::unexpected(NetError::protocol("this server does not support byte ranges"));
            break;
        // The range starts at or beyond the end of the file, which reads as the end of the data.
        case 416: return std::optional<http::Response>{};
        default:
            return tl::unexpected(webdav::status_error(static_cast<std::uint16_t>(response->status()), response->headers()));
    }
    return std::optional<http::Response>{std::move(*response)};
}

// The count returned may be smaller than out.size() near the end of the file, and is 0 at or
// beyond it.
NetResult<std::size_t> WebDavBackend::read_into(std::string_view path, std::uint64_t offset, std::span<std::uint8_t> out) {
    auto response = send_range(path, offset, out.size());
    if (!response) return tl::unexpected(response.error());
    if (!*response) return std::size_t{0};
    return read_body_into(**response, out);
}

NetResult<std::vector<std::uint8_t>> WebDavBackend::read_range(std::string_view path, std::uint64_t offset,
                                                         std::uint64_t count) {
    auto response = send_range(path, offset, count);
    if (!response) return tl::unexpected(response.error());
    std::vector<std::uint8_t> bytes;
    if (!*response) return bytes;
    // Sized by the declared length when there is one, so a large count asks for
    // no more memory than the answer holds.
    bytes.resize(static_cast<std::size_t>(std::min(count, (*response)->content_length().value_or(count))));
    auto got = read_body_into(**response, bytes);
    if (!got) return tl::unexpected(got.error());
    // The body may end early: with a count of 1000, no declared length and 300 bytes received, the
    // 700 unused zero bytes are cut off here.
    bytes.resize(*got);
    return bytes;
}

}  // namespace larkspin::netlib
