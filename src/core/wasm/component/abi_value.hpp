#pragma once
// A component-level value as the host holds it: meaningful only together with its
// ValType, which says how to read the fields below. One plain struct for every kind
// keeps values cheap to build in tables and to compare.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace larkspin::wasm::component {

struct Value {
    // bool (0 or 1); integers (signed ones sign-extended to 64 bits); char (the code
    // point); f32 and f64 (their bit patterns); the case index of a variant, enum,
    // option (0 none, 1 some) or result (0 ok, 1 error); flags (bit i = name i);
    // own and borrow (the resource's representation).
    std::uint64_t bits = 0;
    // string (UTF-8); list<u8> when `packed`.
    std::string text;
    // list, fixed-length list, record and tuple elements; a case's payload (none or one).
    std::vector<Value> items;
    // A list<u8> held in `text` rather than as one Value per byte.
    bool packed = false;

    static Value boolean(bool b);
    static Value integer(std::int64_t v);
    static Value unsigned_integer(std::uint64_t v);
    static Value f32(float v);
    static Value f64(double v);
    static Value character(char32_t c);
    static Value string(std::string s);
    static Value bytes(std::string b);
    static Value list(std::vector<Value> elements);
    static Value record(std::vector<Value> fields);
    static Value tuple(std::vector<Value> elements);
    static Value case_of(std::uint32_t index, std::optional<Value> payload = std::nullopt);
    static Value none();
    static Value some(Value v);
    static Value ok(std::optional<Value> v = std::nullopt);
    static Value err(std::optional<Value> v = std::nullopt);
    static Value enum_case(std::uint32_t index);
    static Value flags(std::uint32_t bits);
    static Value handle(std::uint32_t rep);

    float as_f32() const noexcept;
    double as_f64() const noexcept;
};

bool operator==(const Value& a, const Value& b) noexcept;

}  // namespace larkspin::wasm::component
