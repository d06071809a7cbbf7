/*
 * Builds the component-model types of two records as shared type references, pairing each field
 * name with its type and wrapping fields that may be absent in option.
 */
#pragma once
// The records of the source world, as the fixtures' WIT declares them.
#include "core/wasm/component/type_builders.hpp"

namespace larkspin::test {

inline wasm::component::ValTypeRef source_track()
{
    namespace t = wasm::component::types;
    // Field order is part of a record's type and fixes its layout, so reordering these pairs would
    // describe another record.
    return t::record({{"id", t::string()},
                      {"title", t::string()},
                      {"artist", t::string()},
                      {"album", t::option(t::string())},
                      {"duration-ms", t::u32()},
                      {"artwork-url", t::option(t::string())},
                      {"icy-url", t::option(t::string())}});
}

inline wasm::component::ValTypeRef source_entry()
{
    namespace t = wasm::component::types;
    return t::record({{"label", t::string()}, {"query", t::string()}, {"icon-url", t::option(t::string())}});
}

}  // namespace larkspin::test
