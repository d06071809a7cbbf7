#include "app/profiles/archive_unreadable.hpp"

#include <string>

namespace larkspin::profiles::archive {

AppError unreadable(std::string_view reason) {
    return AppError::other(std::string(kUnreadablePrefix) + ": " + std::string(reason));
}

AppError manifest_error(std::string_view error) { return unreadable("decode manifest: " + std::string(error)); }

AppError entry_error(std::uint64_t index, std::string_view error) {
    return unreadable("entry " + std::to_string(index) + ": " + std::string(error));
}

AppError no_database_error() { return unreadable("no data.db"); }

}  // namespace larkspin::profiles::archive
