#pragma once
// The fixed table of named commands the interface can call. Each command is
// registered once, in its group's file, with its kind and parameters; the
// dispatcher only ever looks names up here.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework/command_call.hpp"

namespace larkspin::wire {
class TypeNotes;
}

namespace larkspin::dispatch {

// Synchronous commands run and answer on the event-loop thread; asynchronous ones
// run as tasks on the shared runtime and answer when they finish.
enum class CommandKind { Sync, Async };

using CommandHandler = std::function<void(framework::CommandCall&&)>;

// The JSON form of a value ("integer", "optional array of string", a record's
// name); with notes, the records, enumerations and unions it names are described
// there too.
using TypeLabel = std::string (*)(wire::TypeNotes* notes);

// One key of a command's JSON arguments. The type's label comes from the type the
// command binds the key to, so what the command line prints cannot drift from
// what a call must send.
struct ArgumentSpec {
    std::string key;
    TypeLabel type = nullptr;
};

struct CommandEntry {
    std::string name;
    CommandKind kind = CommandKind::Async;
    // Parameter names in declaration order: camelCase argument keys and the
    // injected names ("state", "app", "registry", ...).
    std::vector<std::string> params;
    // The argument keys alone (no injected names), in declaration order.
    std::vector<ArgumentSpec> arguments;
    // Binds the call's parameters, runs the command and answers the call.
    CommandHandler handler;
};

// Built once at start-up, read-only afterwards: any thread may look names up.
class CommandTable {
public:
    // Names are 9 to 36 bytes; anything outside that range is never a command.
    static constexpr std::size_t kShortestName = 9;
    static constexpr std::size_t kLongestName = 36;

    // Adds a command. A second entry with the same name is a programming error and
    // aborts start-up with a message.
    void add(CommandEntry entry);

    // Exact, case-sensitive lookup; null for an unknown name.
    const CommandEntry* find(std::string_view name) const;

    const std::vector<CommandEntry>& entries() const { return entries_; }

private:
    std::vector<CommandEntry> entries_;
    // Indices into entries_, bucketed by name length.
    std::vector<std::size_t> by_length_[kLongestName + 1];
};

}  // namespace larkspin::dispatch
