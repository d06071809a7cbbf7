#pragma once
// A renderer's side of a media server, as small and as equal for every server as
// it can be: one blocking HTTP/1.1 exchange per connection, the ContentDirectory
// Browse action with its DIDL-Lite result read by pugixml, and a multicast search
// whose replies are collected. Used by the media server benchmark.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/header_value.hpp"
#include "core/text/xml_names.hpp"

namespace larkspin::bench::upnp {

struct Url {
    std::string host;
    std::uint16_t port = 80;
    std::string path = "/";
};

// "http://host:port/path"; throws on anything else.
inline Url parse_url(const std::string& url) {
    const std::string scheme = "http://";
    if (url.rfind(scheme, 0) != 0) throw std::runtime_error("not an http URL: " + url);
    const auto slash = url.find('/', scheme.size());
    const std::string authority = url.substr(scheme.size(), slash - scheme.size());
    Url out;
    out.path = slash == std::string::npos ? "/" : url.substr(slash);
    const auto colon = authority.find(':');
    out.host = authority.substr(0, colon);
    if (colon != std::string::npos) out.port = static_cast<std::uint16_t>(std::stoi(authority.substr(colon + 1)));
    return out;
}

// A URL the description names, made absolute against the description's own.
inline Url resolve(const Url& base, const std::string& reference) {
    if (reference.rfind("http://", 0) == 0) return parse_url(reference);
    Url out = base;
    out.path = reference.starts_with("/") ? reference : "/" + reference;
    return out;
}

inline std::string dechunk(const std::string& body) {
    std::string out;
    std::size_t at = 0;
    for (;;) {
        const auto line_end = body.find("\r\n", at);
        if (line_end == std::string::npos) throw std::runtime_error("bad chunked body");
        const std::size_t size = std::strtoul(body.substr(at, line_end - at).c_str(), nullptr, 16);
        if (size == 0) return out;
        out.append(body, line_end + 2, size);
        at = line_end + 2 + size + 2;
    }
}

// One whole HTTP answer as it came, with where its body starts.
struct RawAnswer {
    std::string text;
    std::size_t body_at = 0;

    std::string_view head() const { return std::string_view(text).substr(0, body_at - 4); }
    std::string_view body() const { return std::string_view(text).substr(body_at); }
};

// One request on a connection of its own, read until the server closes it;
// throws on anything but a 200 answer.
inline RawAnswer http_exchange_raw(const Url& url, const std::string& method, const std::vector<std::string>& headers,
                                   const std::string& body = {}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(url.port);
    ::inet_pton(AF_INET, url.host.c_str(), &to.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        throw std::runtime_error("connect to " + url.host + " failed");
    }
    std::string request = method + " " + url.path + " HTTP/1.1\r\nHost: " + url.host + ":" + std::to_string(url.port) +
                          "\r\nConnection: close\r\n";
    for (const std::string& h : headers) request += h + "\r\n";
    if (!body.empty() || method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("send failed");
        }
        sent += static_cast<std::size_t>(n);
    }
    RawAnswer answer;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const auto head_end = answer.text.find("\r\n\r\n");
    if (head_end == std::string::npos || answer.text.rfind("HTTP/1.1 200", 0) != 0) {
        throw std::runtime_error(method + " " + url.path + " answered: " + answer.text.substr(0, 200));
    }
    answer.body_at = head_end + 4;
    return answer;
}

// The same, answering the body of the 200 answer, unchunked.
inline std::string http_exchange(const Url& url, const std::string& method, const std::vector<std::string>& headers,
                                 const std::string& body = {}) {
    const RawAnswer answer = http_exchange_raw(url, method, headers, body);
    std::string content(answer.body());
    const auto encoding = text::header_value(answer.head(), "Transfer-Encoding");
    if (encoding && encoding->find("chunked") != std::string::npos) content = dechunk(content);
    return content;
}

inline pugi::xml_node child_named(const pugi::xml_node& node, std::string_view local) {
    for (const pugi::xml_node& child : node.children()) {
        if (xml_names::has_name(child, local)) return child;
    }
    return {};
}

inline pugi::xml_node descendant_named(const pugi::xml_node& node, std::string_view local) {
    return node.find_node([local](const pugi::xml_node& n) { return xml_names::has_name(n, local); });
}

// What the device description says of the server.
struct Description {
    std::string friendly_name;
    Url content_directory_control;
};

inline Description fetch_description(const std::string& location) {
    const Url url = parse_url(location);
    const std::string xml = http_exchange(url, "GET", {});
    pugi::xml_document document;
    if (!document.load_buffer(xml.data(), xml.size())) throw std::runtime_error("the description is not XML");
    Description out;
    out.friendly_name = descendant_named(document, "friendlyName").text().as_string();
    const pugi::xml_node service = document.find_node([](const pugi::xml_node& n) {
        return xml_names::has_name(n, "service") &&
               std::string(child_named(n, "serviceType").text().as_string()).find(":ContentDirectory:") !=
                   std::string::npos;
    });
    if (!service || out.friendly_name.empty()) throw std::runtime_error("the description names no ContentDirectory");
    out.content_directory_control = resolve(url, child_named(service, "controlURL").text().as_string());
    return out;
}

// One object of a Browse result.
struct DidlObject {
    bool container = false;
    std::string id;
    std::string title;
    long child_count = -1;
};

struct BrowsePage {
    std::vector<DidlObject> objects;
    long total_matches = -1;
};

inline std::string browse_envelope(const std::string& object_id, int start, int count) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
           "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
           "<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><ObjectID>" +
           object_id + "</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter><StartingIndex>" +
           std::to_string(start) + "</StartingIndex><RequestedCount>" + std::to_string(count) +
           "</RequestedCount><SortCriteria></SortCriteria></u:Browse></s:Body></s:Envelope>";
}

inline const std::vector<std::string>& browse_headers() {
    static const std::vector<std::string> headers = {
        "Content-Type: text/xml; charset=\"utf-8\"",
        "SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\""};
    return headers;
}

inline BrowsePage browse_children(const Url& control, const std::string& object_id, int start, int count) {
    const std::string answer =
        http_exchange(control, "POST", browse_headers(), browse_envelope(object_id, start, count));
    pugi::xml_document soap;
    if (!soap.load_buffer(answer.data(), answer.size())) throw std::runtime_error("the Browse answer is not XML");
    BrowsePage page;
    page.total_matches = descendant_named(soap, "TotalMatches").text().as_llong(-1);
    const std::string result = descendant_named(soap, "Result").text().as_string();
    pugi::xml_document didl;
    if (!didl.load_buffer(result.data(), result.size())) throw std::runtime_error("the Browse result is not DIDL");
    for (const pugi::xml_node& node : descendant_named(didl, "DIDL-Lite").children()) {
        DidlObject object;
        object.container = xml_names::has_name(node, "container");
        if (!object.container && !xml_names::has_name(node, "item")) continue;
        object.id = node.attribute("id").as_string();
        object.child_count = node.attribute("childCount").as_llong(-1);
        object.title = child_named(node, "title").text().as_string();
        page.objects.push_back(std::move(object));
    }
    return page;
}

// What a walk checks of one Browse page without parsing it: the answer's body
// size against its Content-Length, TotalMatches and NumberReturned, and the
// items counted by their start tags in the escaped Result. The full parse of
// browse_children() costs the client about as much as a fast server takes to
// answer, which hides the servers' difference; these few linear searches cost
// the same for both servers and little beside either.
struct PageCheck {
    long total_matches = -1;
    long number_returned = -1;
    std::size_t items = 0;
    std::size_t bytes = 0;
};

// The number in the text of the first element `name` of `body`; -1 without one.
inline long element_number(std::string_view body, std::string_view name) {
    const std::string open = "<" + std::string(name) + ">";
    const auto at = body.find(open);
    if (at == std::string_view::npos) return -1;
    return std::strtol(body.data() + at + open.size(), nullptr, 10);
}

inline std::size_t occurrences(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

inline PageCheck browse_page_check(const Url& control, const std::string& object_id, int start, int count) {
    const RawAnswer answer =
        http_exchange_raw(control, "POST", browse_headers(), browse_envelope(object_id, start, count));
    std::string_view body = answer.body();
    std::string unchunked;
    const auto encoding = text::header_value(answer.head(), "Transfer-Encoding");
    if (encoding && encoding->find("chunked") != std::string::npos) {
        unchunked = dechunk(std::string(body));
        body = unchunked;
    } else if (const auto length = text::header_value(answer.head(), "Content-Length")) {
        if (std::strtoull(length->c_str(), nullptr, 10) != body.size())
            throw std::runtime_error("a Browse answer shorter than its Content-Length");
    }
    PageCheck page;
    page.bytes = body.size();
    page.total_matches = element_number(body, "TotalMatches");
    page.number_returned = element_number(body, "NumberReturned");
    page.items = occurrences(body, "&lt;item ");
    return page;
}

// The first container titled `title` in a breadth-first walk of containers
// below "0" (containers with many children are not entered), or none.
inline std::optional<DidlObject> find_container(const Url& control, const std::string& title, int max_depth = 4) {
    std::vector<std::string> level = {"0"};
    for (int depth = 0; depth < max_depth && !level.empty(); ++depth) {
        std::vector<std::string> next;
        for (const std::string& id : level) {
            for (const DidlObject& object : browse_children(control, id, 0, 200).objects) {
                if (!object.container) continue;
                if (object.title == title) return object;
                if (object.child_count < 200) next.push_back(object.id);
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

// A multicast search sent from `local_ip` out of that interface; the replies
// that came within `wait`, or once `want` had come, in order of arrival, with the
// milliseconds from the send to each.
struct SearchReply {
    std::string text;
    double ms = 0;
};

inline std::vector<SearchReply> search(const std::string& local_ip, const std::string& st, std::size_t want,
                                       std::chrono::milliseconds wait) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, local_ip.c_str(), &local.sin_addr);
    in_addr interface = local.sin_addr;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface) != 0) {
        ::close(fd);
        throw std::runtime_error("search socket on " + local_ip + " failed");
    }
    const std::string message =
        "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: " + st +
        "\r\n\r\n";
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    ::inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    const auto began = std::chrono::steady_clock::now();
    ::sendto(fd, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&group), sizeof group);
    std::vector<SearchReply> replies;
    const auto deadline = began + wait;
    while (replies.size() < want) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) break;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        replies.push_back(
            {std::string(buffer, static_cast<std::size_t>(n)),
             std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count()});
    }
    ::close(fd);
    return replies;
}

}  // namespace larkspin::bench::upnp
