#pragma once
// The media loopback as the clip commands use it: the process-wide address of
// the local server through which the web view plays clips that are not local
// files, and the table of grants that name which of them it may serve. One
// `MediaLoopback` is kept in the managed state from start-up; its server starts
// on the first need and stops when the orderly exit lets go of it.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::media_loopback {
class MediaServer;
}

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::library::media_loopback {

struct Grant {
    std::string id;       // 32 lower-case hex digits
    std::string locator;  // what the grant lets the loopback serve
};

// Oldest first, at most kCapacity entries. Any thread.
class Grants {
public:
    static constexpr std::size_t kCapacity = 256;

    // Appends; the oldest grant goes when the table is full.
    void add(Grant grant);
    // Whether the table holds this very pair.
    bool holds(std::string_view locator, std::string_view grant_id) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<Grant> grants_;
};

// Any thread; the first base_url() call blocks while the server starts.
class MediaLoopback {
public:
    MediaLoopback();
    ~MediaLoopback();  // stops the server and joins its thread
    MediaLoopback(const MediaLoopback&) = delete;
    MediaLoopback& operator=(const MediaLoopback&) = delete;

    // "http://127.0.0.1:<port>/media?token=<64 hex>", or none when the server
    // could not start (logged). The first call starts it; the outcome, success or
    // failure, then stands for the rest of the process.
    std::optional<std::string> base_url();

    const std::shared_ptr<Grants>& grants() const noexcept { return grants_; }

private:
    std::shared_ptr<Grants> grants_;
    std::mutex start_mutex_;
    bool start_tried_ = false;
    std::optional<std::string> url_;
    std::unique_ptr<::larkspin::media_loopback::MediaServer> server_;
};

// The base address of the application's loopback; none without one in the
// managed state or when it could not start.
std::optional<std::string> base_url(const framework::AppHandle& app);

// The address of one granted clip: the base address, then "&locator=...&grant=..."
// form-encoded.
std::string clip_url(std::string_view base, std::string_view locator, std::string_view grant_id);

}  // namespace larkspin::library::media_loopback
