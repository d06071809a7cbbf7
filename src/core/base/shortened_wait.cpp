/*
 * Overrides a wait's length through one atomic, where -1 means that no override is active.
 */
#include "core/base/shortened_wait.hpp"

#include <cstdlib>

namespace larkspin::base {

ShortenedWait::ShortenedWait(TestableWait& wait, std::chrono::milliseconds length) : wait_(wait) {
    long long none = -1;
    // The exchange succeeds only from -1; a length of -5 ms is stored as 0, since a negative value
    // would read as inactive.
    if (!wait_.shortened_ms_.compare_exchange_strong(none, length.count() < 0 ? 0 : length.count())) std::abort();
}

ShortenedWait::~ShortenedWait() { wait_.shortened_ms_.store(-1); }

}  // namespace larkspin::base
