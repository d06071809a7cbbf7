#include "app/profiles/archive_unreadable.hpp"

#include <string>
#include <utility>

namespace larkspin::profiles::archive {

AppError unreadable(std::string_view reason) {
    // Appended into one reserved buffer: GCC's bounds check misreads the chain
    // of temporaries that `+` builds here once it is inlined.
    std::string message;
    message.reserve(kUnreadablePrefix.size() + 2 + reason.size());
    message.append(kUnreadablePrefix).append(": ").append(reason);
    return AppError::other(std::move(message));
}

AppError manifest_error(std::string_view error) { return unreadable("decode manifest: " + std::string(error)); }

AppError entry_error(std::uint64_t index, std::string_view error) {
    return unreadable("entry " + std::to_string(index) + ": " + std::string(error));
}

AppError no_database_error() { return unreadable("no data.db"); }

}  // namespace larkspin::profiles::archive
