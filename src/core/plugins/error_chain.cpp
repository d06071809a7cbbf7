/*
 * Flattens an error and its causes into one line in a single pass, comparing each cause with the
 * text just before it.
 */
#include "core/plugins/error_chain.hpp"

#include <cstddef>
#include <string_view>

namespace larkspin::plugins {
namespace {

constexpr std::size_t kErrorChainMaxCauses = 8;
constexpr std::string_view kErrorChainCut = ": \u2026";

// Whether `previous` already says `cause`: the same text, or a text ending in ": cause".
bool error_chain_repeats(std::string_view previous, std::string_view cause) {
    if (previous == cause) return true;
    // Also keeps the unsigned subtraction below from wrapping. With "io: denied" and "denied", 10
    // - 6 - 2 = 2 leaves the tail ": denied", a repeat.
    if (previous.size() < cause.size() + 2) return false;
    const std::string_view tail = previous.substr(previous.size() - cause.size() - 2);
    return tail.starts_with(": ") && tail.substr(2) == cause;
}

}  // namespace

std::string error_chain_text(const ChainedError& error) {
    std::string out = error.text;
    std::string_view previous = error.text;
    for (std::size_t i = 0; i < error.causes.size(); ++i) {
        if (i == kErrorChainMaxCauses) {
            out += kErrorChainCut;
            break;
        }
        const std::string& cause = error.causes[i];
        if (!error_chain_repeats(previous, cause)) {
            out += ": ";
            out += cause;
        }
        // Moves on even past a skipped cause, so "a: b" with the causes "b" and "b" gives just "a:
        // b".
        previous = cause;
    }
    return out;
}

}  // namespace larkspin::plugins
