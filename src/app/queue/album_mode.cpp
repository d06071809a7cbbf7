#include "app/queue/album_mode.hpp"

#include "app/preferences/setting_read.hpp"

namespace larkspin::queue {

bool generator_album_mode(db::Pool& pool) {
    // A failed read is track mode, like a missing row.
    const auto value = preferences::stored_text_written_in(pool, preferences::setting::generator_album_mode);
    return value && preferences::switch_of(preferences::setting::generator_album_mode, *value);
}

}  // namespace larkspin::queue
