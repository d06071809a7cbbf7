#include "core/db/busy_budget.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace larkspin::db {
namespace {

// Milliseconds of the active ScopedBusyBudget, or -1 while none is.
std::atomic<long long> g_busy_budget_override{-1};

}  // namespace

std::chrono::milliseconds busy_budget(std::chrono::milliseconds wanted) noexcept {
    const long long ms = g_busy_budget_override.load();
    return ms < 0 ? wanted : std::min(wanted, std::chrono::milliseconds(ms));
}

ScopedBusyBudget::ScopedBusyBudget(std::chrono::milliseconds budget) {
    long long none = -1;
    if (!g_busy_budget_override.compare_exchange_strong(none, budget.count() < 0 ? 0 : budget.count())) std::abort();
}

ScopedBusyBudget::~ScopedBusyBudget() { g_busy_budget_override.store(-1); }

}  // namespace larkspin::db
