#include "core/netlib/webdav_multistatus.hpp"

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "core/base/decimal.hpp"
#include "core/base/strings.hpp"
#include "core/text/date_time.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/xml_guard.hpp"
#include "core/text/xml_names.hpp"

namespace larkspin::netlib::webdav {
namespace {

// The text and CDATA directly inside an element.
std::string own_text(const pugi::xml_node& node) {
    std::string text;
    for (const auto& child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
    return text;
}

std::string_view local_name(const pugi::xml_node& node) { return xml_names::local_name(node.name()); }

bool status_accepts(std::string_view status_line) {
    // "HTTP/1.1 200 OK": the second word.
    std::string_view rest = base::trim(status_line);
    const auto space = rest.find_first_of(" \t\r\n");
    if (space == std::string_view::npos) return false;
    rest = base::trim(rest.substr(space));
    const auto end = rest.find_first_of(" \t\r\n");
    return rest.substr(0, end) == "200";
}

struct PropSet {
    std::uint64_t size = 0;
    std::int64_t modified_ms = 0;
    bool collection = false;
    bool accepted = true;
};

PropSet read_propstat(const pugi::xml_node& propstat) {
    PropSet set;
    xml_names::for_each_element(propstat, [&](const pugi::xml_node& node) {
        const std::string_view name = local_name(node);
        if (name == "status") {
            set.accepted = status_accepts(own_text(node));
        } else if (name == "resourcetype") {
            xml_names::for_each_element(node, [&](const pugi::xml_node& inner) {
                if (xml_names::has_name(inner, "collection")) set.collection = true;
                return !set.collection;
            });
        } else if (name == "getcontentlength") {
            set.size = base::parse_unsigned_decimal<std::uint64_t>(text::trim_white_space(own_text(node))).value_or(0);
        } else if (name == "getlastmodified") {
            set.modified_ms = text::parse_rfc2822_ms(text::trim_white_space(own_text(node)));
        }
        return true;
    });
    return set;
}

tl::expected<std::optional<RawEntry>, std::string> read_response(const pugi::xml_node& response) {
    RawEntry entry;
    bool has_href = false;
    bool accepted = false;
    for (auto node = response.first_child(); node; node = node.next_sibling()) {
        const std::string_view name = local_name(node);
        if (node.type() != pugi::node_element) continue;
        if (name == "href" && !has_href) {
            entry.href = std::string(text::trim_white_space(own_text(node)));
            has_href = true;
        } else if (name == "propstat") {
            const PropSet set = read_propstat(node);
            if (set.accepted) {
                entry.size = std::max(entry.size, set.size);
                entry.modified_ms = std::max(entry.modified_ms, set.modified_ms);
                entry.collection = entry.collection || set.collection;
                accepted = true;
            }
        }
    }
    if (!accepted) return tl::unexpected(std::string(kEntryWithoutDataText));
    if (entry.href.empty()) return std::optional<RawEntry>{};
    return std::optional<RawEntry>{std::move(entry)};
}

// Whether the body closes a "multistatus" element anywhere (any prefix).
bool closes_multistatus(std::string_view body) {
    for (std::size_t at = body.find("</"); at != std::string_view::npos; at = body.find("</", at + 2)) {
        const auto end = body.find('>', at);
        if (end == std::string_view::npos) return false;
        std::string_view name = base::trim(body.substr(at + 2, end - at - 2));
        if (const auto colon = name.find(':'); colon != std::string_view::npos) name = name.substr(colon + 1);
        if (name == "multistatus") return true;
    }
    return false;
}

bool is_reference_name(std::string_view name) {
    if (name.empty()) return false;
    const auto name_char = [](unsigned char c, bool first) {
        if (c >= 0x80 || c == '_' || c == ':' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
        return !first && (c == '-' || c == '.' || (c >= '0' && c <= '9'));
    };
    for (std::size_t i = 0; i < name.size(); ++i)
        if (!name_char(static_cast<unsigned char>(name[i]), i == 0)) return false;
    return true;
}

// The body without its references to entities other than the five the XML
// reader decodes (lt, gt, amp, quot, apos): those are left out of the text, where
// the reader would keep them as written. Character references, CDATA sections
// and comments pass unchanged.
std::string without_unknown_references(std::string_view body) {
    constexpr std::string_view kCdataOpen = "<![CDATA[";
    constexpr std::string_view kCommentOpen = "<!--";
    std::string out;
    out.reserve(body.size());
    std::size_t at = 0;
    while (at < body.size()) {
        const std::string_view rest = body.substr(at);
        const auto copy_through = [&](std::string_view open, std::string_view close) {
            const auto end = body.find(close, at + open.size());
            const std::size_t stop = end == std::string_view::npos ? body.size() : end + close.size();
            out.append(body.substr(at, stop - at));
            at = stop;
        };
        if (rest.starts_with(kCdataOpen)) {
            copy_through(kCdataOpen, "]]>");
            continue;
        }
        if (rest.starts_with(kCommentOpen)) {
            copy_through(kCommentOpen, "-->");
            continue;
        }
        if (rest.front() == '&') {
            const auto semicolon = rest.find(';');
            if (semicolon != std::string_view::npos) {
                const std::string_view name = rest.substr(1, semicolon - 1);
                const bool known = name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos";
                if (!known && is_reference_name(name)) {
                    at += semicolon + 1;
                    continue;
                }
            }
        }
        out.push_back(rest.front());
        ++at;
    }
    return out;
}

}  // namespace

tl::expected<std::vector<RawEntry>, std::string> parse_multistatus(std::string_view body) {
    if (!closes_multistatus(body)) return tl::unexpected(std::string(kCutShortText));
    if (!xml_guard::admits(body)) return tl::unexpected(std::string("invalid XML: the document was refused"));
    pugi::xml_document doc;
    if (auto failed = xml_names::load(doc, without_unknown_references(body))) return tl::unexpected("invalid XML: " + *failed);
    std::vector<RawEntry> entries;
    std::optional<std::string> failure;
    xml_names::for_each_element(doc, [&](const pugi::xml_node& node) {
        if (local_name(node) != "response") return true;
        auto entry = read_response(node);
        if (!entry) failure = entry.error();
        else if (*entry) entries.push_back(std::move(**entry));
        return !failure;
    });
    if (failure) return tl::unexpected(*failure);
    return entries;
}

}  // namespace larkspin::netlib::webdav
