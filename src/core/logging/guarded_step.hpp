#pragma once
// One step of a long-lived task on the runtime, kept from ending the task: a
// step that throws is logged at warning level with `failed`, and `recover`
// schedules the task's next attempt; a recovery that throws too is logged at
// error level with `stopped`, and the task ends there.
#include <exception>
#include <string_view>

#include "core/base/exception_text.hpp"
#include "core/logging/log.hpp"

namespace larkspin::log {

template <class Step, class Recover>
void guarded_step(std::string_view target, std::string_view failed, std::string_view stopped, Step&& step,
                  Recover&& recover) {
    try {
        step();
    } catch (...) {
        log::warn(target, failed, {{"err", base::exception_text(std::current_exception())}});
        try {
            recover();
        } catch (...) {
            log::error(target, stopped, {{"err", base::exception_text(std::current_exception())}});
        }
    }
}

}  // namespace larkspin::log
