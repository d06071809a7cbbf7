#include "app/queue/autoplay/read_flag.hpp"

#include "app/preferences/setting_read.hpp"

namespace larkspin::autoplay {

// A failed read counts as off, without a log line of its own: auto-play is asked
// on every forward step.
bool read_flag(db::Pool& pool, const preferences::Setting& row) { return preferences::read_switch(pool, row); }

}  // namespace larkspin::autoplay
