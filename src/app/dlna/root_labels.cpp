/*
 * Readers copy all titles under a shared lock, so none sees a half-finished replace.
 */
#include "app/dlna/root_labels.hpp"

#include <mutex>

namespace larkspin::dlna {

RootLabels SharedLabels::snapshot() const {
    std::shared_lock lock(mutex_);
    return labels_;
}

void SharedLabels::replace(RootLabels labels) {
    std::unique_lock lock(mutex_);
    labels_ = std::move(labels);
}

}  // namespace larkspin::dlna
