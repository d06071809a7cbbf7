/*
 * Scans the markup once from "<" to "<" without building a tree, and refuses the document at the
 * first construct that is unfinished or past a limit. `admits` steps over comments, CDATA sections
 * and processing instructions, has `read_start_tag` count the attributes and declarations of each
 * start tag, and keeps a stack of namespace counts that start tags push and end tags pop.
 */
#include "core/text/xml_guard.hpp"

#include <cstdint>
#include <vector>

namespace larkspin::xml_guard {
namespace {

constexpr std::size_t kGuardMaxAttributesPerElement = 32;
constexpr std::uint64_t kGuardMaxAttributesPerDocument = 2'000'000;
constexpr std::uint64_t kGuardMaxNamespacesInScope = 32;
constexpr std::uint64_t kGuardMaxNamespaceTotal = 100'000;

bool is_guard_space(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Position just after `terminator`, searched from `from`, or npos.
std::size_t after(std::string_view text, std::size_t from, std::string_view terminator) {
    const std::size_t at = text.find(terminator, from);
    return at == std::string_view::npos ? at : at + terminator.size();
}

struct StartTag {
    std::size_t end = std::string_view::npos;  // just after ">" or "/>"; npos: refused
    std::size_t attributes = 0;
    std::size_t declarations = 0;
    bool empty_element = false;
};

// Reads a start tag whose "<" is at `lt`.
StartTag read_start_tag(std::string_view text, std::size_t lt) {
    StartTag tag;
    std::size_t p = lt + 1;
    const std::size_t name_start = p;
    while (p < text.size() && !is_guard_space(text[p]) && text[p] != '/' && text[p] != '>') ++p;
    if (p >= text.size() || p == name_start) return tag;
    while (true) {
        while (p < text.size() && is_guard_space(text[p])) ++p;
        if (p >= text.size()) return tag;
        if (text[p] == '/') {
            if (p + 1 >= text.size() || text[p + 1] != '>') return tag;
            tag.empty_element = true;
            tag.end = p + 2;
            return tag;
        }
        if (text[p] == '>') {
            tag.end = p + 1;
            return tag;
        }
        const std::size_t attr_start = p;
        while (p < text.size() && !is_guard_space(text[p]) && text[p] != '=') ++p;
        const std::string_view name = text.substr(attr_start, p - attr_start);
        if (name.empty()) return tag;
        while (p < text.size() && is_guard_space(text[p])) ++p;
        if (p >= text.size() || text[p] != '=') return tag;
        ++p;
        while (p < text.size() && is_guard_space(text[p])) ++p;
        if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) return tag;
        // Looks for the same quote that opened the value, so a ">" or the other kind of quote
        // inside it does not end the tag.
        const std::size_t close = text.find(text[p], p + 1);
        if (close == std::string_view::npos) return tag;
        p = close + 1;
        ++tag.attributes;
        if (name == "xmlns" || name.starts_with("xmlns:")) ++tag.declarations;
    }
}

}  // namespace

bool admits(std::string_view text) {
    // The bottom 0 stands for the document outside its root element, so `back()` has a value for
    // the first tag too.
    std::vector<std::uint64_t> in_scope{0};
    std::uint64_t attribute_total = 0;
    std::uint64_t declaration_total = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t lt = text.find('<', at);
        if (lt == std::string_view::npos) return true;
        const std::string_view rest = text.substr(lt);
        if (rest.starts_with("<!--")) {
            at = after(text, lt, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            at = after(text, lt, "]]>");
        } else if (rest.starts_with("<?")) {
            at = after(text, lt, "?>");
        } else if (rest.starts_with("<!")) {
            // Comments and CDATA sections were tested above, so a "<!" that gets here opens a
            // declaration such as a DOCTYPE.
            return false;
        } else if (rest.starts_with("</")) {
            at = after(text, lt, ">");
            // End tags are not matched by name. The size check keeps the bottom entry when there
            // are more end tags than open elements.
            if (in_scope.size() > 1) in_scope.pop_back();
        } else {
            const StartTag tag = read_start_tag(text, lt);
            if (tag.end == std::string_view::npos) return false;
            if (tag.attributes > kGuardMaxAttributesPerElement) return false;
            attribute_total += tag.attributes;
            if (attribute_total > kGuardMaxAttributesPerDocument) return false;
            const std::uint64_t scope = in_scope.back() + tag.declarations;
            if (scope > kGuardMaxNamespacesInScope) return false;
            if (tag.declarations > 0) {
                // Adds the whole scope, not just the new declarations: a parent declaring 3 adds
                // 3, and a child declaring 2 more adds 5, making 8.
                declaration_total += scope;
                if (declaration_total > kGuardMaxNamespaceTotal) return false;
            }
            // An empty element has no end tag to pop its entry, so pushing one would count its
            // declarations against its following siblings.
            if (!tag.empty_element) in_scope.push_back(scope);
            at = tag.end;
        }
        if (at == std::string_view::npos) return false;
    }
}

}  // namespace larkspin::xml_guard
