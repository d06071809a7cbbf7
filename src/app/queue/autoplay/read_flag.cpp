#include "app/queue/autoplay/read_flag.hpp"

#include "core/db/single_value.hpp"

namespace larkspin::autoplay {
namespace {
constexpr std::string_view kReadFlagSql = "SELECT value FROM profile_setting WHERE key = ?";
}  // namespace

bool read_flag(db::Pool& pool, std::string_view key) {
    const auto value = db::optional_text(pool, kReadFlagSql, key);
    return value && *value && (**value == "1" || **value == "true");
}

}  // namespace larkspin::autoplay
