/*
 * Keeps one stop token per thread, which scopes swap in and put back, so nested scopes must end in
 * reverse order.
 */
#include "core/base/read_stop.hpp"

#include <utility>

namespace larkspin::base {
namespace {

// A default token has no stop state, so it answers false.
thread_local std::stop_token t_read_stop;

}  // namespace

ReadStopScope::ReadStopScope(std::stop_token token) noexcept : previous_(std::exchange(t_read_stop, std::move(token))) {}

ReadStopScope::~ReadStopScope() { t_read_stop = std::move(previous_); }

bool read_stop_requested() noexcept { return t_read_stop.stop_requested(); }

}  // namespace larkspin::base
