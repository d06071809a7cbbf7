#pragma once
// The size of a listing's last answer, so the next answer of the same listing
// is written into room made once. A whole-library text is tens of megabytes:
// growing it by doubling holds the old and the new buffer at once on every
// step, and leaves up to half the last buffer unused.
#include <cstddef>
#include <mutex>
#include <optional>

namespace larkspin::library {

// Remembers one listing, named by `Key` (its filters, say); any thread.
template <class Key>
class ListingSizeHint {
public:
    // The room to make for `key`'s text: a little over the last size, or none
    // for another listing than the last.
    std::size_t room(const Key& key) const {
        std::lock_guard lock(mutex_);
        return key_ == key ? bytes_ + bytes_ / 32 : 0;
    }
    void note(const Key& key, std::size_t bytes) {
        std::lock_guard lock(mutex_);
        key_ = key;
        bytes_ = bytes;
    }

private:
    mutable std::mutex mutex_;
    std::optional<Key> key_;
    std::size_t bytes_ = 0;
};

}  // namespace larkspin::library
