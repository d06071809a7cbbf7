#pragma once
// The text of an error together with the errors that caused it, as the tag
// writers report failures.
#include <exception>
#include <string>

namespace larkspin::tagio {

// The exception's text, then ": " and the text of each nested cause in turn
// (causes are attached with std::throw_with_nested).
std::string format_error_chain(const std::exception& error);

}  // namespace larkspin::tagio
