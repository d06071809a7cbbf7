#pragma once
// Query strings and form bodies of the metadata requests, written the way an
// HTML form encodes them: pairs in the caller's order, a space as "+", every
// byte outside A-Z a-z 0-9 * - . _ as "%XX". Services sign and cache by the exact
// text, so the order and the encoding are part of each request's contract.
#include <span>
#include <string>
#include <string_view>

namespace larkspin::metadata {

struct QueryPair {
    std::string_view name;
    std::string value;
};

// One name or value, form-encoded.
std::string form_encode(std::string_view text);

// "name=value&name=value" in the given order; empty for no pairs.
std::string form_encoded(std::span<const QueryPair> pairs);

// `url` + "?" + form_encoded(pairs); `url` alone for no pairs.
std::string with_query(std::string_view url, std::span<const QueryPair> pairs);

}  // namespace larkspin::metadata
