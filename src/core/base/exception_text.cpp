#include "core/base/exception_text.hpp"

namespace larkspin::base {

std::string exception_text(const std::exception_ptr& caught, std::string_view unknown) noexcept {
    try {
        try {
            if (caught) std::rethrow_exception(caught);
        } catch (const std::exception& e) {
            return e.what();
        } catch (const std::string& s) {
            return s;
        } catch (const char* s) {
            return s ? s : std::string(unknown);
        } catch (...) {
            // Of a type that carries no text: `unknown` names it.
        }
        return std::string(unknown);
    } catch (...) {
        // Copying the text failed (out of memory): an empty text.
        return {};
    }
}

}  // namespace larkspin::base
