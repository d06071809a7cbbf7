#pragma once
// A Discord client that has stopped answering: it listens on a Unix socket and
// accepts connections, then never reads what it is sent nor answers, holding
// every connection open until it goes. A client waiting for its answer waits
// for its own time limit.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace larkspin::test {

class StalledDiscord {
public:
    explicit StalledDiscord(std::filesystem::path socket_path) : path_(std::move(socket_path)) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        listening_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::listen(listener_, 8) == 0;
        if (listening_) thread_ = std::thread([this] { accept_all(); });
    }
    ~StalledDiscord() {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
        std::lock_guard lock(mutex_);
        for (const int fd : held_) ::close(fd);
    }
    StalledDiscord(const StalledDiscord&) = delete;
    StalledDiscord& operator=(const StalledDiscord&) = delete;

    bool listening() const { return listening_; }
    const std::filesystem::path& path() const { return path_; }
    // Connections accepted so far.
    std::size_t accepted() const { return accepted_.load(); }

private:
    void accept_all() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            std::lock_guard lock(mutex_);
            held_.push_back(fd);
            ++accepted_;
        }
    }

    std::filesystem::path path_;
    int listener_ = -1;
    bool listening_ = false;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<int> held_;
    std::atomic<std::size_t> accepted_{0};
};

}  // namespace larkspin::test
