#pragma once
// The five interfaces of the host package ("larkspin:host/...@1.0.0") as a
// component imports them: each function lifts its arguments from the plug-in's
// values, runs the host function over plain values and lowers the answer, a
// refusal included, back into the plug-in's result. Bound to one store's host
// state, which must outlive the instance that links them.
#include "app/plugins/host/host_state.hpp"
#include "core/wasm/component/instance.hpp"

namespace larkspin::plugins::host {

inline constexpr std::string_view kHttpInterface = "larkspin:host/http@1.0.0";
inline constexpr std::string_view kLogInterface = "larkspin:host/log@1.0.0";
inline constexpr std::string_view kStorageInterface = "larkspin:host/storage@1.0.0";
inline constexpr std::string_view kConfigInterface = "larkspin:host/config@1.0.0";
inline constexpr std::string_view kLibraryInterface = "larkspin:host/library@1.0.0";

namespace host_impl {

// Appends HTTP, log, storage, configuration and library to `linker`, in that order.
void add_to_linker(wasm::component::Linker& linker, HostState& state);

}  // namespace host_impl

}  // namespace larkspin::plugins::host
