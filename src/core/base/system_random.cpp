/*
 * Fills a buffer from getrandom, calling it until every byte is there or a real error ends the
 * loop.
 */
#include "core/base/system_random.hpp"

#include <sys/random.h>

#include <cerrno>

namespace larkspin::base {

bool fill_system_random(std::span<unsigned char> out) noexcept
{
    std::size_t filled = 0;
    while (filled < out.size()) {
        const auto n = getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A call may return fewer bytes than asked: after 256 of 300, the next one asks for the
        // remaining 44.
        filled += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace larkspin::base
