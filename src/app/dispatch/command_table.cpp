#include "app/dispatch/command_table.hpp"

#include <cstdio>
#include <cstdlib>

namespace larkspin::dispatch {

void CommandTable::add(CommandEntry entry) {
    const auto length = entry.name.size();
    if (length < kShortestName || length > kLongestName || find(entry.name) != nullptr) {
        std::fprintf(stderr, "larkspin: command table: bad or duplicate command name %s\n", entry.name.c_str());
        std::abort();
    }
    by_length_[length].push_back(entries_.size());
    entries_.push_back(std::move(entry));
}

const CommandEntry* CommandTable::find(std::string_view name) const {
    if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
    for (auto index : by_length_[name.size()]) {
        if (entries_[index].name == name) return &entries_[index];
    }
    return nullptr;
}

}  // namespace larkspin::dispatch
