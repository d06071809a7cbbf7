/*
 * Pins the texts and numbers of playback notices: the listed kinds are checked for value, code
 * text and JSON form, then a whole notice and the event name are compared as exact strings.
 */
#include <gtest/gtest.h>

#include "core/audio/notice.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::audio {
namespace {

TEST(PlaybackNotice, EveryKindHasItsCodeTextAsJsonString) {
    const std::pair<PlaybackNoticeKind, const char*> rows[] = {
        {PlaybackNoticeKind::ExclusiveRefused, "exclusive-refused"},
        {PlaybackNoticeKind::ExclusiveRefusedBusy, "exclusive-refused-busy"},
        {PlaybackNoticeKind::ExclusiveRefusedNotAllowed, "exclusive-refused-not-allowed"},
        {PlaybackNoticeKind::ExclusiveRefusedFormat, "exclusive-refused-format"},
        {PlaybackNoticeKind::DopRefused, "dop-refused"},
        {PlaybackNoticeKind::PausedDeviceLost, "paused-device-lost"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto [kind, code] = rows[i];
        // Casting the kind to its number ties the enum to the row index, so PausedDeviceLost must
        // be 5 and reordering the enumerators fails here.
        EXPECT_EQ(static_cast<std::size_t>(kind), i);  // the table's order
        EXPECT_EQ(notice_code(kind), code);
        EXPECT_EQ(wire::to_json(kind), wire::to_json(std::string_view(code)));
    }
}

TEST(PlaybackNotice, DeviceLossPayloadIsObjectWithKindOnly) {
    EXPECT_EQ(wire::to_json(PlaybackNotice{PlaybackNoticeKind::PausedDeviceLost}),
              R"({"kind":"paused-device-lost"})");
    EXPECT_EQ(kPlaybackNoticeEvent, "player:notice");
}

}  // namespace
}  // namespace larkspin::audio
