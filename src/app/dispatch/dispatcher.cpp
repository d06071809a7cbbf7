#include "app/dispatch/dispatcher.hpp"

namespace larkspin::dispatch {

bool invoke_handler(const CommandTable& table, framework::CommandCall&& call) {
    const CommandEntry* entry = table.find(call.name);
    if (entry == nullptr) return false;
    entry->handler(std::move(call));
    return true;
}

framework::InvokeHandler make_invoke_handler(std::shared_ptr<const CommandTable> table) {
    return [table = std::move(table)](framework::CommandCall&& call) {
        return invoke_handler(*table, std::move(call));
    };
}

}  // namespace larkspin::dispatch
