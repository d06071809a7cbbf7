/*
 * Reads an RSS 2.0, RSS 1.0 or Atom document into a ParsedFeed. parse_feed decodes and guards the
 * text, loads it, bounds its node count and picks the dialect by the root element. Channel fields
 * come first; then items become Candidates with just their enclosure, key and date, the candidates
 * are sorted and cut to kItemsKept, and the survivors alone get their description, chapters,
 * transcripts and numbers. Candidates hold handles into the loaded document, so that document must
 * outlive them. An optional field that cannot be read stays unset and does not fail the feed.
 */
#include "core/podcast/feed/feed_parse.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include <pugixml.hpp>

#include "core/base/strings.hpp"
#include "core/podcast/feed/feed_link.hpp"
#include "core/podcast/feed/feed_text.hpp"
#include "core/text/date_time.hpp"
#include "core/text/markup.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/xml_guard.hpp"
#include "core/text/xml_names.hpp"

namespace larkspin::feed {

namespace {

// Counts items with a usable enclosure, not all item elements. The walk in parse_feed stops here,
// before sorting, so items further down are not considered even if they are newer.
constexpr std::size_t kItemsCollected = 20'000;
constexpr std::size_t kTranscriptsKept = 16;
constexpr std::int64_t kDateFrom = 631'152'000'000;    // 1990-01-01T00:00:00Z
// Exclusive, unlike kDateFrom: published_ms refuses this very instant.
constexpr std::int64_t kDateUntil = 4'102'444'800'000;  // 2100-01-01T00:00:00Z
// In milliseconds. As duration_ms drops fractions of a second, the longest duration that passes is
// 99:59:59, or 359'999'000.
constexpr std::int64_t kDurationLimit = 359'999'999;
constexpr std::int64_t kSmallNumberLimit = 999'999;

using xml_names::attribute_named;
using xml_names::has_name;

std::string_view trimmed(std::string_view text) { return text::trim_white_space(text); }

// The first `chars` characters of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t chars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // This byte starts the character after the last wanted one, so the cut does not split
            // a sequence.
            if (seen == chars) return std::string(text.substr(0, i));
            ++seen;
        }
    }
    return std::string(text);
}

std::optional<std::string> non_empty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// Visits the direct child elements of that name in document order until on_child returns false;
// true means go on to the next one.
template <class OnChild>
void for_each_child_named(const pugi::xml_node& parent, std::string_view local, OnChild&& on_child) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && has_name(child, local))
            if (!on_child(child)) return;
}

pugi::xml_node find_child(const pugi::xml_node& parent, std::string_view local) {
    pugi::xml_node found;
    for_each_child_named(parent, local, [&](const pugi::xml_node& c) {
        found = c;
        return false;
    });
    return found;
}

// The cleaned text of the first child of that name that has any.
std::optional<std::string> element_text(const pugi::xml_node& parent, std::string_view local, std::size_t limit) {
    // A byte budget for the raw text, larger than the limit because cleaning removes markup: 500
    // characters give 4000 bytes. The last piece may overshoot, so collected can reach twice the
    // cap.
    const std::size_t cap = 8 * limit;
    std::optional<std::string> value;
    for_each_child_named(parent, local, [&](const pugi::xml_node& child) {
        std::string collected;
        xml_names::for_each_descendant(child, [&](const pugi::xml_node& n) {
            // Other nodes add nothing themselves; the walk goes on to the text below them.
            if (n.type() != pugi::node_pcdata && n.type() != pugi::node_cdata) return true;
            std::string_view piece = n.value();
            if (piece.size() > cap) piece = piece.substr(0, text::char_boundary_at_or_before(piece, cap));
            collected.append(piece);
            // Keeps neighbouring nodes apart: the texts One and Two of adjacent elements give "One
            // Two", not "OneTwo".
            collected.push_back(' ');
            return collected.size() < cap;
        });
        std::string clean = markup::plain_text_limited(collected, limit);
        if (clean.empty()) return true;
        value = std::move(clean);
        return false;
    });
    return value;
}

// Takes text that sits directly in the element and leaves any markup in it alone, as suits an
// address. The first text node decides: if it is blank, the search moves on to the next element of
// that name.
std::optional<std::string> first_child_text(const pugi::xml_node& parent, std::string_view local) {
    std::optional<std::string> value;
    for_each_child_named(parent, local, [&](const pugi::xml_node& child) {
        for (pugi::xml_node n = child.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_pcdata && n.type() != pugi::node_cdata) continue;
            const std::string_view text = trimmed(n.value());
            if (text.empty()) return true;
            value = std::string(text);
            return false;
        }
        return true;
    });
    return value;
}

// A present but empty attribute gives an empty string, not none, so callers can tell the two
// apart.
std::optional<std::string> attribute_text(const pugi::xml_node& node, std::string_view local) {
    const pugi::xml_attribute a = attribute_named(node, local);
    if (!a) return std::nullopt;
    return std::string(a.value());
}

// A blank type counts as a missing one, so type_acceptable lets it through and transcript_kind
// falls back to the file extension.
std::optional<std::string> type_attribute(const pugi::xml_node& node) {
    const auto type = attribute_text(node, "type");
    if (!type) return std::nullopt;
    return non_empty(first_chars(trimmed(*type), 100));
}

std::optional<std::string> resolved_direct(const pugi::xml_node& parent, std::string_view local,
                                           std::string_view base) {
    const auto text = first_child_text(parent, local);
    return text ? resolve_link(*text, base) : std::nullopt;
}

// Prefers the name child of the first author element, which is the Atom form, and otherwise takes
// the whole text of an author element, as RSS writes it.
std::optional<std::string> author_text(const pugi::xml_node& element) {
    const pugi::xml_node author = find_child(element, "author");
    if (author) {
        if (auto name = element_text(author, "name", 500)) return name;
    }
    return element_text(element, "author", 500);
}

std::optional<std::string> channel_image(const pugi::xml_node& element, std::string_view base) {
    std::optional<std::string> link;
    for_each_child_named(element, "image", [&](const pugi::xml_node& image) {
        if (const auto href = attribute_text(image, "href")) link = resolve_link(*href, base);
        // The url child is tried when href is missing and also when it does not resolve. If both
        // fail, the next image element gets its turn.
        if (!link) link = resolved_direct(image, "url", base);
        return !link;
    });
    return link;
}

bool is_link_rel(const pugi::xml_node& element, std::string_view value) {
    if (!has_name(element, "link") || !attribute_named(element, "href")) return false;
    const pugi::xml_attribute rel = attribute_named(element, "rel");
    // A link without rel counts as alternate, as Atom defines it. The comparison is exact and
    // case-sensitive.
    return std::string_view(rel ? rel.value() : "alternate") == value;
}

bool type_acceptable(const pugi::xml_node& element) {
    const auto type = type_attribute(element);
    return !type || !is_refused_enclosure_type(*type);
}

// A signed decimal of digits only, with an optional sign.
std::optional<std::int64_t> signed_decimal(std::string_view text) {
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The digit check also refuses a second sign, which from_chars would accept as a minus: +-5 is
    // none.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Too many digits for 64 bits end here as none. The magnitude is read as a positive number, so
    // negating it cannot overflow.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> finite_non_negative(std::string_view text) {
    text = trimmed(text);
    // A number may carry its sign: "+90" is 90 (and "-0" zero); from_chars
    // alone takes only the minus.
    if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads inf and nan, hence the finiteness test. Exponents pass: 1.5e3 is 1500.
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

// Gives at least one part, so callers may use back() unchecked: an empty text is one empty part,
// and "1:" is "1" followed by an empty part.
std::vector<std::string_view> split_colons(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) return parts;
        start = colon + 1;
    }
}

// The start is seconds, minutes:seconds or hours:minutes:seconds, and only the last part may have
// a fraction. For 1:02:03.5 the loop reaches 1, then 62, and the last step makes 62 * 60 + 3.5 =
// 3723.5 seconds, or 3723500 ms. Parts are not held below 60, so 90:00 is an hour and a half.
std::optional<podcast::Chapter> inline_chapter(const pugi::xml_node& element) {
    const auto start = attribute_text(element, "start");
    const auto title = attribute_text(element, "title");
    if (!start || !title) return std::nullopt;
    const auto parts = split_colons(trimmed(*start));
    if (parts.size() > 3) return std::nullopt;
    double seconds = 0;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string_view p = trimmed(parts[i]);
        if (!p.empty() && p.front() == '+') p.remove_prefix(1);
        std::uint32_t whole = 0;
        if (p.empty() || p.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), whole);
        if (ec != std::errc{} || end != p.data() + p.size()) return std::nullopt;
        seconds = seconds * 60 + whole;
    }
    const auto last = finite_non_negative(parts.back());
    if (!last) return std::nullopt;
    seconds = seconds * 60 + *last;
    if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
    const double ms = std::round(seconds * 1000);
    // The limit itself is already too late. The test must precede the cast, which needs a value
    // that fits.
    if (ms >= static_cast<double>(podcast::kChapterStartLimitMs)) return std::nullopt;
    return podcast::Chapter{static_cast<std::uint64_t>(ms),
                            markup::plain_text_limited(*title, podcast::kChapterTitleChars)};
}

std::vector<podcast::Chapter> inline_chapters(const pugi::xml_node& element) {
    // Every chapter is read, however many: the earliest 2000 are kept, and a
    // later element may start earlier. The document's node limit bounds the walk.
    std::vector<podcast::Chapter> chapters;
    for_each_child_named(element, "chapter", [&](const pugi::xml_node& c) {
        if (auto chapter = inline_chapter(c)) chapters.push_back(std::move(*chapter));
        return true;
    });
    return podcast::normalise_chapters(std::move(chapters));
}

// None when the link fails the address check or no known kind comes out; a missing language does
// not reject the transcript.
std::optional<TranscriptRef> transcript_ref(const pugi::xml_node& element, std::string_view base) {
    const auto url_text = attribute_text(element, "url");
    if (!url_text) return std::nullopt;
    auto url = resolve_link(*url_text, base);
    if (!url) return std::nullopt;
    const auto type = type_attribute(element);
    const auto kind = transcript_kind(type ? std::optional<std::string_view>(*type) : std::nullopt, *url);
    if (!kind) return std::nullopt;
    std::optional<std::string> language;
    if (const auto lang = attribute_text(element, "language")) language = non_empty(first_chars(trimmed(*lang), 32));
    return TranscriptRef{std::move(*url), *kind, std::move(language)};
}

// An item found with its enclosure, key and date: enough to order the items and
// keep the newest 500 before the rest of each kept one is read.
struct Candidate {
    // Both nodes are handles into the document that parse_feed owns, not copies.
    pugi::xml_node item;
    pugi::xml_node enclosure;
    FeedItem out;
};

// What a kept item carries beyond its enclosure, key and date.
void finish_item(const pugi::xml_node& item, const pugi::xml_node& enclosure, FeedItem& out, std::string_view base) {
    bool inline_taken = false;
    // A chapters element with a url attribute links to a document; one without it holds its
    // chapters inline. An item may have both, so the walk runs over all of them.
    for_each_child_named(item, "chapters", [&](const pugi::xml_node& c) {
        if (const auto url = attribute_text(c, "url")) {
            const auto type = type_attribute(c);
            // The first link that resolves is kept. A missing type is taken as JSON, and a link
            // that fails leaves the field unset for a later element.
            if (!out.chapters_url && (!type || type->find("json") != std::string::npos))
                out.chapters_url = resolve_link(*url, base);
        } else if (!inline_taken) {
            out.inline_chapters = inline_chapters(c);
            // An element that yields no chapters does not count, so a later one can still supply
            // them.
            inline_taken = !out.inline_chapters.empty();
        }
        return true;
    });
    out.title = element_text(item, "title", 500).value_or("");
    if (const auto d = element_text(item, "duration", 32)) out.duration_ms = duration_ms(*d);
    if (const auto s = element_text(item, "season", 12)) out.season = small_number(*s);
    if (const auto e = element_text(item, "episode", 12)) out.episode_number = small_number(*e);
    out.enclosure_type = type_attribute(enclosure);
    if (const auto length = attribute_text(enclosure, "length")) {
        const auto n = signed_decimal(*length);
        // Zero and negative lengths are treated as unknown.
        if (n && *n > 0) out.enclosure_length = n;
    }
    for_each_child_named(item, "transcript", [&](const pugi::xml_node& t) {
        if (auto ref = transcript_ref(t, base)) out.transcripts.push_back(std::move(*ref));
        // Counted after filtering, so unusable transcripts do not use up the places.
        return out.transcripts.size() < kTranscriptsKept;
    });
}

std::optional<Candidate> rss_item(const pugi::xml_node& item, std::string_view base) {
    pugi::xml_node enclosure;
    FeedItem out;
    // The first enclosure with an acceptable type and an address that resolves wins; those before
    // it are passed over.
    for_each_child_named(item, "enclosure", [&](const pugi::xml_node& e) {
        if (!type_acceptable(e)) return true;
        pugi::xml_attribute url = attribute_named(e, "url");
        if (!url) url = attribute_named(e, "resource");
        if (!url) return true;
        auto link = resolve_link(url.value(), base);
        if (!link) return true;
        out.enclosure_url = std::move(*link);
        enclosure = e;
        return false;
    });
    // Without a usable enclosure the whole item is dropped, whatever else it holds.
    if (!enclosure) return std::nullopt;
    // An item without a guid is known by its enclosure address, so a changed address gives it a
    // new key.
    out.key = element_text(item, "guid", 2048).value_or(out.enclosure_url);
    auto date = element_text(item, "pubDate", 100);
    // The fallback depends on text being present, not on its being a valid date: an unreadable
    // pubDate leaves the item undated.
    if (!date) date = element_text(item, "date", 100);
    if (date) out.published_at = published_ms(*date);
    return Candidate{item, enclosure, std::move(out)};
}

// The Atom counterpart of rss_item: the enclosure is a link element with rel enclosure, and id,
// published and updated take the place of guid, pubDate and date.
std::optional<Candidate> atom_entry(const pugi::xml_node& entry, std::string_view base) {
    pugi::xml_node enclosure;
    FeedItem out;
    for (pugi::xml_node e = entry.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element || !is_link_rel(e, "enclosure") || !type_acceptable(e)) continue;
        auto link = resolve_link(attribute_named(e, "href").value(), base);
        if (!link) continue;
        out.enclosure_url = std::move(*link);
        enclosure = e;
        break;
    }
    if (!enclosure) return std::nullopt;
    out.key = element_text(entry, "id", 2048).value_or(out.enclosure_url);
    auto date = element_text(entry, "published", 100);
    if (!date) date = element_text(entry, "updated", 100);
    if (date) out.published_at = published_ms(*date);
    return Candidate{entry, enclosure, std::move(out)};
}

// Falls back when the first choice has no text: from summary to content for Atom, from description
// to summary for RSS.
std::optional<std::string> item_description(const pugi::xml_node& item, bool atom) {
    auto text = element_text(item, atom ? "summary" : "description", 4000);
    if (!text) text = element_text(item, atom ? "content" : "summary", 4000);
    return text;
}

enum class Dialect { Rss2, Atom, Rss1 };

// Serves both RSS dialects. For RSS 1.0 the author comes from creator, and the image lies beside
// the channel, where read_rss1_image finds it.
void read_rss_channel(const pugi::xml_node& channel, ParsedFeed& feed, std::string_view base, Dialect dialect) {
    feed.title = element_text(channel, "title", 500).value_or("");
    feed.description = element_text(channel, "description", 4000);
    if (dialect == Dialect::Rss2 && !feed.description) feed.description = element_text(channel, "summary", 4000);
    feed.author = dialect == Dialect::Rss2 ? author_text(channel) : element_text(channel, "creator", 500);
    feed.language = element_text(channel, "language", 32);
    // Reads direct text, so a link element that carries just attributes is passed over for the
    // next one.
    feed.site_url = resolved_direct(channel, "link", base);
    if (dialect == Dialect::Rss2) {
        feed.image_url = channel_image(channel, base);
        feed.new_feed_url = resolved_direct(channel, "new-feed-url", base);
    }
}

void read_rss1_image(const pugi::xml_node& root, ParsedFeed& feed, std::string_view base) {
    for_each_child_named(root, "image", [&](const pugi::xml_node& image) {
        feed.image_url = resolved_direct(image, "url", base);
        return !feed.image_url;
    });
}

void read_atom_channel(const pugi::xml_node& root, ParsedFeed& feed, std::string_view base) {
    feed.title = element_text(root, "title", 500).value_or("");
    feed.description = element_text(root, "subtitle", 4000);
    feed.author = author_text(root);
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
        // Compared with its prefix, so a plain lang attribute is not taken.
        if (std::string_view(a.name()) == "xml:lang") {
            feed.language = non_empty(first_chars(trimmed(a.value()), 32));
            break;
        }
    }
    for (pugi::xml_node l = root.first_child(); l; l = l.next_sibling()) {
        if (l.type() != pugi::node_element || !is_link_rel(l, "alternate")) continue;
        feed.site_url = resolve_link(attribute_named(l, "href").value(), base);
        // The first alternate link settles the matter, even if it does not resolve.
        break;
    }
    auto picture = first_child_text(root, "logo");
    if (!picture) picture = first_child_text(root, "icon");
    if (picture) feed.image_url = resolve_link(*picture, base);
    // Also reached when a logo or icon was present but did not resolve.
    if (!feed.image_url) feed.image_url = channel_image(root, base);
}

std::size_t node_count(const pugi::xml_document& doc, std::size_t stop_after) {
    std::size_t n = 0;
    // Stops one past the limit: with stop_after 3 the fourth node ends the walk and 4 is returned,
    // enough for the caller's comparison without walking a huge document.
    xml_names::for_each_descendant(doc, [&](const pugi::xml_node&) { return ++n <= stop_after; });
    return n;
}

// Newest first, undated last, document order among equals; then the first of
// each key, then the first 500.
void order_and_trim(std::vector<Candidate>& items) {
    // Two undated items, or two with the same date, compare as equal both ways, which keeps this a
    // valid strict weak ordering.
    std::stable_sort(items.begin(), items.end(), [](const Candidate& a, const Candidate& b) {
        if (a.out.published_at && b.out.published_at) return *a.out.published_at > *b.out.published_at;
        return a.out.published_at.has_value() && !b.out.published_at.has_value();
    });
    std::unordered_set<std::string_view> seen;
    std::vector<Candidate> kept;
    kept.reserve(std::min(items.size(), kItemsKept));
    for (auto& item : items) {
        if (kept.size() == kItemsKept) break;
        if (!seen.insert(item.out.key).second) continue;
        kept.push_back(std::move(item));
    }
    items = std::move(kept);
}

}  // namespace

// A list of refusals, not of accepted types: anything else passes, for instance
// application/octet-stream.
bool is_refused_enclosure_type(std::string_view type) {
    return base::starts_with_lower_ascii(type, "video/") || base::starts_with_lower_ascii(type, "image/") ||
           base::starts_with_lower_ascii(type, "text/") || base::equals_lower_ascii(type, "application/pdf");
}

// Accepts 1 to 999'999, so 0 is treated as no number at all.
std::optional<std::int64_t> small_number(std::string_view text) {
    const auto n = signed_decimal(text);
    if (!n || *n < 1 || *n > kSmallNumberLimit) return std::nullopt;
    return n;
}

// Folds the parts from left to right in whole seconds: 1:02:03 gives (1 * 60 + 2) * 60 + 3 = 3723
// seconds, or 3723000 ms. A fraction is accepted and dropped, so 90.7 gives 90000.
std::optional<std::int64_t> duration_ms(std::string_view text) {
    const auto parts = split_colons(trimmed(text));
    if (parts.size() > 3) return std::nullopt;
    std::int64_t total = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    for (const auto part : parts) {
        const auto value = finite_non_negative(part);
        // Keeps the cast below within 64 bits.
        if (!value || *value >= 9.2e18) return std::nullopt;
        const auto whole = static_cast<std::int64_t>(*value);
        // Tested before multiplying, so that total * 60 + whole cannot pass kMax.
        if (total > (kMax - whole) / 60) return std::nullopt;
        total = total * 60 + whole;
    }
    if (total > kMax / 1000) return std::nullopt;
    const std::int64_t ms = total * 1000;
    // A length under one second has become 0 by now and is given as none.
    if (ms < 1 || ms > kDurationLimit) return std::nullopt;
    return ms;
}

std::optional<std::int64_t> published_ms(std::string_view text) {
    text = trimmed(text);
    std::optional<std::int64_t> ms;
    // A 0 from the RFC 2822 reader is taken as not read, and RFC 3339 is tried next. No acceptable
    // date is lost, as 1970 lies before kDateFrom.
    if (const std::int64_t rfc2822 = text::parse_rfc2822_ms(text); rfc2822 != 0) ms = rfc2822;
    if (!ms) ms = text::parse_rfc3339_ms(text);
    if (!ms || *ms < kDateFrom || *ms >= kDateUntil) return std::nullopt;
    return ms;
}

std::optional<TranscriptKind> transcript_kind(std::optional<std::string_view> type, std::string_view address) {
    if (type) {
        // Parameters are cut off first: "text/vtt; charset=utf-8" is compared as text/vtt.
        const std::string t = base::to_lower_ascii(trimmed(type->substr(0, type->find(';'))));
        if (t == "text/vtt" || t == "text/webvtt") return TranscriptKind::Vtt;
        if (t == "text/srt" || t == "text/x-srt" || t == "application/srt" || t == "application/x-subrip")
            return TranscriptKind::Srt;
        if (t == "text/json" || t == "application/json") return TranscriptKind::TranscriptJson;
        if (t == "text/plain") return TranscriptKind::Text;
        if (t == "text/html" || t == "application/xhtml+xml") return TranscriptKind::Html;
        // A type that is given but unknown ends here; the extension is not consulted.
        return std::nullopt;
    }
    const auto url = text::parse_url(address);
    if (!url) return std::nullopt;
    // The path excludes the query, so /ep1.VTT?x=1 has the extension vtt.
    const std::string path = base::to_lower_ascii(url->path);
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    // A dot in a directory name gives no false match: /v1.2/text yields 2/text, which equals no
    // known extension.
    const std::string_view ext = std::string_view(path).substr(dot + 1);
    if (ext == "vtt") return TranscriptKind::Vtt;
    if (ext == "srt") return TranscriptKind::Srt;
    if (ext == "txt") return TranscriptKind::Text;
    if (ext == "json") return TranscriptKind::TranscriptJson;
    if (ext == "htm" || ext == "html") return TranscriptKind::Html;
    return std::nullopt;
}

std::optional<ParsedFeed> parse_feed(std::span<const std::uint8_t> bytes, std::string_view base) {
    // The guard sees the text before the parser does, so a document it refuses is not loaded.
    const auto text = decode_feed_text(bytes);
    if (!text || !xml_guard::admits(*text)) return std::nullopt;
    pugi::xml_document doc;
    if (xml_names::load(doc, *text)) return std::nullopt;
    if (node_count(doc, kMaxFeedNodes) > kMaxFeedNodes) return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    if (!root) return std::nullopt;

    ParsedFeed feed;
    pugi::xml_node items_parent;
    std::string_view item_name;
    Dialect dialect{};
    if (has_name(root, "feed")) {
        dialect = Dialect::Atom;
        read_atom_channel(root, feed, base);
        items_parent = root;
        item_name = "entry";
    } else if (has_name(root, "rss")) {
        dialect = Dialect::Rss2;
        const pugi::xml_node channel = find_child(root, "channel");
        if (!channel) return std::nullopt;
        read_rss_channel(channel, feed, base, dialect);
        items_parent = channel;
        item_name = "item";
    } else if (has_name(root, "RDF")) {
        dialect = Dialect::Rss1;
        // RSS 1.0 keeps its items beside the channel, so a missing channel costs just the
        // channel's fields. In RSS 2.0 the items are inside it, and its absence fails the feed.
        if (const pugi::xml_node channel = find_child(root, "channel")) read_rss_channel(channel, feed, base, dialect);
        read_rss1_image(root, feed, base);
        items_parent = root;
        item_name = "item";
    } else {
        return std::nullopt;
    }

    const bool atom = dialect == Dialect::Atom;
    std::vector<Candidate> candidates;
    for_each_child_named(items_parent, item_name, [&](const pugi::xml_node& element) {
        auto item = atom ? atom_entry(element, base) : rss_item(element, base);
        if (item) candidates.push_back(std::move(*item));
        return candidates.size() < kItemsCollected;
    });
    // Must come before the loop below, which does the costly reading for the kept items alone.
    order_and_trim(candidates);
    feed.items.reserve(candidates.size());
    for (auto& c : candidates) {
        c.out.description = item_description(c.item, atom);
        finish_item(c.item, c.enclosure, c.out, base);
        feed.items.push_back(std::move(c.out));
    }
    return feed;
}

}  // namespace larkspin::feed
