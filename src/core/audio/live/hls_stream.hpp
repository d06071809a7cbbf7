#pragma once
// HLS stations: a playlist of short audio segments, rewritten as new ones appear.
// Opening finds the media playlist, plays from three segments behind the live
// edge and learns the codec; a "radio-ingest" thread then polls the playlist and
// appends the audio of every new segment to the time-shift buffer.
#include <string>

#include <tl/expected.hpp>

#include "core/audio/live/hls_feed.hpp"
#include "core/audio/live/live_context.hpp"
#include "core/audio/live/open_stream.hpp"

namespace larkspin::live {

// Runs on the decoder thread; blocks until the first segment was fetched. The
// stream's format hint is "aac" or "mp3".
tl::expected<LiveStream, std::string> open_hls(const std::string& url, const LiveContext& context);

// The body of the poller thread: polls until the buffer has an end recorded (by
// the player, a fully fed ended playlist, a codec change, or the sixth failed poll
// in a row). `first` is the playlist fetched at open, fed at the first poll.
void run_hls_poller(HlsFeed feed, hls::Media first, std::shared_ptr<Timeshift> buffer, const LiveContext& context,
                    const std::string& url);

}  // namespace larkspin::live
