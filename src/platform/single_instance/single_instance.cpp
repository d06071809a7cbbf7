#include "platform/single_instance/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <tl/expected.hpp>

#include "core/base/clock.hpp"
#include "core/base/thread_name.hpp"
#include "core/base/unique_fd.hpp"
#include "core/logging/log.hpp"
#include "platform/runtime/accept_guard.hpp"

namespace larkspin::single_instance {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSingleInstanceLogTarget = "larkspin::single_instance";
constexpr std::string_view kLockName = "instance.lock";
constexpr std::string_view kSocketName = "instance.sock";
// A hand-over larger than this is refused: no argument list comes near it.
constexpr std::uint32_t kMaxPayload = 16u << 20;
constexpr char kHandled = 1;

bool fill_address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The address of the socket in the data folder. A data folder deep enough that
// the socket's path does not fit an address is reached through an open handle
// of the folder ("/proc/self/fd/<n>/instance.sock"), which the caller keeps
// open while it binds or connects.
struct SocketAddress {
    sockaddr_un addr{};
    base::UniqueFd folder;
};

std::optional<SocketAddress> socket_address(const fs::path& socket_path) {
    SocketAddress address;
    if (fill_address(socket_path.native(), address.addr)) return address;
    address.folder = base::UniqueFd(::open(socket_path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!address.folder) return std::nullopt;
    const std::string through = "/proc/self/fd/" + std::to_string(address.folder.get()) + "/" +
                                socket_path.filename().string();
    if (!fill_address(through, address.addr)) return std::nullopt;
    return address;
}

bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const auto n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool read_all(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const auto n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void set_timeout(int fd, std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Only a process of the same user may hand arguments over.
bool peer_is_this_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

std::string encode_payload(const HandOver& hand_over) {
    std::string payload = hand_over.cwd;
    for (const auto& arg : hand_over.args) {
        payload.push_back('\0');
        payload += arg;
    }
    return payload;
}

std::optional<HandOver> decode_payload(std::uint32_t kind, std::string_view payload) {
    std::vector<std::string> parts;
    if (kind == kKindZeroSeparated) {
        parts = split(payload, '\0');
    } else if (kind == kKindBarSeparated) {
        parts = split(payload.substr(0, payload.find('\0')), '|');
    } else {
        return std::nullopt;
    }
    HandOver h;
    h.cwd = std::move(parts.front());
    h.args.assign(std::make_move_iterator(parts.begin() + 1), std::make_move_iterator(parts.end()));
    return h;
}

std::string unreachable_text(const fs::path& folder) {
    return "larkspin: the player already runs on the data folder " + folder.string() +
           " but did not answer this launch; nothing was started, and the launch's files were not handed over. "
           "Try again once the running player answers, or end it first.";
}

// The folder and the arguments go over as the system gives their bytes, not
// turned into replacement characters: a file name that is not UTF-8 then still
// names its file in the running instance, as it would in a first launch, and
// wherever such a name is shown the JSON writer replaces those bytes.
HandOver this_launch(std::vector<std::string> args_with_program) {
    HandOver h;
    std::error_code ec;
    const auto cwd = fs::current_path(ec);
    if (!ec) h.cwd = cwd.string();
    h.args = std::move(args_with_program);
    return h;
}

struct Guard::Impl {
    base::UniqueFd lock;
    base::UniqueFd listener;
    fs::path socket_path;
    int wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> stopping{false};

    ~Impl() {
        stopping = true;
        if (wake[1] >= 0) {
            const char c = 0;
            [[maybe_unused]] auto n = ::write(wake[1], &c, 1);
        }
        if (thread.joinable()) thread.join();
        if (wake[0] >= 0) ::close(wake[0]);
        if (wake[1] >= 0) ::close(wake[1]);
        // Removed while the lock is still held, so it never removes a newer instance's socket.
        if (listener) ::unlink(socket_path.c_str());
    }

    void serve(OnHandOver& on_hand_over) {
        base::set_current_thread_name("larkspin-instance");
        for (;;) {
            pollfd fds[2] = {{listener.get(), POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (stopping || (fds[1].revents & POLLIN)) return;
            if (!(fds[0].revents & POLLIN)) continue;
            base::UniqueFd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!peer) {
                // Out of descriptors, the launch waiting has its connection
                // closed at once, rather than the poll spinning on it.
                const int error = errno;
                if (runtime::out_of_descriptors(error) && !runtime::refuse_one_connection(listener.get(), error))
                    std::this_thread::sleep_for(runtime::kStarvedAcceptPause);
                continue;
            }
            handle(peer.get(), on_hand_over);
        }
    }

    void handle(int fd, OnHandOver& on_hand_over) {
        if (!peer_is_this_user(fd)) {
            log::warn(kSingleInstanceLogTarget, "refused a hand-over from another user");
            return;
        }
        // A peer that stalls mid-message cannot hold the listener for long.
        set_timeout(fd, std::chrono::seconds(10));
        std::uint32_t header[2] = {0, 0};
        if (!read_all(fd, header, sizeof header)) return;
        if (header[1] > kMaxPayload) {
            log::warn(kSingleInstanceLogTarget, "refused an oversized hand-over", {{"bytes", header[1]}});
            return;
        }
        std::string payload(header[1], '\0');
        if (!read_all(fd, payload.data(), payload.size())) return;
        auto hand_over = decode_payload(header[0], payload);
        if (!hand_over) return;  // not a hand-over: ignored
        on_hand_over(std::move(*hand_over));
        write_all(fd, &kHandled, 1);
    }
};

Guard::Guard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Guard::~Guard() = default;

void Guard::listen(OnHandOver on_hand_over) {
    if (impl_->thread.joinable() || !impl_->listener) return;
    impl_->thread = std::thread([impl = impl_.get(), cb = std::move(on_hand_over)]() mutable { impl->serve(cb); });
}

namespace {

base::UniqueFd connect_once(const SocketAddress& address) {
    base::UniqueFd attempt(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (attempt &&
        ::connect(attempt.get(), reinterpret_cast<const sockaddr*>(&address.addr), sizeof address.addr) == 0)
        return attempt;
    return {};
}

// The second launch: finds the running instance's socket (it may still be
// starting), sends the hand-over and waits until it was handled.
HandOverResult hand_over_to_running(const fs::path& socket_path, const HandOver& self, const Waits& waits) {
    const std::string not_found = "single_instance detected an existing instance mutex, but the target window was not found within " +
                                  std::to_string(waits.looks * waits.look_interval.count()) + "ms";
    const auto address = socket_address(socket_path);
    if (!address) {
        log::warn(kSingleInstanceLogTarget, not_found);
        return HandOverResult::Unreachable;
    }
    base::UniqueFd fd;
    for (int look = 0; look < waits.looks && !fd; ++look) {
        if (look > 0) clock::sleep_for(waits.look_interval);
        fd = connect_once(*address);
    }
    if (!fd) {
        log::warn(kSingleInstanceLogTarget, not_found);
        return HandOverResult::Unreachable;
    }
    set_timeout(fd.get(), waits.send_timeout);
    const auto payload = encode_payload(self);
    const std::uint32_t header[2] = {kKindZeroSeparated, static_cast<std::uint32_t>(payload.size())};
    char answer = 0;
    const bool handled = write_all(fd.get(), header, sizeof header) && write_all(fd.get(), payload.data(), payload.size()) &&
                         read_all(fd.get(), &answer, 1) && answer == kHandled;
    if (!handled) {
        const int code = errno;
        log::warn(kSingleInstanceLogTarget, "single_instance failed to forward arguments to the running instance within " +
                               std::to_string(waits.send_timeout.count()) + "ms (error " + std::to_string(code) + ")");
        return HandOverResult::Unreachable;
    }
    return HandOverResult::Handled;
}

// The data folder is the user's own (made here when it does not exist yet); it
// is left as the user set it up, a link to a folder elsewhere included. Only its
// owner matters: the lock and the socket in it are private files.
tl::expected<void, std::string> ensure_own_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return tl::unexpected("cannot create " + folder.string() + ": " + ec.message());
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return tl::unexpected("cannot inspect " + folder.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return tl::unexpected(folder.string() + " is not a folder");
    if (st.st_uid != ::geteuid()) return tl::unexpected(folder.string() + " belongs to another user");
    return {};
}

enum class LockState { Unavailable, Free, Taken, Held };

void warn_unavailable(std::string err, const fs::path& path) {
    log::warn(kSingleInstanceLogTarget, "single instance unavailable; running without it",
              {{"err", std::move(err)}, {"path", path.string()}});
}

LockState lock_state(int fd, const fs::path& lock_path) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockState::Held;
    if (errno == EWOULDBLOCK) return LockState::Taken;
    warn_unavailable(std::strerror(errno), lock_path);
    return LockState::Unavailable;
}

// Opens the lock file in `folder` (making both when missing) and tries to take
// it; `lock` keeps it when held.
LockState try_lock(const fs::path& folder, base::UniqueFd& lock) {
    if (auto ready = ensure_own_folder(folder); !ready) {
        warn_unavailable(ready.error(), folder);
        return LockState::Unavailable;
    }
    const auto lock_path = folder / kLockName;
    lock = base::UniqueFd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) {
        warn_unavailable(std::strerror(errno), lock_path);
        return LockState::Unavailable;
    }
    return lock_state(lock.get(), lock_path);
}

// Whether the lock in `folder` is taken, making nothing: no lock file means no
// instance has run on this data folder. A lock this check could take is let go
// at once (Free).
LockState peek_lock(const fs::path& folder) {
    const auto lock_path = folder / kLockName;
    base::UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!lock) return LockState::Free;
    const auto state = lock_state(lock.get(), lock_path);
    return state == LockState::Held ? LockState::Free : state;
}

}  // namespace

std::optional<HandOverResult> hand_over_if_running(const fs::path& folder, const HandOver& self, const Waits& waits,
                                                   const std::function<void()>& before_hand_over) {
    if (peek_lock(folder) != LockState::Taken) return std::nullopt;
    if (before_hand_over) before_hand_over();
    return hand_over_to_running(folder / kSocketName, self, waits);
}

Outcome acquire_or_hand_over(const fs::path& folder, const HandOver& self, const Waits& waits) {
    Outcome outcome;
    base::UniqueFd lock;
    const auto state = try_lock(folder, lock);
    if (state == LockState::Unavailable) return outcome;
    const auto socket_path = folder / kSocketName;
    if (state == LockState::Taken) {
        outcome.another_instance = hand_over_to_running(socket_path, self, waits);
        return outcome;
    }

    auto impl = std::make_unique<Guard::Impl>();
    impl->lock = std::move(lock);
    impl->socket_path = socket_path;
    base::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // A socket left by an instance that died is stale: the lock says nobody owns it.
    ::unlink(socket_path.c_str());
    const auto address = socket_address(socket_path);
    if (!listener || !address ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address->addr), sizeof address->addr) != 0 ||
        ::listen(listener.get(), 16) != 0 || ::pipe2(impl->wake, O_CLOEXEC) != 0) {
        log::warn(kSingleInstanceLogTarget, "single instance cannot receive hand-overs", {{"err", std::string(std::strerror(errno))}});
    } else {
        ::chmod(socket_path.c_str(), 0600);
        impl->listener = std::move(listener);
        runtime::hold_descriptor_reserve();
    }
    outcome.guard = std::make_unique<Guard>(std::move(impl));
    return outcome;
}

}  // namespace larkspin::single_instance
