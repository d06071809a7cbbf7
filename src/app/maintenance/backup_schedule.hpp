#pragma once
// The backup schedule: a thread of its own ("larkspin-backup") that runs a backup
// whenever the settings make one due, sleeps in between on the program's clock,
// wakes early on every settings change, and announces each completed run with
// "backup:completed". After a cancelled or failed run it waits an hour (or for a
// settings change) before it looks again, so a failure that persists costs one
// run per hour. Owned by the managed state; destroying it stops and joins the
// thread (a running backup stops at its next profile).
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/framework/app_handle.hpp"

namespace larkspin::backup {

class BackupSignal;

inline constexpr std::int64_t kStartupDelayMs = 15'000;
inline constexpr std::int64_t kStateRetryMs = 30'000;
inline constexpr std::int64_t kSettingsRetryMs = 60'000;
inline constexpr std::int64_t kDayMs = 86'400'000;
inline constexpr std::int64_t kBackOffMs = 3'600'000;
inline constexpr std::string_view kCompletedEvent = "backup:completed";

class BackupSchedule {
public:
    // Starts the loop; it finds AppState in `app`'s managed state when it needs it.
    static std::shared_ptr<BackupSchedule> start(framework::AppHandle app, std::shared_ptr<BackupSignal> signal);

    ~BackupSchedule();
    BackupSchedule(const BackupSchedule&) = delete;
    BackupSchedule& operator=(const BackupSchedule&) = delete;

private:
    BackupSchedule(framework::AppHandle app, std::shared_ptr<BackupSignal> signal);
    void loop();

    framework::AppHandle app_;
    std::shared_ptr<BackupSignal> signal_;
    std::atomic<bool> halt_{false};
    // When start() was called: the start-up delay counts from here.
    std::int64_t started_ms_ = 0;
    std::thread thread_;
};

}  // namespace larkspin::backup
