/*
 * Walks text and pattern together, remembering only the latest star, so a mismatch resumes there
 * without recursion.
 */
#include "core/text/wildcard.hpp"

namespace larkspin::text {

bool wildcard_match(std::string_view pattern, std::string_view text, QuestionMark question) {
    const auto matches_one = [&](char p, char t) { return p == t || (p == '?' && question == QuestionMark::AnyOne); };
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] != '*' && matches_one(pattern[p], text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            // Lets the last star take one more character: "*ab" on "aab" fails at the second "a",
            // then matches from index 1.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace larkspin::text
