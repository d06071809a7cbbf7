#pragma once
// Telling the desktop that a podcast episode starts: the media controls show it
// (channel as artist, with its artwork and length, playing from its start
// position) and the tray icon's tooltip names it. Each step is skipped when its
// service is not there; nothing fails and nothing waits. Any thread.
#include "app/audio/sources/episode.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::podcast {

void announce_episode(const framework::AppHandle& app, const audio::EpisodeLoad& load);

}  // namespace larkspin::podcast
