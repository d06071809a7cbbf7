#pragma once
// Short builders of resolved types, for the hosts that state the types they expect
// ("record({{"id", string()}})") and for tests.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/wasm/component/value_type.hpp"

namespace larkspin::wasm::component::types {

inline ValTypeRef boolean() { return primitive(TypeKind::Bool); }
inline ValTypeRef u8() { return primitive(TypeKind::U8); }
inline ValTypeRef u16() { return primitive(TypeKind::U16); }
inline ValTypeRef u32() { return primitive(TypeKind::U32); }
inline ValTypeRef u64() { return primitive(TypeKind::U64); }
inline ValTypeRef s8() { return primitive(TypeKind::S8); }
inline ValTypeRef s16() { return primitive(TypeKind::S16); }
inline ValTypeRef s32() { return primitive(TypeKind::S32); }
inline ValTypeRef s64() { return primitive(TypeKind::S64); }
inline ValTypeRef f32() { return primitive(TypeKind::F32); }
inline ValTypeRef f64() { return primitive(TypeKind::F64); }
inline ValTypeRef character() { return primitive(TypeKind::Char); }
inline ValTypeRef string() { return primitive(TypeKind::String); }

ValTypeRef list(ValTypeRef element);
ValTypeRef option(ValTypeRef element);
// Either side may be null (no payload).
ValTypeRef result(ValTypeRef ok, ValTypeRef err);
ValTypeRef tuple(std::vector<ValTypeRef> elements);
ValTypeRef record(std::vector<Field> fields);
// Cases with a null type carry no payload.
ValTypeRef variant(std::vector<Field> cases);
ValTypeRef enumeration(std::vector<std::string> cases);
ValTypeRef flags(std::vector<std::string> names);
ValTypeRef own(std::shared_ptr<const ResourceType> resource);
ValTypeRef borrow(std::shared_ptr<const ResourceType> resource);
FuncType func(std::vector<Field> params, ValTypeRef result);

}  // namespace larkspin::wasm::component::types
