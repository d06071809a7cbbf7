#pragma once
// What one server start shares with all its connections: the application, the
// configuration it was started with, the change channel (which also carries the
// queue version), the server's stop token and the kept whole-queue answer.
#include <memory>
#include <stop_token>

#include "app/mpd/idle/change_channel.hpp"
#include "app/mpd/mpd_config.hpp"
#include "app/mpd/songs/queue_answer_cache.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::mpd {

struct MpdContext {
    framework::AppHandle app;
    MpdConfig config;
    std::shared_ptr<idle::ChangeChannel> changes;  // never null
    std::stop_token stop;
    std::shared_ptr<songs::QueueAnswerCache> queue_answers = std::make_shared<songs::QueueAnswerCache>();  // never null
};

}  // namespace larkspin::mpd
