#pragma once
// A network transport whose answers the test decides, for the code around the
// transports (health, time limits, retries, registry). Each operation counts its
// calls and answers through its function; `hold()` makes every call wait until
// `release()` (or 10 s), a server that accepts the connection and never answers.
#include <atomic>
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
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

    Result<void> probe() override {
        wait_if_held();
        ++checks;
        return on_check();
    }
    Result<std::vector<netlib::RemoteEntry>> list_folder(std::string_view folder) override {
        wait_if_held();
        ++lists;
        return on_list(folder);
    }
    Result<netlib::RemoteEntry> stat(std::string_view path) override {
        wait_if_held();
        ++stats;
        return on_stat(path);
    }
    Result<std::vector<std::uint8_t>> read_range(std::string_view path, std::uint64_t offset, std::uint64_t count) override {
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
    std::function<Result<std::vector<netlib::RemoteEntry>>(std::string_view)> on_list = [](std::string_view) {
        return Result<std::vector<netlib::RemoteEntry>>{};
    };
    std::function<Result<netlib::RemoteEntry>(std::string_view)> on_stat = [](std::string_view) {
        return Result<netlib::RemoteEntry>{};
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
    std::atomic<int> held_calls{0};  // calls that have reached the hold

private:
    void wait_if_held() {
        std::unique_lock lock(mutex_);
        if (held_) ++held_calls;
        released_.wait_for(lock, std::chrono::seconds(10), [&] { return !held_; });
    }

    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
};

// Makes `backend` answer its listings, stats and reads from the local folder
// `root`, as a share holding that folder would.
inline void serve_local_folder(FakeNetworkBackend& backend, const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    backend.on_list = [root](std::string_view folder) -> netlib::NetResult<std::vector<netlib::RemoteEntry>> {
        std::vector<netlib::RemoteEntry> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root / std::string(folder), ec))
            out.push_back({e.path().filename().string(), e.is_directory() ? 0 : e.file_size(), 0, e.is_directory()});
        if (ec) return tl::unexpected(netlib::NetError::not_found());
        return out;
    };
    backend.on_stat = [root](std::string_view path) -> netlib::NetResult<netlib::RemoteEntry> {
        const fs::path p = root / std::string(path);
        if (!fs::exists(p)) return tl::unexpected(netlib::NetError::not_found());
        return netlib::RemoteEntry{p.filename().string(), fs::is_directory(p) ? 0 : fs::file_size(p), 0,
                                fs::is_directory(p)};
    };
    backend.on_read = [root](std::string_view path, std::uint64_t offset,
                             std::uint64_t count) -> netlib::NetResult<std::vector<std::uint8_t>> {
        std::ifstream in(root / std::string(path), std::ios::binary);
        if (!in) return tl::unexpected(netlib::NetError::not_found());
        in.seekg(static_cast<std::streamoff>(offset));
        std::vector<std::uint8_t> out(count);
        in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
        out.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        return out;
    };
}

}  // namespace larkspin::test
