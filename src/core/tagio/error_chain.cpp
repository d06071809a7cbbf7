#include "core/tagio/error_chain.hpp"

namespace larkspin::tagio {

std::string format_error_chain(const std::exception& error) {
    std::string text = error.what();
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& cause) {
        text += ": " + format_error_chain(cause);
    } catch (...) {
        // A cause that is no std::exception has no text of its own; say that there was one.
        text += ": unknown cause";
    }
    return text;
}

}  // namespace larkspin::tagio
