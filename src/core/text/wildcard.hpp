#pragma once
// Wildcard matching for the glob patterns of the security policy and the
// interface's URL rules: "*" matches any run of characters, and "?" one
// character where the caller's syntax has it.
#include <string_view>

namespace larkspin::text {

enum class QuestionMark : bool { Literal, AnyOne };

// Greedy with backtracking to the last star only, so a hostile pattern costs
// linear time in practice, never exponential.
bool wildcard_match(std::string_view pattern, std::string_view text, QuestionMark question = QuestionMark::Literal);

}  // namespace larkspin::text
