#pragma once
// WASI 0.2 for plug-ins, over the empty context: no preopened directories, no
// environment or arguments, an empty standard input, standard output and error that
// discard what they are given, every socket refused; the system's clocks and random
// sources. All 27 interfaces are provided under their 0.2.12 names (a component
// built against any 0.2.x links to them), so a component built on a C library links
// whatever it imports, and what it cannot reach answers it an error.
#include "core/wasm/component/instance.hpp"

namespace larkspin::wasm::wasi {

inline constexpr const char* kWasiVersion = "0.2.12";

// The interfaces for one store: their pollables and handles belong to that store.
component::Linker wasi_interfaces();

}  // namespace larkspin::wasm::wasi
