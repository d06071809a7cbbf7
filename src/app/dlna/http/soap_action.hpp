#pragma once
// Reading what a control request asks for from its SOAP text. Renderers differ in
// how they write their SOAP (prefixes, attributes, a missing envelope), so the
// text is scanned for start tags rather than parsed as XML; what counts is the
// element's local name, the part after any prefix, matched exactly.
#include <cstddef>
#include <optional>
#include <string_view>

namespace larkspin::dlna::http {

// Where a start tag ends in the text it was found in.
struct ElementStart {
    std::size_t content = 0;    // just after the tag's ">"
    bool self_closing = false;  // written "<name ... />": no content
};

// The first start tag at or after `from` whose local name is `local_name`, with
// or without a prefix and attributes. Declarations, comments, CDATA sections and
// end tags are passed over. None when there is no such tag.
std::optional<ElementStart> find_element(std::string_view text, std::string_view local_name, std::size_t from = 0);

// The action a control request names: the local name of the first element in the
// SOAP body, or, in a text without a body element, of the first element that is
// not the envelope. When a SOAPACTION header names an action ("<service
// type>#<action>", quoted or not), it must be the same one: a header and a body
// that disagree name no action. None when the body holds no element.
std::optional<std::string_view> requested_action(std::string_view body,
                                                 std::optional<std::string_view> soap_action_header);

}  // namespace larkspin::dlna::http
