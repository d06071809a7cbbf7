#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/audio/notice.hpp"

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
        EXPECT_EQ(static_cast<std::size_t>(kind), i);  // the table's order
        EXPECT_EQ(notice_code(kind), code);
        EXPECT_EQ(nlohmann::json(kind), nlohmann::json(code));
    }
}

TEST(PlaybackNotice, DeviceLossPayloadIsObjectWithKindOnly) {
    EXPECT_EQ(nlohmann::json(PlaybackNotice{PlaybackNoticeKind::PausedDeviceLost}).dump(),
              R"({"kind":"paused-device-lost"})");
    EXPECT_EQ(kPlaybackNoticeEvent, "player:notice");
}

}  // namespace
}  // namespace larkspin::audio
