#include "platform/framework/managed_state.hpp"

namespace larkspin::framework {

void ManagedState::release_all() {
    for (;;) {
        std::shared_ptr<void> object;
        {
            std::lock_guard lock(mutex_);
            released_ = true;
            if (order_.empty()) return;
            auto node = objects_.extract(order_.back());
            order_.pop_back();
            if (!node.empty()) object = std::move(node.mapped());
        }
        object.reset();  // outside the lock: the destructor may look up the others
    }
}

}  // namespace larkspin::framework
