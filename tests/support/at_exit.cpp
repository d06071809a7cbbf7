#include "support/at_exit.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace larkspin::test {
namespace {

class Registry {
public:
    void add(const AtExit* owner, std::function<void()> work) {
        std::lock_guard lock(mutex_);
        entries_[owner] = Entry{::getpid(), ++made_, std::move(work)};
    }
    void remove(const AtExit* owner) {
        std::lock_guard lock(mutex_);
        entries_.erase(owner);
    }
    // One at a time, each taken off the list before it runs: a work that ends
    // another owner (a server's stop that destroys its process) drops that
    // owner's work rather than leaving it to run on a destroyed object.
    void run_own() {
        while (auto work = take_newest_own()) (*work)();
    }

private:
    struct Entry {
        pid_t maker;
        std::uint64_t order;
        std::function<void()> work;
    };

    std::optional<std::function<void()>> take_newest_own() {
        std::lock_guard lock(mutex_);
        auto newest = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.maker == ::getpid() && (newest == entries_.end() || it->second.order > newest->second.order))
                newest = it;
        if (newest == entries_.end()) return std::nullopt;
        auto work = std::move(newest->second.work);
        entries_.erase(newest);
        return work;
    }

    std::mutex mutex_;
    std::map<const AtExit*, Entry> entries_;
    std::uint64_t made_ = 0;
};

Registry& registry() {
    // Never destroyed, so an owner that a static destructor ends still finds it.
    static Registry* made = [] {
        auto* r = new Registry;
        std::atexit([] { registry().run_own(); });
        return r;
    }();
    return *made;
}

}  // namespace

AtExit::AtExit(std::function<void()> work) { registry().add(this, std::move(work)); }

AtExit::~AtExit() { registry().remove(this); }

}  // namespace larkspin::test
