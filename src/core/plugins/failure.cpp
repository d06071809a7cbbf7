/*
 * Turns a load error into the code and detail that the interface shows: the variant's case picks
 * the code, and detail_text() supplies the words.
 */
#include "core/plugins/failure.hpp"

#include <fmt/format.h>

#include "core/base/overloaded.hpp"

namespace larkspin::plugins {
namespace {

// Several cases share a code, so the detail must tell them apart: an id mismatch and an unreadable
// manifest are both Manifest. With no catch-all lambda, a new case in PluginError::Variant fails
// to compile until it is given a code here.
PluginFailureCode failure_code_of(const PluginError::Variant& error) {
    using E = PluginError;
    return std::visit(Overloaded{
                          [](const E::InvalidId&) { return PluginFailureCode::Manifest; },
                          [](const E::PluginIdMismatch&) { return PluginFailureCode::Manifest; },
                          [](const E::Manifest&) { return PluginFailureCode::Manifest; },
                          [](const E::Io&) { return PluginFailureCode::Unreadable; },
                          [](const E::Engine&) { return PluginFailureCode::LoadFailed; },
                          [](const E::WasmTooLarge&) { return PluginFailureCode::TooLarge; },
                          [](const E::WasmNotRegularFile&) { return PluginFailureCode::Unreadable; },
                          [](const E::NotAComponent&) { return PluginFailureCode::NotAComponent; },
                          [](const E::Host&) { return PluginFailureCode::LoadFailed; },
                          [](const E::HttpClient&) { return PluginFailureCode::LoadFailed; },
                      },
                      error);
}

}  // namespace

PluginFailure PluginFailure::from_load_error(const PluginError& error) {
    return {failure_code_of(error.value), error.detail_text()};
}

}  // namespace larkspin::plugins
