#pragma once
// The interpreter's form of a loaded module, shared by the adapter's sources only
// (they alone include the interpreter's headers).
#include <cstdint>
#include <string>
#include <vector>

#include "core/wasm/engine/engine.hpp"
#include "wabt/interp/interp.h"

namespace larkspin::wasm {

struct Module::Loaded {
    wabt::interp::ModuleDesc desc;
    std::vector<ImportInfo> imports;
    std::vector<ExportInfo> exports;
    std::uint32_t own_imports = 0;
    std::string memory_over_limit;
};

namespace wabt_types {

ValueType value_type(wabt::Type type);
wabt::Type interp_type(ValueType type);
FuncType func_type(const wabt::interp::FuncType& type);
wabt::interp::FuncType interp_func_type(const FuncType& type);
ExternKind extern_kind(wabt::ExternalKind kind);

}  // namespace wabt_types
}  // namespace larkspin::wasm
