#pragma once
// After the library's tracks changed outside a scan (a tag edit, a trash, an
// artist split, a removed folder or library), the custom smart playlists follow
// at once, through the hooks the playlists registered in the managed state (the
// playlists sit above the library). Without an application or hooks: nothing.
namespace larkspin::db {
class Pool;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::library {

// Blocking until the refresh ends; its failures are the refresh's to log.
void refresh_smart_playlists(db::Pool& pool, const framework::AppHandle* app);

}  // namespace larkspin::library
