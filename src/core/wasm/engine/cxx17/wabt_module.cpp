// Loading core modules into the interpreter's form.
#include <utility>

#include "core/wasm/engine/cxx17/loaded_module.hpp"
#include "core/wasm/engine/metering.hpp"
#include "wabt/binary-reader.h"
#include "wabt/error.h"
#include "wabt/feature.h"
#include "wabt/interp/binary-reader-interp.h"

namespace larkspin::wasm {

namespace wabt_types {

// Any type outside the six named ones falls to the default and becomes ExternRef, so the mapping
// is total but not reversible for such types.
ValueType value_type(wabt::Type type) {
    switch (type) {
        case wabt::Type::I32: return ValueType::I32;
        case wabt::Type::I64: return ValueType::I64;
        case wabt::Type::F32: return ValueType::F32;
        case wabt::Type::F64: return ValueType::F64;
        case wabt::Type::V128: return ValueType::V128;
        case wabt::Type::FuncRef: return ValueType::FuncRef;
        default: return ValueType::ExternRef;
    }
}

wabt::Type interp_type(ValueType type) {
    switch (type) {
        case ValueType::I32: return wabt::Type::I32;
        case ValueType::I64: return wabt::Type::I64;
        case ValueType::F32: return wabt::Type::F32;
        case ValueType::F64: return wabt::Type::F64;
        case ValueType::V128: return wabt::Type::V128;
        case ValueType::FuncRef: return wabt::Type::FuncRef;
        case ValueType::ExternRef: break;
    }
    // ExternRef leaves the switch to reach this return, so a value outside the enumerators also
    // gives ExternRef.
    return wabt::Type::ExternRef;
}

FuncType func_type(const wabt::interp::FuncType& type) {
    FuncType out;
    for (const wabt::Type t : type.params) out.params.push_back(value_type(t));
    for (const wabt::Type t : type.results) out.results.push_back(value_type(t));
    return out;
}

wabt::interp::FuncType interp_func_type(const FuncType& type) {
    wabt::interp::ValueTypes params;
    wabt::interp::ValueTypes results;
    for (const ValueType t : type.params) params.push_back(interp_type(t));
    for (const ValueType t : type.results) results.push_back(interp_type(t));
    return wabt::interp::FuncType(std::move(params), std::move(results));
}

ExternKind extern_kind(wabt::ExternalKind kind) {
    switch (kind) {
        case wabt::ExternalKind::Func: return ExternKind::Func;
        case wabt::ExternalKind::Table: return ExternKind::Table;
        case wabt::ExternalKind::Memory: return ExternKind::Memory;
        case wabt::ExternalKind::Global: return ExternKind::Global;
        case wabt::ExternalKind::Tag: break;
    }
    return ExternKind::Tag;
}

}  // namespace wabt_types

namespace {

// The kind test has to come before the downcast, which is valid only for a function type. Tables,
// memories, globals and tags get an empty signature, the same value as a function with no
// parameters and no results, so callers tell them apart by kind.
FuncType signature_of(const wabt::interp::ExternType& type) {
    if (type.kind != wabt::ExternalKind::Func) return {};
    return wabt_types::func_type(static_cast<const wabt::interp::FuncType&>(type));
}

// Keeps only the first message; the fallback covers a failed read that recorded none.
std::string first_error(const wabt::Errors& errors) {
    if (errors.empty()) return "invalid module";
    return errors.front().message;
}

}  // namespace

const std::vector<ImportInfo>& Module::imports() const { return loaded_->imports; }
const std::vector<ExportInfo>& Module::exports() const { return loaded_->exports; }

// Meters the bytes first, then parses the metered copy, so the description that instances are
// built from already carries the fuel accounting. Failure at either step is a Load error.
tl::expected<Module, EngineError> Engine::load_module(const std::uint8_t* bytes, std::size_t size) const {
    // The byte limit becomes whole 64 KiB pages, rounded down: 1,000,000 bytes gives 15.
    auto metered = instrument_module(bytes, size, limits_.memory / 65536);
    if (!metered) return tl::unexpected(EngineError{EngineError::Kind::Load, metered.error()});

    auto loaded = std::make_shared<Module::Loaded>();
    wabt::Errors errors;
    wabt::ReadBinaryOptions options;
    // A malformed custom section, such as a bad name section, does not fail the load.
    options.fail_on_custom_section_error = false;
    const wabt::Result read = wabt::interp::ReadBinaryInterp("plugin", metered->bytes.data(), metered->bytes.size(),
                                                             options, &errors, &loaded->desc);
    if (wabt::Failed(read)) return tl::unexpected(EngineError{EngineError::Kind::Load, first_error(errors)});

    loaded->own_imports = metered->own_imports;
    // An oversized memory does not fail the load: the message is kept, and Store::instantiate
    // refuses the module when it is not empty.
    loaded->memory_over_limit = std::move(metered->memory_over_limit);
    const auto& imports = loaded->desc.imports;
    // The description also holds the metering imports, which follow the module's own and which
    // Store::instantiate supplies itself (fuel, then check). Stopping at own_imports hides them:
    // with 3 own imports out of 5, callers see 3.
    for (std::size_t i = 0; i < imports.size() && i < loaded->own_imports; ++i) {
        const wabt::interp::ImportType& t = imports[i].type;
        loaded->imports.push_back({t.module, t.name, wabt_types::extern_kind(t.type->kind), signature_of(*t.type)});
    }
    for (const wabt::interp::ExportDesc& e : loaded->desc.exports) {
        loaded->exports.push_back(
            {e.type.name, wabt_types::extern_kind(e.type.type->kind), signature_of(*e.type.type)});
    }
    return Module(std::move(loaded));
}

}  // namespace larkspin::wasm
