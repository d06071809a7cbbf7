/*
 * Keeps one shared wait that ScopedBusyBudget shortens and busy_budget reads.
 */
#include "core/db/busy_budget.hpp"

#include <algorithm>

namespace larkspin::db {
namespace {

base::TestableWait g_busy_budget{kBusyBudget};

}  // namespace

std::chrono::milliseconds busy_budget(std::chrono::milliseconds wanted) noexcept {
    // The minimum never lengthens a wait: 100 ms wanted under a 300 ms budget stays 100 ms.
    return g_busy_budget.shortened() ? std::min(wanted, g_busy_budget.length()) : wanted;
}

ScopedBusyBudget::ScopedBusyBudget(std::chrono::milliseconds budget)
    : shortened_(g_busy_budget, budget) {}

ScopedBusyBudget::~ScopedBusyBudget() = default;

}  // namespace larkspin::db
