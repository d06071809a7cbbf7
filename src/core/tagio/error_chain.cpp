#include "core/tagio/error_chain.hpp"

namespace larkspin::tagio {

std::string format_error_chain(const std::exception& error) {
    std::string text = error.what();
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& cause) {
        text += ": " + format_error_chain(cause);
    } catch (...) {
    }
    return text;
}

}  // namespace larkspin::tagio
