#pragma once
// A network transport whose answers the test decides, for the code around the
// transports (health, time limits, retries, registry). Each operation counts its
// calls and answers through its function; `hold()` makes every call wait until
// `release()` (or 10 s), a server that accepts the connection and never answers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/netlib/backend.hpp"

namespace larkspin::test {

class FakeNetworkBackend : public netlib::NetworkBackend {
public:
    template <class T>
    using Result = netlib::NetResult<T>;

    ~FakeNetworkBackend() override { release(); }

    Result<void> check() override {
        wait_if_held();
        ++checks;
        return on_check();
    }
    Result<std::vector<netlib::NetEntry>> list(std::string_view folder) override {
        wait_if_held();
        ++lists;
        return on_list(folder);
    }
    Result<netlib::NetEntry> stat(std::string_view path) override {
        wait_if_held();
        ++stats;
        return on_stat(path);
    }
    Result<std::vector<std::uint8_t>> read(std::string_view path, std::uint64_t offset, std::uint64_t count) override {
        wait_if_held();
        ++reads;
        return on_read(path, offset, count);
    }

    void drop_connection() override { ++drops; }

    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }

    // Set before the first call; read on the call threads.
    std::function<Result<void>()> on_check = [] { return Result<void>{}; };
    std::function<Result<std::vector<netlib::NetEntry>>(std::string_view)> on_list = [](std::string_view) {
        return Result<std::vector<netlib::NetEntry>>{};
    };
    std::function<Result<netlib::NetEntry>(std::string_view)> on_stat = [](std::string_view) {
        return Result<netlib::NetEntry>{};
    };
    std::function<Result<std::vector<std::uint8_t>>(std::string_view, std::uint64_t, std::uint64_t)> on_read =
        [](std::string_view, std::uint64_t, std::uint64_t count) {
            return Result<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(count, 7));
        };

    std::atomic<int> checks{0};
    std::atomic<int> lists{0};
    std::atomic<int> stats{0};
    std::atomic<int> reads{0};
    std::atomic<int> drops{0};

private:
    void wait_if_held() {
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, std::chrono::seconds(10), [&] { return !held_; });
    }

    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

}  // namespace larkspin::test
