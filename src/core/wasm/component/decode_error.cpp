/*
 * Turns a DecodeError into one line of text: a phrase chosen by `kind`, the offset in decimal,
 * then the detail. Malformed keeps the phrase that `what` starts with.
 */
#include "core/wasm/component/decode_error.hpp"

namespace larkspin::wasm::component {

std::string DecodeError::text() const
{
    const char* what = "malformed component";
    switch (kind) {
    case Kind::BadHeader: what = "not a component"; break;
    case Kind::Truncated: what = "truncated component"; break;
    case Kind::Malformed: break;
    case Kind::Unsupported: what = "unsupported component feature"; break;
    case Kind::TooComplex: what = "component too complex"; break;
    }
    return std::string(what) + " at offset " + std::to_string(offset) + ": " + detail;
}

}  // namespace larkspin::wasm::component
