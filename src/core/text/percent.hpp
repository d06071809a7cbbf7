#pragma once
// Percent-encoding under the text helpers' names: the one encoder and decoder is
// core/base/percent.hpp.
#include "core/base/percent.hpp"

namespace larkspin::text {

using base::form_decode;
using base::form_encode;
using base::percent_decode_lenient;
using base::percent_decode_strict;
using base::percent_encode;
using base::percent_encode_unless;

}  // namespace larkspin::text
