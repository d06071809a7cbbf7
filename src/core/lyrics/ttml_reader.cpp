/*
 * Reads an XML lyrics document into a Document: first the head into a HeadData, then the body's
 * paragraphs into lines. That order matters, because a paragraph takes its translations and
 * romanization out of the head's maps by key. For each paragraph a ParagraphWalk sorts the content
 * into main words, backing words, translations and a romanization, and read_paragraph adds times,
 * agent and part from the attributes or, for the last two, from ancestors. The walk also reports
 * whether it covered everything below the paragraph; if not, the document walk enters it again to
 * find nested paragraphs.
 */
#include <map>
#include <span>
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
    // One text node, the usual case, needs no joining first.
    if (const pugi::xml_node only = xml_names::only_text_child(node)) {
        std::string text = normalize_spaces(only.value());
        if (text.empty()) return std::nullopt;
        return text;
    }
    std::string all;
    // A space goes after each text so that neighbours do not run together: "la" and "da" from two
    // elements read as "la da".
    xml_names::for_each_text(node, [&](std::string_view t) { all += t; all += ' '; });
    std::string text = normalize_spaces(all);
    if (text.empty()) return std::nullopt;
    return text;
}

// The view points into the parsed XML and must not outlive it; text_of makes a copy for what is
// kept. An attribute that is present but empty gives an empty string, not none.
std::optional<std::string_view> value_of(const pugi::xml_attribute& a) {
    if (!a) return std::nullopt;
    return std::string_view(a.value());
}

std::optional<std::string> text_of(const pugi::xml_attribute& a) {
    if (!a) return std::nullopt;
    return std::string(a.value());
}

// A missing attribute is passed on as an empty string, which parse_time reads as no time.
std::optional<std::uint64_t> time_of(const pugi::xml_attribute& a) { return parse_time(a ? a.value() : ""); }

std::optional<std::string> attribute_text(const pugi::xml_node& node, std::string_view name) {
    return text_of(attribute_named(node, name));
}

using Names = std::span<const std::string_view>;
constexpr std::string_view kAgentNames[] = {"agent"};
constexpr std::string_view kSongPartNames[] = {"songPart", "song-part"};

// The value of the first of `names` the node carries itself.
std::optional<std::string> own_attribute_text(const pugi::xml_node& node, Names names) {
    for (const auto name : names)
        if (auto v = attribute_text(node, name)) return v;
    return std::nullopt;
}

// The value of the nearest attribute of one of those local names on the node or its ancestors.
std::optional<std::string> inherited(pugi::xml_node node, Names names) {
    // The nearest element wins, whichever of the names it uses; the order of names decides only
    // between two attributes on the same element. The type test ends the climb at the document
    // node above the root.
    for (; node && node.type() == pugi::node_element; node = node.parent())
        if (auto v = own_attribute_text(node, names)) return v;
    return std::nullopt;
}

// What paragraphs inherit from their parent and its ancestors, kept while
// paragraphs share a parent: a document holds many paragraphs per div.
struct AncestorValues {
    pugi::xml_node parent;
    std::optional<std::string> agent;
    std::optional<std::string> part;
};

// The search starts at the parent, since read_paragraph reads the paragraph's own attributes
// itself. Forty paragraphs in a row under one div climb the tree once. The result refers to the
// cache and changes with the next call for another parent.
const AncestorValues& ancestor_values(const pugi::xml_node& p, AncestorValues& cache) {
    const pugi::xml_node parent = p.parent();
    if (parent != cache.parent) cache = {parent, inherited(parent, kAgentNames), inherited(parent, kSongPartNames)};
    return cache;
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
    // No type at all counts as a person; a type other than "person" and "group" becomes Other.
    if (const auto type = attribute_text(node, "type"); type && *type != "person")
        agent.kind = *type == "group" ? AgentKind::Group : AgentKind::Other;
    xml_names::for_each_element(node, [&](const pugi::xml_node& e) {
        if (!has_name(e, "name")) return true;
        agent.name = element_text(e);
        // Stops at the first name element, even if its text is empty and leaves the agent unnamed.
        return false;
    });
    return agent;
}

// The text elements with a "for" key below a translation or transliteration;
// `on_text` may keep the text it is handed.
template <class OnText>
void for_each_keyed_text(const pugi::xml_node& parent, OnText&& on_text) {
    xml_names::for_each_element(parent, [&](const pugi::xml_node& e) {
        if (!has_name(e, "text")) return true;
        const auto key = value_of(attribute_named(e, "for"));
        auto text = element_text(e);
        if (key && text) on_text(*key, std::move(*text));
        return true;
    });
}

HeadData read_head(const pugi::xml_node& head) {
    HeadData data;
    bool title_seen = false;  // an empty first title leaves the title absent; later ones are not read
    xml_names::for_each_element(head, [&](const pugi::xml_node& e) {
        if (has_name(e, "title")) {
            if (!title_seen) data.title = element_text(e);
            title_seen = true;
        } else if (has_name(e, "agent")) {
            if (auto id = attribute_text(e, "id")) data.agents.push_back(agent_from(e, std::move(*id)));
        } else if (has_name(e, "songwriter")) {
            if (auto name = element_text(e)) data.songwriters.push_back(std::move(*name));
        } else if (has_name(e, "translation")) {
            const auto lang = attribute_text(e, "lang");
            for_each_keyed_text(e, [&](std::string_view key, std::string&& text) {
                auto found = data.translations.find(key);
                // Translations with the same key add up, one for each language for instance, each
                // with the language of the element around it. The lookup takes the view as it is,
                // and a string is made just for a new key.
                if (found == data.translations.end()) found = data.translations.emplace(std::string(key), std::vector<Translation>{}).first;
                found->second.push_back(Translation{lang, std::move(text)});
            });
        } else if (has_name(e, "transliteration")) {
            for_each_keyed_text(e, [&](std::string_view key, std::string&& text) {
                // Unlike translations, a line has one romanization, so the first text for a key
                // wins.
                if (!data.romanizations.contains(key)) data.romanizations.emplace(std::string(key), std::move(text));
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

// A joined word runs into the next one without a space. Clearing the flag puts a word break after
// the last word collected so far; an empty list is left as it is.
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

// Sorts the content of one paragraph into the ParagraphContent it is given, which must outlive it.
// It calls itself through walk_span and walk_children, and notes in covered_all_ whenever it
// leaves elements unread.
class ParagraphWalk {
public:
    explicit ParagraphWalk(ParagraphContent& out) : out_(out) {}

    // Whether the walk met every element below the paragraph and no paragraph
    // among them, so that the document walk may pass over its children.
    bool covered_all() const { return covered_all_; }

    void walk_children(const pugi::xml_node& node, bool in_background, int depth) {
        if (depth > kMaxSpanDepth) {
            // What lies deeper adds no words to this line, but the cleared flag makes the document
            // walk go in, so that paragraphs down there are still found.
            covered_all_ = false;
            return;
        }
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            auto& target = in_background ? out_.background : out_.words;
            const pugi::xml_node_type type = child.type();
            if (type == pugi::node_pcdata || type == pugi::node_cdata) {
                ttml_split_words(child.value(), target);
                continue;
            }
            if (type != pugi::node_element) continue;
            const std::string_view name = xml_names::local_name_of(child.name());
            if (name == "p") {
                // A paragraph inside this one becomes a line of its own: it is skipped here and
                // left to the document walk.
                covered_all_ = false;
                continue;
            }
            if (name == "br") {
                unjoin_last(target);
            } else if (name == "span") {
                walk_span(child, in_background, depth);
            } else {
                // Other elements are looked through: their texts and spans count as if they stood
                // in the paragraph itself, one level deeper.
                walk_children(child, in_background, depth + 1);
            }
        }
    }

private:
    void walk_span(const pugi::xml_node& span, bool in_background, int depth) {
        const auto [role_attribute, lang, begin, end] = xml_names::attributes_named<4>(span, {"role", "lang", "begin", "end"});
        const auto role = value_of(role_attribute);
        // Backing vocals go to their own list. The breaks before and after keep the main words on
        // either side from being joined across them, and keep this group apart from a later one.
        // Inside a backing span the same role has no further effect, and the span is read like an
        // ordinary one.
        if (role == "x-bg" && !in_background) {
            unjoin_last(out_.words);
            walk_children(span, true, depth + 1);
            unjoin_last(out_.background);
            return;
        }
        if (role == "x-translation" || role == "x-roman" || role == "x-romanization") {
            // A span with a single text child has no elements that could be missed, so the flag
            // can stay.
            if (!xml_names::only_text_child(span)) covered_all_ = false;  // its elements are not walked
        }
        if (role == "x-translation") {
            if (auto text = element_text(span)) out_.translations.push_back(Translation{text_of(lang), *text});
            return;
        }
        if (role == "x-roman" || role == "x-romanization") {
            // A later romanization replaces an earlier one, but an empty one changes nothing.
            if (auto text = element_text(span)) out_.romanization = std::move(text);
            return;
        }
        // A span holding one text, the word-timed case, has no span below.
        const pugi::xml_node only = xml_names::only_text_child(span);
        const bool single_text = static_cast<bool>(only);
        // A span around other spans is just a wrapper: the inner spans supply the words and their
        // times, and its own begin and end are not used.
        if (!single_text && has_span_below(span)) {
            walk_children(span, in_background, depth + 1);
            return;
        }
        if (!single_text) covered_all_ = false;  // its texts are joined, its elements not walked
        auto& target = in_background ? out_.background : out_.words;
        std::string joined_texts;  // only for a span of several texts
        if (!single_text) joined_texts = element_text(span).value_or("");
        const std::string_view raw = single_text ? std::string_view(only.value()) : std::string_view(joined_texts);
        const std::string_view trimmed = text::trim_white_space(raw);
        // A span without visible text makes no word. Its raw text is handled like loose text
        // between spans, and its times are dropped.
        if (trimmed.empty()) {
            ttml_split_words(raw, target);
            return;
        }
        // White space at the edges of a span decides where words part. The spans "Hel" and "lo "
        // give "Hel", joined to what follows, and "lo", not joined; a span " lo" would part the
        // two from its own side.
        if (text::white_space_length_at(raw, 0)) unjoin_last(target);
        Word& word = target.emplace_back();
        word.text.assign(trimmed);
        word.begin_ms = time_of(begin);
        word.end_ms = time_of(end);
        word.joined = text::white_space_length_before(raw, raw.size()) == 0;
    }

    ParagraphContent& out_;
    bool covered_all_ = true;
};

// Appends backing words to the line before. The list must not be empty, because its last word is
// read first; read_paragraph has checked that.
void take_into_previous(Line& previous, std::vector<Word> background) {
    const auto last_end = background.back().end_ms;
    // The end moves only when both ends are known, and never back: a line ending at 12000 ms with
    // backing up to 12500 then ends at 12500. A line without an end stays without one.
    if (previous.end_ms && last_end) previous.end_ms = std::max(*previous.end_ms, *last_end);
    previous.background.insert(previous.background.end(), std::make_move_iterator(background.begin()),
                               std::make_move_iterator(background.end()));
}

// Reads one paragraph into `lines`; whether its walk covered every element below it.
bool read_paragraph(const pugi::xml_node& p, HeadData& head, AncestorValues& ancestors, std::vector<Line>& lines) {
    ParagraphContent content;
    // A word-timed paragraph holds one span a word: its children count its words.
    std::size_t children = 0;
    for (pugi::xml_node child = p.first_child(); child; child = child.next_sibling()) ++children;
    content.words.reserve(children);
    ParagraphWalk walk(content);
    walk.walk_children(p, false, 0);
    // The last word has no neighbour in its line to run into, so a missing space at the end of the
    // paragraph must not leave it joined.
    unjoin_last(content.words);
    unjoin_last(content.background);
    if (content.words.empty() && content.background.empty()) return walk.covered_all();
    // A paragraph of backing vocals alone belongs to the line before it. If it comes first there
    // is no such line, and it becomes a line with no main words.
    if (content.words.empty() && !lines.empty()) {
        take_into_previous(lines.back(), std::move(content.background));
        return walk.covered_all();
    }
    Line line;
    const auto [begin, end, agent, song_part, song_part_dashed, key] =
        xml_names::attributes_named<6>(p, {"begin", "end", "agent", "songPart", "song-part", "key"});
    line.begin_ms = time_of(begin);
    line.end_ms = time_of(end);
    line.agent = text_of(agent);
    // Same preference as in kSongPartNames: "songPart" before "song-part".
    line.part = song_part ? text_of(song_part) : text_of(song_part_dashed);
    // The ancestors are consulted only for what the paragraph lacks, so its own values take
    // precedence.
    if (!line.agent || !line.part) {
        const AncestorValues& inherited_values = ancestor_values(p, ancestors);
        if (!line.agent) line.agent = inherited_values.agent;
        if (!line.part) line.part = inherited_values.part;
    }
    line.words = std::move(content.words);
    line.background = std::move(content.background);
    if (key) {
        if (auto found = head.translations.find(std::string_view(key.value())); found != head.translations.end()) {
            // The texts are moved out and the entry erased, so each key serves one line: a second
            // paragraph with the same key gets nothing from the head.
            line.translations = std::move(found->second);
            head.translations.erase(found);
        }
        if (auto found = head.romanizations.find(std::string_view(key.value())); found != head.romanizations.end()) {
            line.romanization = std::move(found->second);
            head.romanizations.erase(found);
        }
    }
    // Translations from the head come first and those written inside the paragraph follow. For the
    // romanization the head's text wins, and the inline one fills in only when there is none.
    line.translations.insert(line.translations.end(), content.translations.begin(), content.translations.end());
    if (!line.romanization) line.romanization = std::move(content.romanization);
    lines.push_back(std::move(line));
    return walk.covered_all();
}

// Gives a null node, which tests false, when nothing has that name.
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
    // The guard works on the raw text and has to come before the load, so that a document it
    // refuses is never built into a tree.
    if (!xml_guard::admits(text)) return tl::unexpected(TimedTextError{TimedTextError::NotWellFormed{"past what is read"}});
    // The tree lives until this function returns, so whatever goes into the Document is copied
    // into strings of its own.
    pugi::xml_document xml;
    if (auto failure = xml_names::load(xml, text)) return tl::unexpected(TimedTextError{TimedTextError::NotWellFormed{*failure}});
    const pugi::xml_node root = xml.document_element();
    if (!has_name(root, "tt")) return tl::unexpected(TimedTextError{TimedTextError::WrongRoot{root.name()}});

    Document doc;
    doc.metadata.language = attribute_text(root, "lang");
    HeadData head;
    if (const pugi::xml_node head_node = first_named(root, "head")) head = read_head(head_node);
    // A document without a body is not an error: it gives a Document with no lines, and title,
    // agents and songwriters are still filled in.
    if (const pugi::xml_node body = first_named(root, "body")) {
        AncestorValues ancestors;
        // A paragraph's children are walked again only when they may hold a
        // paragraph the paragraph's own walk did not read.
        xml_names::walk_descendants(body, [&](const pugi::xml_node& e) {
            if (!has_name(e, "p")) return xml_names::Walk::Into;
            // By the time the walk goes into a paragraph, that paragraph's own line has been
            // added, so lines from nested paragraphs come after it.
            return read_paragraph(e, head, ancestors, doc.lines) ? xml_names::Walk::Over : xml_names::Walk::Into;
        });
    }
    doc.metadata.title = std::move(head.title);
    doc.metadata.songwriters = std::move(head.songwriters);
    doc.agents = std::move(head.agents);
    return doc;
}

}  // namespace larkspin::lyrics::ttml
