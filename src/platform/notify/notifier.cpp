/*
 * Turns inotify's per-folder events into change callbacks for a whole folder tree. One Impl,
 * shared by the Notifier and its reading thread, holds both descriptors and the map from watch
 * descriptor to folder. Notifier::create opens the descriptors and starts the thread,
 * watch_recursive fills the map from the caller's thread, and the thread turns events back into
 * paths through that map, adding and dropping watches as folders come and go. Destruction sets a
 * flag and writes to an eventfd, because the thread waits in poll without a timeout.
 */
#include "platform/notify/notifier.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "core/base/thread_name.hpp"
#include "core/base/unique_fd.hpp"

namespace larkspin::notify {

namespace {

constexpr std::uint32_t kNotifierMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                        IN_ONLYDIR | IN_EXCL_UNLINK;

std::string notifier_errno_text(int err) { return std::strerror(err); }

// ENOSPC from inotify_add_watch means the per-user watch limit, not a full disk.
NotifyError notifier_add_error(const std::filesystem::path& dir, int err) {
    if (err == ENOSPC) {
        return {"cannot watch " + dir.string() +
                ": the system's limit of watched folders is reached (raise fs.inotify.max_user_watches)"};
    }
    return {"cannot watch " + dir.string() + ": " + notifier_errno_text(err)};
}

}  // namespace

struct Notifier::Impl {
    Handler handler;
    std::vector<std::string> skipped;
    int inotify_fd = -1;
    int stop_fd = -1;
    // Guards the map alone, which the caller's thread and the reading thread both use. It is not
    // recursive, so it must be released before add_tree, forget_tree or a callback is called.
    mutable std::mutex watches_mutex;
    std::unordered_map<int, std::filesystem::path> watches;  // watch descriptor -> folder
    std::thread thread;
    std::atomic<bool> stopping{false};

    ~Impl() {
        if (inotify_fd >= 0) ::close(inotify_fd);
        if (stop_fd >= 0) ::close(stop_fd);
    }

    bool is_skipped(const std::string& name) const {
        return std::find(skipped.begin(), skipped.end(), name) != skipped.end();
    }

    // Watches `top` and the folders below it. Only a failure on `top` itself
    // (when `fail_on_top`) or the watch limit ends the walk with an error.
    tl::expected<void, NotifyError> add_tree(const std::filesystem::path& top, bool follow_top, bool fail_on_top) {
        std::vector<std::filesystem::path> pending{top};
        bool first = true;
        while (!pending.empty()) {
            std::filesystem::path dir = std::move(pending.back());
            pending.pop_back();
            // Only the starting folder may be reached through a link. Below it links are refused,
            // so a link cycle cannot make the walk endless.
            const std::uint32_t mask = kNotifierMask | ((first && follow_top) ? 0U : IN_DONT_FOLLOW);
            const bool is_top = std::exchange(first, false);
            const int wd = ::inotify_add_watch(inotify_fd, dir.c_str(), mask);
            if (wd < 0) {
                const int err = errno;
                // The watch limit ends the walk at once, even on a subfolder. Watches placed
                // before that stay in the map and keep reporting.
                if (err == ENOSPC || (is_top && fail_on_top)) return tl::unexpected(notifier_add_error(dir, err));
                // A folder removed or replaced by a file before we got to it needs no watch.
                if (err != ENOENT && err != ENOTDIR && handler.on_error) handler.on_error(notifier_add_error(dir, err));
                continue;
            }
            {
                // inotify returns the same descriptor for a folder it already watches, so a second
                // walk overwrites the entry with the current path and adds no duplicate.
                std::lock_guard lock(watches_mutex);
                watches[wd] = dir;
            }
            // Listed only after its watch is in place: a subfolder created in between is found by
            // the listing, by an event, or by both. Listing first would leave a gap in which a new
            // one is missed.
            list_subfolders(dir, pending);
        }
        return {};
    }

    void list_subfolders(const std::filesystem::path& dir, std::vector<std::filesystem::path>& out) const {
        DIR* stream = ::opendir(dir.c_str());
        if (stream == nullptr) return;  // vanished or unreadable: its own watch still reports it
        while (const dirent* entry = ::readdir(stream)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || is_skipped(name)) continue;
            bool is_dir = entry->d_type == DT_DIR;
            // Some file systems leave the type unknown, so the entry itself is examined. A link to
            // a folder does not count as a folder.
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                is_dir = ::fstatat(::dirfd(stream), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (is_dir) out.push_back(dir / name);
        }
        ::closedir(stream);
    }

    // A folder renamed out of its place keeps its watches under the old names;
    // drop them (the new place, if inside the tree, is watched afresh).
    void forget_tree(const std::filesystem::path& top) {
        std::lock_guard lock(watches_mutex);
        for (auto it = watches.begin(); it != watches.end();) {
            // Compares whole path components, not text. With top /m/a, the watch on /m/a/b gives
            // "b" and top itself gives ".", so both go; /m/ab gives "../ab" and stays.
            const auto rel = it->second.lexically_relative(top);
            if (!rel.empty() && *rel.begin() != "..") {
                ::inotify_rm_watch(inotify_fd, it->first);
                it = watches.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::optional<std::filesystem::path> folder_of(int wd) const {
        std::lock_guard lock(watches_mutex);
        const auto it = watches.find(wd);
        if (it == watches.end()) return std::nullopt;
        return it->second;
    }

    void report(ChangeKind kind, std::filesystem::path path) {
        if (handler.on_change) handler.on_change(Change{kind, {std::move(path)}, false});
    }

    void handle_event(const inotify_event& event) {
        // An overflow event belongs to no watch (its descriptor is -1), so it must be handled
        // before the lookup, which would discard it.
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            if (handler.on_change) handler.on_change(Change{ChangeKind::Other, {}, true});
            return;
        }
        // The kernel sends this once a watch is gone. After forget_tree the entry is already
        // erased and this does nothing; after a deletion or unmount it is the step that removes
        // it.
        if ((event.mask & IN_IGNORED) != 0) {
            std::lock_guard lock(watches_mutex);
            watches.erase(event.wd);
            return;
        }
        const auto folder = folder_of(event.wd);
        if (!folder) return;  // a watch we have already dropped
        // An event about an entry inside the folder carries its name; one about the watched folder
        // itself has none and reports the folder's own path.
        const bool named = event.len > 0 && event.name[0] != '\0';
        std::filesystem::path path = named ? *folder / event.name : *folder;
        const bool is_dir = (event.mask & IN_ISDIR) != 0;
        if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
            // Watches are sought before the change is reported, so a slow callback does not delay
            // them. A skipped folder gets no watch but is still reported.
            if (is_dir && named && !is_skipped(event.name)) {
                auto added = add_tree(path, false, false);
                if (!added && handler.on_error) handler.on_error(added.error());
            }
            report((event.mask & IN_CREATE) != 0 ? ChangeKind::Create : ChangeKind::Modify, std::move(path));
        } else if ((event.mask & IN_MOVED_FROM) != 0) {
            // Without this the old watches would go on reporting under the old path. The folder's
            // own IN_MOVE_SELF then finds no entry and is ignored.
            if (is_dir) forget_tree(path);
            report(ChangeKind::Modify, std::move(path));
        } else if ((event.mask & (IN_DELETE | IN_DELETE_SELF | IN_UNMOUNT)) != 0) {
            // A deleted subfolder can arrive twice, as IN_DELETE from its parent's watch and
            // IN_DELETE_SELF from its own, so Remove may repeat for one path.
            report(ChangeKind::Remove, std::move(path));
        } else if ((event.mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVE_SELF)) != 0) {
            report(ChangeKind::Modify, std::move(path));
        }
    }

    void run() {
        base::set_current_thread_name("larkspin-notify");
        alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
        for (;;) {
            std::array<pollfd, 2> fds{pollfd{inotify_fd, POLLIN, 0}, pollfd{stop_fd, POLLIN, 0}};
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                if (handler.on_error) handler.on_error({"waiting for changes failed: " + notifier_errno_text(errno)});
                return;
            }
            if ((fds[1].revents & POLLIN) != 0) return;
            if ((fds[0].revents & POLLIN) == 0) continue;
            const ssize_t got = ::read(inotify_fd, buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                if (handler.on_error) handler.on_error({"reading changes failed: " + notifier_errno_text(errno)});
                return;
            }
            // The flag is looked at between events, so destroying the notifier inside a callback
            // leaves the rest of the buffer unhandled.
            for (ssize_t at = 0; at < got && !stopping.load();) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                handle_event(*event);
                // The name is padded and len counts the padding: "a.mp3" takes 16 bytes, so the
                // next event starts 16 + 16 = 32 bytes on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
};

tl::expected<std::unique_ptr<Notifier>, NotifyError> Notifier::create(Handler handler,
                                                                       std::vector<std::string> skipped_dir_names) {
    base::UniqueFd inotify_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (inotify_fd.get() < 0) {
        const int err = errno;
        if (err == EMFILE) {
            return tl::unexpected(NotifyError{
                "the system's limit of change notifiers is reached (raise fs.inotify.max_user_instances)"});
        }
        return tl::unexpected(NotifyError{notifier_errno_text(err)});
    }
    base::UniqueFd stop_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (stop_fd.get() < 0) return tl::unexpected(NotifyError{notifier_errno_text(errno)});
    auto impl = std::make_shared<Impl>();
    impl->handler = std::move(handler);
    impl->skipped = std::move(skipped_dir_names);
    // From here Impl's destructor closes both descriptors; an earlier return leaves that to
    // UniqueFd. They must be set before the thread starts, since run reads them without a lock.
    impl->inotify_fd = inotify_fd.release();
    impl->stop_fd = stop_fd.release();
    // The thread shares the state, so a notifier destroyed from its own callback
    // leaves the thread something valid to finish with.
    impl->thread = std::thread([impl] { impl->run(); });
    return std::unique_ptr<Notifier>(new Notifier(std::move(impl)));
}

Notifier::Notifier(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Notifier::~Notifier() {
    // The flag stops a batch of events in progress, and the write wakes a thread waiting in poll.
    // Each covers a case the other does not.
    impl_->stopping.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(impl_->stop_fd, &one, sizeof one);
    if (impl_->thread.get_id() == std::this_thread::get_id()) {
        // Destroyed from its own callback: the thread ends once the callback
        // returns and frees the shared state itself.
        impl_->thread.detach();
        return;
    }
    if (impl_->thread.joinable()) impl_->thread.join();
}

// The root is not checked against the skipped names; those apply to folders found below it.
tl::expected<void, NotifyError> Notifier::watch_recursive(const std::filesystem::path& root) {
    return impl_->add_tree(root, true, true);
}

std::size_t Notifier::watch_count() const {
    std::lock_guard lock(impl_->watches_mutex);
    return impl_->watches.size();
}

}  // namespace larkspin::notify
