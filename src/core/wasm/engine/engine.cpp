/*
 * Tags and compares core values, words engine failures for callers, and links a module to a table
 * of host functions. Imports are resolved in declared order and each match is registered in the
 * store, so the list lines up by position when Store::instantiate takes it. The first import that
 * cannot be matched ends the work before anything is instantiated.
 */
#include "core/wasm/engine/engine.hpp"

#include <algorithm>
#include <utility>

namespace larkspin::wasm {

ValueType type_of(const Value& value) { return static_cast<ValueType>(value.index()); }

bool operator==(const FuncType& a, const FuncType& b) { return a.params == b.params && a.results == b.results; }

Engine::Engine(RuntimeLimits limits, EpochSource epoch) : limits_(limits), epoch_(std::move(epoch)) {}

std::string call_failure_text(const EngineError& error) {
    switch (error.kind) {
        case EngineError::Kind::Load: return error.message;
        case EngineError::Kind::Instantiate: return "instantiate: " + error.message;
        case EngineError::Kind::Trap: return "trap: " + error.message;
    }
    return error.message;
}

tl::expected<InstanceHandle, EngineError> instantiate_with_host(Store& store, const Module& module,
                                                                const HostTable& table) {
    std::vector<Extern> imports;
    imports.reserve(module.imports().size());
    for (const ImportInfo& import : module.imports()) {
        // If two entries share a module and name, the first in the table wins.
        const auto entry = std::find_if(table.begin(), table.end(), [&](const HostFunctionEntry& e) {
            return e.module == import.module && e.name == import.name;
        });
        const std::string name = "`" + import.module + "`.`" + import.name + "`";
        if (entry == table.end() || import.kind != ExternKind::Func)
            return tl::unexpected(EngineError{EngineError::Kind::Instantiate, "unknown import " + name});
        // Spelled as a negated == because the header declares no !=, which C++17 would not derive.
        if (!(entry->type == import.func))
            return tl::unexpected(EngineError{EngineError::Kind::Instantiate, "import " + name + " has the wrong type"});
        imports.push_back(store.host_function(entry->type, entry->callback));
    }
    return store.instantiate(module, imports);
}

}  // namespace larkspin::wasm
