#include "app/queue/autoplay/read_flag.hpp"

#include "app/preferences/profile_setting_read.hpp"
#include "app/queue/store.hpp"

namespace larkspin::autoplay {

// A failed read counts as off, without a log line of its own: auto-play is asked
// on every forward step.
bool read_flag(db::Pool& pool, std::string_view key) {
    const auto value = queue::read_setting(pool, key);
    return value && preferences::switch_or(*value, false);
}

}  // namespace larkspin::autoplay
