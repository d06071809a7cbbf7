#pragma once
// An error shown with the errors that caused it: plug-in failures reach the user as
// one line, and the useful part of a load failure is often several causes deep.
#include <string>
#include <vector>

namespace larkspin::plugins {

// An error as texts: its own display text, then the text of each cause, the
// nearest cause first.
struct ChainedError {
    std::string text;
    std::vector<std::string> causes;
    bool operator==(const ChainedError&) const = default;
};

// The display text, then ": " and each cause's text in turn. A cause is left out when
// its text equals the text just before it (error or cause, shown or not) or when that
// text already ends with ": " and the cause's text, since wrappers often quote their
// cause. Eight causes are walked at most; when a ninth exists, ": …" closes the text.
// Pure.
std::string error_chain_text(const ChainedError& error);

}  // namespace larkspin::plugins
