#include "core/wasm/engine/engine.hpp"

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

}  // namespace larkspin::wasm
