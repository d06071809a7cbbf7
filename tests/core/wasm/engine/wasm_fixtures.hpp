#pragma once
// The modules the engine tests run, in the text format.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/wasm_modules.hpp"

namespace larkspin::wasm::fixtures {

// The binary of `wat`; empty, with the test failed, when wat2wasm refuses it.
inline std::vector<std::uint8_t> binary(std::string_view wat) {
    auto bytes = test::wat_module(wat);
    if (!bytes) ADD_FAILURE() << bytes.error();
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// The module compiled from C; empty, with the test failed, when clang refuses it.
inline std::vector<std::uint8_t> compiled(std::string_view c_source) {
    auto bytes = test::c_module(c_source);
    if (!bytes) ADD_FAILURE() << bytes.error();
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// Exports a global and a memory for another module to import.
inline constexpr std::string_view kProvider = R"((module
  (global (export "base") i32 (i32.const 5))
  (memory (export "memory") 1)
  (data (i32.const 16) "hello"))
)";

// Imports a host function, a global and a memory from elsewhere; has its own
// globals, a table, a start function and loops, so every index the rewrite moves
// is exercised.
inline constexpr std::string_view kWorker = R"((module
  (type $bin (func (param i32 i32) (result i32)))
  (import "host" "mix" (func $mix (param i32 i64 f32 f64) (result f64)))
  (import "env" "base" (global $base i32))
  (import "env" "memory" (memory 1))
  (import "host" "reenter" (func $reenter (param i32) (result i32)))
  (global $counter (mut i32) (i32.const 7))
  (table 2 funcref)
  (elem (i32.const 0) $add $twice)
  (func $add (export "add") (param i32 i32) (result i32) local.get 0 local.get 1 i32.add)
  (func $twice (param i32 i32) (result i32) local.get 0 i32.const 2 i32.mul)
  (func (export "indirect") (param i32 i32 i32) (result i32)
    local.get 1 local.get 2 local.get 0 call_indirect (type $bin))
  (func (export "count_down") (param i32) (result i32)
    (loop
      (local.set 0 (i32.sub (local.get 0) (i32.const 1)))
      (br_if 0 (i32.gt_s (local.get 0) (i32.const 0))))
    (local.get 0))
  (func $fac (export "fac") (param i64) (result i64)
    (if (result i64) (i64.le_u (local.get 0) (i64.const 1))
      (then (i64.const 1))
      (else (i64.mul (local.get 0) (call $fac (i64.sub (local.get 0) (i64.const 1)))))))
  (func (export "counter") (result i32)
    (global.set $counter (i32.add (global.get $counter) (global.get $base)))
    (global.get $counter))
  (func (export "mix") (param f64) (result f64)
    (call $mix (i32.const -1) (i64.const 8589934592) (f32.const 3.5) (local.get 0)))
  (func (export "reenter") (param i32) (result i32) (call $reenter (local.get 0)))
  (func (export "byte") (param i32) (result i32) (i32.load8_u (local.get 0)))
  (func $init (global.set $counter (i32.add (global.get $counter) (i32.const 100))))
  (start $init))
)";

// Calls that misbehave, one way each.
inline constexpr std::string_view kHostile = R"((module
  (memory (export "memory") 1)
  (func (export "spin") (loop (br 0)))
  (func $deep (export "deep") (param i32) (result i32) (call $deep (i32.add (local.get 0) (i32.const 1))))
  (func (export "oob") (result i32) (i32.load (i32.const 65536)))
  ;; 1,023 pages more reach the cap of 1,024; one page past it is refused.
  (func (export "grow_past") (result i32 i32 i32)
    (memory.grow (i32.const 1023)) (memory.grow (i32.const 1)) (memory.size)))
)";

// An initial memory of 65 MiB, past the 64 MiB cap.
inline constexpr std::string_view kHugeMemory = R"((module (memory (export "memory") 1040)))";

// A memory with its own, smaller maximum, which the cap leaves alone.
inline constexpr std::string_view kSmallMaximum = R"((module
  (memory (export "memory") 1 5)
  (func (export "grow") (param i32) (result i32) (memory.grow (local.get 0))))
)";

// Defines two tables and a memory of its own, which count against its store's limits.
inline constexpr std::string_view kOwnTablesAndMemory = R"((module
  (table (export "table") 1 funcref)
  (table 1 funcref)
  (memory (export "memory") 1)
  (func (export "seven") (result i32) (i32.const 7)))
)";

// Defines no table or memory: it uses another instance's.
inline constexpr std::string_view kBorrower = R"((module
  (import "env" "table" (table 1 funcref))
  (import "env" "memory" (memory 1))
  (func (export "pages") (result i32) (memory.size)))
)";

// A start function that never returns.
inline constexpr std::string_view kSpinningStart = R"((module
  (func $spin (loop (br 0)))
  (start $spin))
)";

// What a compiler makes: a stack-pointer global, a function table filled by an
// element segment, data, an imported function, recursion, loops and bulk memory.
inline constexpr std::string_view kCompiledC = R"(
typedef unsigned int u32;
__attribute__((import_module("host"), import_name("twice"))) int twice(int);
static int add(int a, int b) { return a + b; }
static int sub(int a, int b) { return a - b; }
static int mul(int a, int b) { return a * b; }
static int (*const ops[])(int, int) = {add, sub, mul};
__attribute__((export_name("apply"))) int apply(u32 op, int a, int b) { return ops[op % 3](a, b); }
static const char text[] = "The quick brown fox";
__attribute__((export_name("checksum"))) u32 checksum(u32 rounds) {
    u32 h = 2166136261u;
    for (u32 r = 0; r < rounds; r++)
        for (const char* p = text; *p; p++) { h ^= (unsigned char)*p; h *= 16777619u; }
    return h;
}
__attribute__((export_name("fib"))) u32 fib(u32 n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
char buffer[256];
__attribute__((export_name("fill"))) u32 fill(u32 n) {
    volatile unsigned char local[64];
    for (u32 i = 0; i < 64; i++) local[i] = (unsigned char)(i * n);
    u32 s = 0;
    for (u32 i = 0; i < 64; i++) s += local[i];
    __builtin_memset(buffer, (int)n, sizeof buffer);
    return s + (unsigned char)buffer[255];
}
__attribute__((export_name("use_host"))) int use_host(int x) { return twice(x) + 1; }
)";

}  // namespace larkspin::wasm::fixtures
