#include "app/dispatch/dispatcher.hpp"

#include <utility>

namespace larkspin::dispatch {

bool invoke_handler(const CommandTable& table, framework::CommandCall&& call) {
    const CommandEntry* entry = table.find(call.name);
    if (entry == nullptr) return false;
    entry->handler(std::move(call));
    return true;
}

framework::InvokeHandler make_invoke_handler(std::shared_ptr<const CommandTable> table,
                                             std::function<void()> after_answer) {
    if (!after_answer) {
        return [table = std::move(table)](framework::CommandCall&& call) {
            return invoke_handler(*table, std::move(call));
        };
    }
    return [table = std::move(table), after_answer = std::move(after_answer)](framework::CommandCall&& call) {
        const CommandEntry* entry = table->find(call.name);
        if (entry == nullptr) return false;
        call.reply = framework::ReplyHandle([inner = std::move(call.reply), after_answer](framework::Reply reply) mutable {
            inner.send(std::move(reply));
            after_answer();
        });
        entry->handler(std::move(call));
        return true;
    };
}

}  // namespace larkspin::dispatch
