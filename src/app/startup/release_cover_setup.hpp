#pragma once
// The tag workshop's apply gives the albums it tagged with a release that
// release's archive cover through the enrichment engine's cover fill.
#include "platform/framework/app_handle.hpp"

namespace larkspin::startup {

// Registers the fetcher in the managed state; start-up calls it once.
void install_release_cover_fetcher(const framework::AppHandle& app);

}  // namespace larkspin::startup
