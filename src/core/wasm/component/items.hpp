#pragma once
// What a component imports and exports once its indices are resolved: functions with
// their types, types, instances with their named exports, components and core
// modules. Built by the elaborator; immutable and shareable.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/wasm/component/value_type.hpp"

namespace larkspin::wasm::component {

struct InstanceType;
using InstanceTypeRef = std::shared_ptr<const InstanceType>;
struct ComponentShape;
using ComponentShapeRef = std::shared_ptr<const ComponentShape>;

// An entry of a type index space.
struct DefinedType {
    enum class Kind : std::uint8_t { Value, Func, Instance, Component, Resource };
    Kind kind = Kind::Value;
    ValTypeRef value;
    FuncTypeRef func;
    InstanceTypeRef instance;
    ComponentShapeRef component;
    std::shared_ptr<const ResourceType> resource;
};

struct Item {
    enum class Kind : std::uint8_t { Func, Type, Instance, Component, CoreModule };
    Kind kind = Kind::Func;
    FuncTypeRef func;           // Func
    DefinedType type;           // Type
    InstanceTypeRef instance;   // Instance
    ComponentShapeRef component;  // Component (its imports and exports)
};

struct NamedItem {
    std::string name;
    Item item;
};

struct InstanceType {
    std::vector<NamedItem> exports;
    // The export named `name`, or null.
    const Item* find(std::string_view name) const noexcept;
};

// A component's imports and exports, as a component type or an elaborated
// definition states them.
struct ComponentShape {
    std::vector<NamedItem> imports;
    std::vector<NamedItem> exports;
};

// "function", "type", "instance", "component", "core module"
std::string_view item_kind_text(Item::Kind kind) noexcept;

}  // namespace larkspin::wasm::component
