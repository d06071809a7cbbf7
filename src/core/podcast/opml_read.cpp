/*
 * Turns the bytes of a subscription list into feed entries. The bytes pass through the same
 * decoder as feeds, then the XML guard, and only then reach the XML parser; the node count and
 * root name are checked before outlines are collected. A valid document without feed outlines
 * gives an empty list, not none.
 */
#include "core/podcast/opml_read.hpp"

#include <string_view>
#include <unordered_set>

#include <pugixml.hpp>

#include "core/podcast/feed/feed_link.hpp"
#include "core/podcast/feed/feed_parse.hpp"
#include "core/podcast/feed/feed_text.hpp"
#include "core/text/markup.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/xml_guard.hpp"
#include "core/text/xml_names.hpp"

namespace larkspin::opml {

namespace {

constexpr std::size_t kTitleSourceBytes = 4000;
constexpr std::size_t kTitleChars = 500;

// Only these two spellings name a feed address.
pugi::xml_attribute feed_address_attribute(const pugi::xml_node& outline) {
    pugi::xml_attribute a = outline.attribute("xmlUrl");
    return a ? a : outline.attribute("xmlurl");
}

std::optional<std::string> outline_title(const pugi::xml_node& outline) {
    pugi::xml_attribute a = outline.attribute("title");
    if (!a) a = outline.attribute("text");
    if (!a) return std::nullopt;
    std::string_view raw = a.value();
    // Cutting first bounds the work of the markup step, and cutting at a character boundary keeps
    // a multi-byte character whole.
    if (raw.size() > kTitleSourceBytes) raw = raw.substr(0, text::char_boundary_at_or_before(raw, kTitleSourceBytes));
    std::string title = markup::collapse_whitespace(markup::plain_text(raw), kTitleChars);
    if (title.empty()) return std::nullopt;
    return title;
}

std::size_t opml_node_count(const pugi::xml_document& doc, std::size_t stop_after) {
    std::size_t n = 0;
    // Counting ends one past the limit, which is enough to tell that it was exceeded: with
    // stop_after 3, a document of five nodes gives 4.
    xml_names::for_each_descendant(doc, [&](const pugi::xml_node&) { return ++n <= stop_after; });
    return n;
}

}  // namespace

std::optional<std::vector<OpmlEntry>> parse(std::span<const std::uint8_t> bytes) {
    const auto decoded = feed::decode_feed_text(bytes);
    if (!decoded || !xml_guard::admits(*decoded)) return std::nullopt;
    pugi::xml_document doc;
    // A set result from load means failure.
    if (xml_names::load(doc, *decoded)) return std::nullopt;
    if (opml_node_count(doc, feed::kMaxFeedNodes) > feed::kMaxFeedNodes) return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    if (!root || xml_names::local_name(root.name()) != "opml") return std::nullopt;

    std::vector<OpmlEntry> entries;
    std::unordered_set<std::string> seen;
    xml_names::for_each_element(root, [&](const pugi::xml_node& element) {
        if (!xml_names::has_name(element, "outline")) return true;
        const pugi::xml_attribute address = feed_address_attribute(element);
        if (!address) return true;
        auto url = podcast_link::parse(address.value());
        // A repeated address is dropped even when the first one had no title. The set takes its
        // own copy, so the string can be moved into the entry afterwards.
        if (!url || !seen.insert(*url).second) return true;
        entries.push_back(OpmlEntry{std::move(*url), outline_title(element)});
        return entries.size() < kMaxOpmlEntries;
    });
    return entries;
}

}  // namespace larkspin::opml
