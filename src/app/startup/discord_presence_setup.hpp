#pragma once
// Starting the Discord presence at set-up, with the album enrichment that finds
// covers online.
namespace larkspin::framework {
struct AppHandle;
}
namespace larkspin {
class AppState;
}

namespace larkspin::discord_presence {

// Reads the stored switch, starts the presence thread and keeps its handle (and
// the cover fetcher) in the managed state; nothing is kept when the thread
// cannot start.
void install(const framework::AppHandle& app, const AppState& state);

}  // namespace larkspin::discord_presence
