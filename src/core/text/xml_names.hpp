#pragma once
// The small layer over pugixml that the readers of outside XML share (TTML
// lyrics, WebDAV listings): loading an admitted document, matching elements and
// attributes by local name (namespaces are not compared), and walking a subtree
// without recursion, since the XML guard bounds a document's size but not its
// depth. Included by those readers only.
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace larkspin::xml_names {

// The name after any namespace prefix.
std::string_view local_name(std::string_view qualified) noexcept;

bool has_name(const pugi::xml_node& node, std::string_view local) noexcept;

// The first attribute of `node` with that local name, or an empty handle.
pugi::xml_attribute attribute_named(const pugi::xml_node& node, std::string_view local) noexcept;

// Parses `text` (already admitted by xml_guard) keeping white-space-only text;
// the parser's message on failure.
std::optional<std::string> load(pugi::xml_document& doc, std::string_view text);

// Calls `on_node` for every node below `root` in document order until it
// returns false.
template <class OnNode>
void for_each_descendant(const pugi::xml_node& root, OnNode&& on_node) {
    pugi::xml_node node = root.first_child();
    while (node) {
        if (!on_node(node)) return;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != root && !node.next_sibling()) node = node.parent();
        if (!node || node == root) return;
        node = node.next_sibling();
    }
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
