#include "app/remote/remote_error.hpp"

namespace larkspin::remote {

std::string RemoteError::text() const {
    if (!status) return message;
    std::string out = std::to_string(*status);
    if (code) out += " " + *code;
    return out + ": " + message;
}

RemoteError::Class class_of_status(int status) noexcept {
    if (status == 401) return RemoteError::Class::Unauthorized;
    if (status == 408 || status == 429 || (status >= 500 && status <= 599)) return RemoteError::Class::Retryable;
    return RemoteError::Class::Permanent;
}

}  // namespace larkspin::remote
