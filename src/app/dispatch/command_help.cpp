#include "app/dispatch/command_help.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/wire/type_label.hpp"

namespace larkspin::dispatch {
namespace {

constexpr std::string_view kNoArguments = "(no arguments)";

std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    out.resize(std::max(width, text.size()), ' ');
    return out;
}

std::string argument_summary(const CommandEntry& entry) {
    if (entry.arguments.empty()) return std::string(kNoArguments);
    std::string text;
    for (const auto& argument : entry.arguments) {
        if (!text.empty()) text += ", ";
        text += argument.key + ": " + argument.type(nullptr);
    }
    return text;
}

// The shape of the JSON arguments, every key with a stand-in value.
std::string usage_line(const CommandEntry& entry) {
    std::string line = "usage: larkspin call " + entry.name;
    if (entry.arguments.empty()) return line;
    line += " '{";
    for (std::size_t i = 0; i < entry.arguments.size(); ++i) {
        if (i > 0) line += ",";
        line += "\"" + entry.arguments[i].key + "\":…";
    }
    return line + "}'";
}

std::string_view kind_text(CommandKind kind) {
    return kind == CommandKind::Sync ? "runs at once and answers" : "runs as a task and answers when it ends";
}

std::string named_type_text(const wire::NamedType& type) {
    std::string text = "\n" + type.name + ", " + type.form + ":\n";
    for (const auto& line : type.lines) text += "  " + line + "\n";
    return text;
}

}  // namespace

std::string command_list_text(const CommandTable& table) {
    std::vector<const CommandEntry*> sorted;
    sorted.reserve(table.entries().size());
    for (const auto& entry : table.entries()) sorted.push_back(&entry);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
    std::string text;
    for (const auto* entry : sorted)
        text += padded(entry->name, CommandTable::kLongestName) + "  " + argument_summary(*entry) + "\n";
    return text;
}

std::string command_help_text(const CommandEntry& entry) {
    std::string text = entry.name + ": " + std::string(kind_text(entry.kind)) + "\n" + usage_line(entry) + "\n";
    if (entry.arguments.empty()) return text + std::string(kNoArguments) + "\n";
    std::size_t width = 0;
    for (const auto& argument : entry.arguments) width = std::max(width, argument.key.size());
    wire::TypeNotes notes;
    text += "\narguments:\n";
    for (const auto& argument : entry.arguments)
        text += "  " + padded(argument.key, width) + "  " + argument.type(&notes) + "\n";
    for (const auto& type : notes.named()) text += named_type_text(type);
    return text;
}

}  // namespace larkspin::dispatch
