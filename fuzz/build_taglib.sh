#!/bin/sh
# An instrumented TagLib for the tag reader's fuzz target: the system library has
# no coverage counters and no sanitizer checks, so a fuzzer linked against it is
# blind inside the code that parses the file. This builds a TagLib source tree
# (the release the program links, 1.13) as a static library with clang, coverage
# and the address and undefined-behaviour sanitizers, and installs it under
# <prefix>; configure the fuzz build with -DLARKSPIN_FUZZ_TAGLIB=<prefix> to use it.
# Usage: fuzz/build_taglib.sh <TagLib source folder> <prefix> [jobs]
set -eu
src=$1
prefix=$2
jobs=${3:-4}
# TagLib casts bytes of the file into its enums (the MP4 data types), out of their
# range on damaged files: undefined on paper, but the system library is built by
# GCC, which assumes no enum range (-fstrict-enums is off), so that check stays
# off here or every MP4 item would stop the fuzzer. Likewise TagLib casts its
# double length and bit rate to int, out of range for absurd header values: x86
# gives INT_MIN, which the reader takes as no length and no bit rate. NDEBUG
# keeps TagLib from printing a debug line for each damaged atom.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=enum,float-cast-overflow -fno-sanitize-recover=undefined -g -O1 -DNDEBUG"
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF \
  -DBUILD_EXAMPLES=OFF -DBUILD_BINDINGS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
cmake --build "$build" -j "$jobs"
cmake --install "$build" >/dev/null
