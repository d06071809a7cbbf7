#include <map>
#include <pugixml.hpp>

#include "core/lyrics/ttml.hpp"
#include "core/lyrics/ttml_words.hpp"
#include "core/text/xml_names.hpp"
#include "core/text/trimmed_lines.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/xml_guard.hpp"

namespace larkspin::lyrics::ttml {

namespace {

// Spans nested deeper than this inside one p are not read: the guard bounds the
// size of a document, not its depth.
constexpr int kMaxSpanDepth = 64;

using xml_names::attribute_named;
using xml_names::has_name;

std::optional<std::string> element_text(const pugi::xml_node& node) {
    std::string all;
    xml_names::for_each_text(node, [&](std::string_view t) { all += t; all += ' '; });
    std::string text = normalize_spaces(all);
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> attribute_text(const pugi::xml_node& node, std::string_view name) {
    const pugi::xml_attribute a = attribute_named(node, name);
    if (!a) return std::nullopt;
    return std::string(a.value());
}

// The value of the nearest attribute of that local name on the node or its ancestors.
std::optional<std::string> inherited(pugi::xml_node node, std::initializer_list<std::string_view> names) {
    for (; node && node.type() == pugi::node_element; node = node.parent())
        for (const auto name : names)
            if (auto v = attribute_text(node, name)) return v;
    return std::nullopt;
}

struct HeadData {
    std::optional<std::string> title;
    std::vector<Agent> agents;
    std::vector<std::string> songwriters;
    std::map<std::string, std::vector<Translation>, std::less<>> translations;  // by line key
    std::map<std::string, std::string, std::less<>> romanizations;              // by line key
};

Agent agent_from(const pugi::xml_node& node, std::string id) {
    Agent agent{std::move(id), AgentKind::Person, std::nullopt};
    if (const auto type = attribute_text(node, "type"); type && *type != "person")
        agent.kind = *type == "group" ? AgentKind::Group : AgentKind::Other;
    xml_names::for_each_element(node, [&](const pugi::xml_node& e) {
        if (!has_name(e, "name")) return true;
        agent.name = element_text(e);
        return false;
    });
    return agent;
}

// The text elements with a "for" key below a translation or transliteration.
template <class OnText>
void for_each_keyed_text(const pugi::xml_node& parent, OnText&& on_text) {
    xml_names::for_each_element(parent, [&](const pugi::xml_node& e) {
        if (!has_name(e, "text")) return true;
        const auto key = attribute_text(e, "for");
        const auto text = element_text(e);
        if (key && text) on_text(*key, *text);
        return true;
    });
}

HeadData read_head(const pugi::xml_node& head) {
    HeadData data;
    xml_names::for_each_element(head, [&](const pugi::xml_node& e) {
        if (has_name(e, "title")) {
            if (!data.title) data.title = element_text(e);
        } else if (has_name(e, "agent")) {
            if (auto id = attribute_text(e, "id")) data.agents.push_back(agent_from(e, std::move(*id)));
        } else if (has_name(e, "songwriter")) {
            if (auto name = element_text(e)) data.songwriters.push_back(std::move(*name));
        } else if (has_name(e, "translation")) {
            const auto lang = attribute_text(e, "lang");
            for_each_keyed_text(e, [&](const std::string& key, const std::string& text) {
                data.translations[key].push_back(Translation{lang, text});
            });
        } else if (has_name(e, "transliteration")) {
            for_each_keyed_text(e, [&](const std::string& key, const std::string& text) {
                data.romanizations.try_emplace(key, text);
            });
        }
        return true;
    });
    return data;
}

struct ParagraphContent {
    std::vector<Word> words;
    std::vector<Word> background;
    std::vector<Translation> translations;
    std::optional<std::string> romanization;
};

void unjoin_last(std::vector<Word>& words) {
    if (!words.empty()) words.back().joined = false;
}

bool has_span_below(const pugi::xml_node& node) {
    bool found = false;
    xml_names::for_each_element(node, [&](const pugi::xml_node& e) {
        found = has_name(e, "span");
        return !found;
    });
    return found;
}

class ParagraphWalk {
public:
    explicit ParagraphWalk(ParagraphContent& out) : out_(out) {}

    void walk_children(const pugi::xml_node& node, bool in_background, int depth) {
        if (depth > kMaxSpanDepth) return;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            auto& target = in_background ? out_.background : out_.words;
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                ttml_split_words(child.value(), target);
            } else if (child.type() != pugi::node_element || has_name(child, "p")) {
                continue;
            } else if (has_name(child, "br")) {
                unjoin_last(target);
            } else if (has_name(child, "span")) {
                walk_span(child, in_background, depth);
            } else {
                walk_children(child, in_background, depth + 1);
            }
        }
    }

private:
    void walk_span(const pugi::xml_node& span, bool in_background, int depth) {
        const auto role = attribute_text(span, "role");
        if (role == "x-bg" && !in_background) {
            unjoin_last(out_.words);
            walk_children(span, true, depth + 1);
            unjoin_last(out_.background);
            return;
        }
        if (role == "x-translation") {
            if (auto text = element_text(span)) out_.translations.push_back(Translation{attribute_text(span, "lang"), *text});
            return;
        }
        if (role == "x-roman" || role == "x-romanization") {
            if (auto text = element_text(span)) out_.romanization = std::move(text);
            return;
        }
        if (has_span_below(span)) {
            walk_children(span, in_background, depth + 1);
            return;
        }
        auto& target = in_background ? out_.background : out_.words;
        const pugi::xml_node only = span.first_child();
        const bool single_text = only && !only.next_sibling() &&
                                 (only.type() == pugi::node_pcdata || only.type() == pugi::node_cdata);
        const std::string raw = single_text ? std::string(only.value()) : element_text(span).value_or("");
        const std::string_view trimmed = text::trim_white_space(raw);
        if (trimmed.empty()) {
            ttml_split_words(raw, target);
            return;
        }
        if (text::white_space_length_at(raw, 0)) unjoin_last(target);
        target.push_back(Word{std::string(trimmed), parse_time(attribute_text(span, "begin").value_or("")),
                              parse_time(attribute_text(span, "end").value_or("")),
                              text::white_space_length_before(raw, raw.size()) == 0});
    }

    ParagraphContent& out_;
};

void take_into_previous(Line& previous, std::vector<Word> background) {
    const auto last_end = background.back().end_ms;
    if (previous.end_ms && last_end) previous.end_ms = std::max(*previous.end_ms, *last_end);
    previous.background.insert(previous.background.end(), std::make_move_iterator(background.begin()),
                               std::make_move_iterator(background.end()));
}

void read_paragraph(const pugi::xml_node& p, HeadData& head, std::vector<Line>& lines) {
    ParagraphContent content;
    ParagraphWalk(content).walk_children(p, false, 0);
    unjoin_last(content.words);
    unjoin_last(content.background);
    if (content.words.empty() && content.background.empty()) return;
    if (content.words.empty() && !lines.empty()) {
        take_into_previous(lines.back(), std::move(content.background));
        return;
    }
    Line line;
    line.begin_ms = parse_time(attribute_text(p, "begin").value_or(""));
    line.end_ms = parse_time(attribute_text(p, "end").value_or(""));
    line.agent = inherited(p, {"agent"});
    line.part = inherited(p, {"songPart", "song-part"});
    line.words = std::move(content.words);
    line.background = std::move(content.background);
    if (const auto key = attribute_text(p, "key")) {
        if (auto found = head.translations.find(*key); found != head.translations.end()) {
            line.translations = std::move(found->second);
            head.translations.erase(found);
        }
        if (auto found = head.romanizations.find(*key); found != head.romanizations.end()) {
            line.romanization = std::move(found->second);
            head.romanizations.erase(found);
        }
    }
    line.translations.insert(line.translations.end(), content.translations.begin(), content.translations.end());
    if (!line.romanization) line.romanization = std::move(content.romanization);
    lines.push_back(std::move(line));
}

pugi::xml_node first_named(const pugi::xml_node& root, std::string_view name) {
    pugi::xml_node found;
    xml_names::for_each_element(root, [&](const pugi::xml_node& e) {
        if (has_name(e, name)) found = e;
        return !found;
    });
    return found;
}

}  // namespace

tl::expected<Document, TimedTextError> parse(std::string_view input) {
    const std::string_view text = text::skip_byte_order_marks(input);
    if (!xml_guard::admits(text)) return tl::unexpected(TimedTextError{TimedTextError::NotWellFormed{"past what is read"}});
    pugi::xml_document xml;
    if (auto failure = xml_names::load(xml, text)) return tl::unexpected(TimedTextError{TimedTextError::NotWellFormed{*failure}});
    const pugi::xml_node root = xml.document_element();
    if (!has_name(root, "tt")) return tl::unexpected(TimedTextError{TimedTextError::WrongRoot{root.name()}});

    Document doc;
    doc.metadata.language = attribute_text(root, "lang");
    HeadData head;
    if (const pugi::xml_node head_node = first_named(root, "head")) head = read_head(head_node);
    if (const pugi::xml_node body = first_named(root, "body")) {
        xml_names::for_each_element(body, [&](const pugi::xml_node& e) {
            if (has_name(e, "p")) read_paragraph(e, head, doc.lines);
            return true;
        });
    }
    doc.metadata.title = std::move(head.title);
    doc.metadata.songwriters = std::move(head.songwriters);
    doc.agents = std::move(head.agents);
    return doc;
}

}  // namespace larkspin::lyrics::ttml
