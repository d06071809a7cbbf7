#pragma once

// Everything a record's user needs: describing types (describe.hpp), writing and
// reading them (codec.hpp) and splitting command arguments (arguments.hpp).

#include "core/wire/arguments.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/describe.hpp"
