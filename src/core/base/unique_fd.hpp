#pragma once
// An owned file descriptor: closed when dropped, unless released first. Every
// place that opens a descriptor by hand holds it in one of these, so no way out
// of a function can leak it.
#include <unistd.h>

#include <utility>

namespace larkspin::base {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    explicit operator bool() const noexcept { return valid(); }

    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(fd_, -1); }

    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

    // Closes now and says whether that worked (errno set when not): a delayed
    // write error may surface only here, so writers of files check it.
    bool close() noexcept {
        if (fd_ < 0) return true;
        return ::close(release()) == 0;
    }

private:
    int fd_ = -1;
};

}  // namespace larkspin::base
