#pragma once
// Internal to the logging modules: the filter and logger that logging_init installs
// once for the process, read by log::write.
#include <memory>

#include <spdlog/fwd.h>

#include "core/logging/filter.hpp"

namespace larkspin::logging::detail {

struct Installed {
    LogFilter filter;
    std::shared_ptr<spdlog::logger> logger;
};

// Null until logging_init has run.
const Installed* installed() noexcept;

// Installs `value` for the rest of the process; false (and `value` is discarded)
// when something was installed before.
bool install(std::unique_ptr<Installed> value) noexcept;

}  // namespace larkspin::logging::detail
