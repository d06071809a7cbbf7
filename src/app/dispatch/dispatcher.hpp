#pragma once
#include <functional>
#include <memory>

#include "app/dispatch/command_table.hpp"
#include "platform/framework/command_call.hpp"

namespace larkspin::dispatch {

// Hands a call to its command's handler by name alone. Returns false, with the
// call released unanswered, when the name is not a command; the bridge then
// answers "Command <name> not found".
bool invoke_handler(const CommandTable& table, framework::CommandCall&& call);

// The handler installed on the bridge. `after_answer`, when given, runs on the
// answering thread once each call of a known command has been answered.
framework::InvokeHandler make_invoke_handler(std::shared_ptr<const CommandTable> table,
                                             std::function<void()> after_answer = {});

}  // namespace larkspin::dispatch
