#include "app/remote/remote_error.hpp"

namespace larkspin::remote {

std::string RemoteRequestError::text() const {
    if (!status) return message;
    std::string out = std::to_string(*status);
    if (code) out += " " + *code;
    return out + ": " + message;
}

RemoteErrorKind kind_of_status(int status) noexcept {
    if (status == 401) return RemoteErrorKind::Unauthorized;
    if (status == 408 || status == 429 || (status >= 500 && status <= 599)) return RemoteErrorKind::Retryable;
    return RemoteErrorKind::Permanent;
}

}  // namespace larkspin::remote
