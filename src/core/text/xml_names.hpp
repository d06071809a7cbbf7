#pragma once
// The small layer over pugixml that the readers of outside XML share (TTML
// lyrics, WebDAV listings): loading an admitted document, matching elements and
// attributes by local name (namespaces are not compared), and walking a subtree
// without recursion, since the XML guard bounds a document's size but not its
// depth. Included by those readers only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace larkspin::xml_names {

// The name after any namespace prefix.
std::string_view local_name(std::string_view qualified) noexcept;

// The same for a name as pugixml holds it, found in one pass over its bytes:
// readers ask it of every element and attribute they meet.
inline std::string_view local_name_of(const char* qualified) noexcept {
    const char* local_start = qualified;
    const char* end = qualified;
    for (; *end != '\0'; ++end)
        if (*end == ':') local_start = end + 1;
    return {local_start, static_cast<std::size_t>(end - local_start)};
}

// Whether two names are equal, compared here rather than by a library call:
// names are a few bytes long and compared for every element and attribute.
inline bool same_name(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

bool has_name(const pugi::xml_node& node, std::string_view local) noexcept;

// The first attribute of `node` with that local name, or an empty handle.
pugi::xml_attribute attribute_named(const pugi::xml_node& node, std::string_view local) noexcept;

// The first attribute of each of those local names, found in one pass over the
// attributes: readers ask for several of every element.
template <std::size_t N>
std::array<pugi::xml_attribute, N> attributes_named(const pugi::xml_node& node,
                                                    const std::array<std::string_view, N>& locals) noexcept {
    std::array<pugi::xml_attribute, N> found{};
    // Which are found, kept here: asking a handle whether it is empty is a call
    // into the library.
    std::array<bool, N> seen{};
    std::size_t left = N;
    for (pugi::xml_attribute a = node.first_attribute(); left > 0 && a; a = a.next_attribute()) {
        const std::string_view name = local_name_of(a.name());
        for (std::size_t i = 0; i < N; ++i) {
            if (seen[i] || !same_name(name, locals[i])) continue;
            found[i] = a;
            seen[i] = true;
            --left;
        }
    }
    return found;
}

// Parses `text` (already admitted by xml_guard) keeping white-space-only text;
// the parser's message on failure.
std::optional<std::string> load(pugi::xml_document& doc, std::string_view text);

// What a walker does after a node: go into its children, pass over them, or stop.
enum class Walk : std::uint8_t { Into, Over, Stop };

// Calls `on_node` for every node below `root` in document order, going into or
// passing over each node's children or stopping as it answers.
template <class OnNode>
void walk_descendants(const pugi::xml_node& root, OnNode&& on_node) {
    // Each step asks pugixml once for each link it follows: every call is a call
    // into the library, and readers walk every node of a document.
    pugi::xml_node node = root.first_child();
    while (node) {
        const Walk next_step = on_node(node);
        if (next_step == Walk::Stop) return;
        if (next_step == Walk::Into) {
            if (const pugi::xml_node child = node.first_child()) {
                node = child;
                continue;
            }
        }
        while (true) {
            if (const pugi::xml_node next = node.next_sibling()) {
                node = next;
                break;
            }
            node = node.parent();
            if (!node || node == root) return;
        }
    }
}

// Calls `on_node` for every node below `root` in document order until it
// returns false.
template <class OnNode>
void for_each_descendant(const pugi::xml_node& root, OnNode&& on_node) {
    walk_descendants(root, [&](const pugi::xml_node& n) { return on_node(n) ? Walk::Into : Walk::Stop; });
}

// The node's one child when that is a text or CDATA node, else an empty handle:
// the usual shape of a timed word.
inline pugi::xml_node only_text_child(const pugi::xml_node& node) {
    const pugi::xml_node only = node.first_child();
    if (!only || only.next_sibling()) return {};
    const pugi::xml_node_type type = only.type();
    return type == pugi::node_pcdata || type == pugi::node_cdata ? only : pugi::xml_node{};
}

// Every element below `root`, in document order, until `on_element` returns false.
template <class OnElement>
void for_each_element(const pugi::xml_node& root, OnElement&& on_element) {
    for_each_descendant(root, [&](const pugi::xml_node& n) { return n.type() != pugi::node_element || on_element(n); });
}

// Every text and CDATA node below `root`, in document order.
template <class OnText>
void for_each_text(const pugi::xml_node& root, OnText&& on_text) {
    for_each_descendant(root, [&](const pugi::xml_node& n) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) on_text(std::string_view(n.value()));
        return true;
    });
}

}  // namespace larkspin::xml_names
