#pragma once
// Whether the profile plays generated lists (mixes, mood radio) as whole records.
namespace larkspin::db {
class Pool;
}

namespace larkspin::queue {

// True only when "playback.generator_album_mode" holds exactly "true"; a missing
// row, any other value or a failed read means single tracks. Blocking.
bool generator_album_mode(db::Pool& pool);

}  // namespace larkspin::queue
