#pragma once
// A core module for the tests and benchmarks of the WebAssembly engine: a plain
// "add" and a counted loop "sum_to" (0 + 1 + ... + n, as an i64). Written in the
// text format; C++17 so that the benchmark beside the bare interpreter includes it.
#include <string_view>

namespace larkspin::test {

inline constexpr std::string_view kSumLoopModule = R"((module
  (func (export "add") (param i32 i32) (result i32) local.get 0 local.get 1 i32.add)
  (func (export "sum_to") (param $n i32) (result i64) (local $acc i64) (local $i i32)
    (block (loop
      (br_if 1 (i32.gt_u (local.get $i) (local.get $n)))
      (local.set $acc (i64.add (local.get $acc) (i64.extend_i32_u (local.get $i))))
      (local.set $i (i32.add (local.get $i) (i32.const 1)))
      (br 0)))
    local.get $acc))
)";

}  // namespace larkspin::test
