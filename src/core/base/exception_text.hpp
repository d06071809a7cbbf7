#pragma once
// The text of a caught exception, for the log record of a `catch (...)` that must
// not let the exception go further (a callback on an audio or network thread).
#include <exception>
#include <string>
#include <string_view>

namespace larkspin::base {

// what() of a std::exception, the text of a thrown string or C string, else
// `unknown`. Never throws.
std::string exception_text(const std::exception_ptr& caught, std::string_view unknown = "unknown exception") noexcept;

}  // namespace larkspin::base
