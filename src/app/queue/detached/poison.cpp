/*
 * Compares the number of exceptions in flight at both ends of an operation, so a guard built
 * during unwinding reacts only to new failures.
 */
#include "app/queue/detached/poison.hpp"

namespace larkspin::queue::detached {

SessionPoisoned::SessionPoisoned() : std::runtime_error("detached session poisoned") {}

PoisonGuard::PoisonGuard(bool& poisoned) : poisoned_(poisoned), exceptions_at_start_(std::uncaught_exceptions()) {
    if (poisoned_) throw SessionPoisoned();
}

PoisonGuard::~PoisonGuard() {
    if (std::uncaught_exceptions() > exceptions_at_start_) poisoned_ = true;
}

}  // namespace larkspin::queue::detached
