#pragma once
// A component as its binary states it: the definitions of each section in file order,
// with every reference still an index into an index space. Core modules inside are
// kept as byte ranges of the decoded buffer, for the engine to compile; nested
// components are decoded in full. Plain data; the elaborator gives it meaning.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace larkspin::wasm::component {

enum class CoreSort : std::uint8_t { Func, Table, Memory, Global, Tag, Type, Module, Instance };
enum class Sort : std::uint8_t { Core, Func, Value, Type, Component, Instance };

struct SortIndex {
    Sort sort = Sort::Func;
    CoreSort core_sort = CoreSort::Func;  // when sort is Core
    std::uint32_t index = 0;
};

// A value type as written: a primitive (kind 0 to 13 of TypeKind) or a type index.
struct RawValType {
    bool is_index = false;
    std::uint8_t primitive = 0;  // TypeKind value when !is_index
    std::uint32_t index = 0;
};

struct RawLabelled {
    std::string label;
    std::optional<RawValType> type;  // always set for record fields and parameters
};

struct RawDefValType {
    enum class Kind : std::uint8_t { Primitive, Record, Variant, List, FixedList, Tuple, Flags, Enum,
                                     Option, Result, Own, Borrow };
    Kind kind = Kind::Primitive;
    std::uint8_t primitive = 0;
    std::vector<RawLabelled> fields;  // Record, Variant (cases), Tuple (labels empty)
    std::vector<std::string> labels;  // Flags, Enum
    std::optional<RawValType> element;  // List, FixedList, Option; Result ok
    std::optional<RawValType> err;      // Result
    std::uint32_t length = 0;           // FixedList
    std::uint32_t resource = 0;         // Own, Borrow: type index
};

struct RawFuncType {
    std::vector<RawLabelled> params;
    std::optional<RawValType> result;
};

struct RawResourceType {
    std::optional<std::uint32_t> destructor;  // core function index
};

struct ExternDesc {
    enum class Kind : std::uint8_t { CoreModule, Func, Value, Type, Component, Instance };
    Kind kind = Kind::Func;
    std::uint32_t index = 0;   // type index (core type index for CoreModule)
    bool type_eq = false;      // Type: true for (eq index), false for (sub resource)
};

struct Alias {
    enum class Target : std::uint8_t { InstanceExport, CoreInstanceExport, Outer };
    SortIndex sort;  // the sort of the aliased item (index unused)
    Target target = Target::InstanceExport;
    std::uint32_t instance = 0;  // InstanceExport, CoreInstanceExport
    std::string name;            // InstanceExport, CoreInstanceExport
    std::uint32_t outer_count = 0;  // Outer
    std::uint32_t outer_index = 0;  // Outer
};

struct RawDefType;
using RawDefTypeRef = std::shared_ptr<const RawDefType>;

// One declaration of an instance or component type.
struct TypeDecl {
    enum class Kind : std::uint8_t { CoreType, Type, Alias, Import, Export };
    Kind kind = Kind::Type;
    RawDefTypeRef type;   // Type
    Alias alias;          // Alias
    std::string name;     // Import, Export
    ExternDesc desc;      // Import, Export
};

struct RawInstanceType { std::vector<TypeDecl> decls; };
struct RawComponentType { std::vector<TypeDecl> decls; };

struct RawDefType {
    std::variant<RawDefValType, RawFuncType, RawComponentType, RawInstanceType, RawResourceType> value;
};

struct CoreModuleRange {
    std::size_t offset = 0;  // from the start of the outermost buffer
    std::size_t size = 0;
};

struct CoreInstantiateArg {
    std::string name;
    std::uint32_t instance = 0;
};
struct CoreInlineExport {
    std::string name;
    CoreSort sort = CoreSort::Func;
    std::uint32_t index = 0;
};
struct CoreInstanceDef {
    bool instantiate = true;  // else a bundle of inline exports
    std::uint32_t module = 0;
    std::vector<CoreInstantiateArg> args;
    std::vector<CoreInlineExport> exports;
};

// A core type: only how many index slots it takes matters to this layer.
struct CoreTypeDef {
    bool module_type = false;
};

struct NamedSortIndex {
    std::string name;
    SortIndex item;
};
struct InstanceDef {
    bool instantiate = true;  // else a bundle of inline exports
    std::uint32_t component = 0;
    std::vector<NamedSortIndex> items;  // instantiation arguments or inline exports
};

enum class StringEncoding : std::uint8_t { Utf8, Utf16, Latin1Utf16 };

struct CanonOptions {
    StringEncoding encoding = StringEncoding::Utf8;
    std::optional<std::uint32_t> memory;       // core memory index
    std::optional<std::uint32_t> realloc;      // core function index
    std::optional<std::uint32_t> post_return;  // core function index
};

struct CanonDef {
    enum class Kind : std::uint8_t { Lift, Lower, ResourceNew, ResourceDrop, ResourceRep };
    Kind kind = Kind::Lift;
    std::uint32_t func = 0;  // Lift: core function; Lower: component function
    std::uint32_t type = 0;  // Lift: function type; resource operations: resource type
    CanonOptions options;
};

struct StartDef {
    std::uint32_t func = 0;
    std::vector<std::uint32_t> args;
    std::uint32_t results = 0;
};

struct ImportDef {
    std::string name;
    ExternDesc desc;
};

struct ExportDef {
    std::string name;
    SortIndex item;
    std::optional<ExternDesc> ascribed;
};

struct Component;

// One definition, in the order the file gives them; each adds to an index space.
struct Definition {
    std::variant<CoreModuleRange, CoreInstanceDef, CoreTypeDef, std::shared_ptr<const Component>, InstanceDef,
                 Alias, RawDefTypeRef, CanonDef, StartDef, ImportDef, ExportDef>
        value;
};

struct Component {
    std::vector<Definition> definitions;
};

}  // namespace larkspin::wasm::component
