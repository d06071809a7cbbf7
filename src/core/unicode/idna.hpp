#pragma once
// International domain names in their ASCII form, as a URL parser hands a host to
// DNS. Any thread.
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::unicode {

// The ASCII form of a domain (UTS #46, non-transitional, with the bidi and
// joiner checks, as the URL standard's "domain to ASCII" without strictness:
// empty labels, label and name lengths and hyphen placement are not checked).
// None when the domain is refused or comes out empty.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace larkspin::unicode
