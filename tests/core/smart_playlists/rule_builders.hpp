#pragma once
// Short builders for rule trees in tests, and the fixed "now" they compile against.
#include <cstdint>
#include <string>

#include "core/smart_playlists/rules.hpp"

namespace larkspin::smart_playlists::test_rules {

inline constexpr std::int64_t kNow = 1'700'000'000'000;

inline RuleNode leaf(PredicateKind kind, std::int64_t integer = 0, std::string text = {}, std::string key = {},
                     double real = 0) {
    return RuleNode::leaf(Predicate{kind, std::move(text), std::move(key), integer, real});
}

}  // namespace larkspin::smart_playlists::test_rules
