#pragma once
// The registry of shared objects, looked up by type. Each type is registered once
// during start-up and never replaced; commands ask for what they need and get a
// clear refusal when it is not there yet.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace larkspin::framework {

// Thread-safe: registration happens on the main thread during start-up, lookups
// from any thread afterwards.
class ManagedState {
public:
    // Registers `value` under its type. Returns false (and keeps the first object)
    // when that type is already registered, or after release_all().
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        const std::type_index type(typeid(T));
        if (released_ || !objects_.emplace(type, std::shared_ptr<void>(std::move(value))).second) return false;
        order_.push_back(type);
        return true;
    }

    // The registered object of type T, or null when none is registered.
    template <class T>
    std::shared_ptr<T> try_get() const {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(std::type_index(typeid(T)));
        if (it == objects_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    // The orderly exit: lets go of every object, the last registered first, each
    // outside the lock, so an object's destructor (which may stop and join its
    // threads) still finds the objects registered before it. An object that
    // someone else still holds lives on with them. Lookups answer null for what
    // has been let go; registration after this is refused.
    void release_all();

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
    std::vector<std::type_index> order_;  // registration order
    bool released_ = false;
};

}  // namespace larkspin::framework
