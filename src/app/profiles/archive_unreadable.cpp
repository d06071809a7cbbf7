#include "app/profiles/archive_unreadable.hpp"

#include <string>

namespace larkspin::profiles::archive {

AppError no_database_error() { return AppError::other(std::string(kUnreadablePrefix) + ": no data.db"); }

}  // namespace larkspin::profiles::archive
