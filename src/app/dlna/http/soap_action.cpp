#include "app/dlna/http/soap_action.hpp"

namespace larkspin::dlna::http {

namespace {

constexpr std::size_t npos = std::string_view::npos;

struct StartTag {
    std::string_view local_name;
    ElementStart start;
};

bool ends_name(char c) { return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view local_of(std::string_view name) {
    const auto colon = name.rfind(':');
    return colon == npos ? name : name.substr(colon + 1);
}

// Just after the ">" that closes the tag opened at `open`, skipping quoted
// attribute values; npos when the text ends first.
std::size_t tag_end(std::string_view text, std::size_t open) {
    char quote = 0;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return npos;
}

std::size_t past(std::string_view text, std::size_t from, std::string_view close) {
    const auto at = text.find(close, from);
    return at == npos ? npos : at + close.size();
}

// Just after the markup opened at `open` when it is not a start tag (a comment,
// CDATA, a declaration or an end tag); none when it is one.
std::optional<std::size_t> skip_other_markup(std::string_view text, std::size_t open) {
    const std::string_view rest = text.substr(open);
    if (rest.starts_with("<!--")) return past(text, open + 4, "-->");
    if (rest.starts_with("<![CDATA[")) return past(text, open + 9, "]]>");
    if (rest.starts_with("<?")) return past(text, open + 2, "?>");
    if (rest.starts_with("<!") || rest.starts_with("</")) return past(text, open + 2, ">");
    return std::nullopt;
}

// The next start tag at or after `at`, which then moves past it.
std::optional<StartTag> next_start_tag(std::string_view text, std::size_t& at) {
    while (at < text.size()) {
        const std::size_t open = text.find('<', at);
        if (open == npos) break;
        if (const auto skipped = skip_other_markup(text, open)) {
            if (*skipped == npos) break;
            at = *skipped;
            continue;
        }
        const std::size_t end = tag_end(text, open);
        if (end == npos) break;
        at = end;
        std::size_t name_end = open + 1;
        while (name_end < end && !ends_name(text[name_end])) ++name_end;
        const std::string_view name = text.substr(open + 1, name_end - open - 1);
        if (name.empty()) continue;
        return StartTag{local_of(name), ElementStart{end, text[end - 2] == '/'}};
    }
    at = text.size();
    return std::nullopt;
}

std::optional<std::string_view> body_action(std::string_view body) {
    if (const auto soap_body = find_element(body, "Body")) {
        if (soap_body->self_closing) return std::nullopt;
        std::size_t at = soap_body->content;
        const auto first = next_start_tag(body, at);
        if (!first) return std::nullopt;
        return first->local_name;
    }
    std::size_t at = 0;
    while (const auto tag = next_start_tag(body, at)) {
        if (tag->local_name != "Envelope") return tag->local_name;
    }
    return std::nullopt;
}

// The action after the "#" of a SOAPACTION value; none without one (SOAP allows
// an empty value, which names nothing).
std::optional<std::string_view> header_action(std::string_view value) {
    constexpr std::string_view kTrimmed = " \t\"";
    const auto first = value.find_first_not_of(kTrimmed);
    if (first == npos) return std::nullopt;
    value = value.substr(first, value.find_last_not_of(kTrimmed) - first + 1);
    const auto hash = value.rfind('#');
    if (hash == npos) return std::nullopt;
    return value.substr(hash + 1);
}

}  // namespace

std::optional<ElementStart> find_element(std::string_view text, std::string_view local_name, std::size_t from) {
    std::size_t at = from;
    while (const auto tag = next_start_tag(text, at)) {
        if (tag->local_name == local_name) return tag->start;
    }
    return std::nullopt;
}

std::optional<std::string_view> requested_action(std::string_view body,
                                                 std::optional<std::string_view> soap_action_header) {
    const auto named = body_action(body);
    if (!named || !soap_action_header) return named;
    const auto declared = header_action(*soap_action_header);
    if (declared && *declared != *named) return std::nullopt;
    return named;
}

}  // namespace larkspin::dlna::http
