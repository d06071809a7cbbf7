# BLAKE3 in C with the official SIMD back ends (SSE2, SSE4.1, AVX2, AVX-512 on
# x86-64, chosen at run time by blake3_dispatch.c). The library scanner hashes every
# file it reads, so the portable code alone is too slow. The sources come from the
# Debian package librust-blake3-dev (scripts/install-deps); this is a plain static
# library, not a larkspin module: core/hash wraps it behind its own interface.
set(LARKSPIN_BLAKE3_C_DIR "/usr/share/cargo/registry/blake3-1.3.1/c"
  CACHE PATH "Folder holding the BLAKE3 C sources (blake3.c, blake3_dispatch.c, ...)")
if(NOT EXISTS "${LARKSPIN_BLAKE3_C_DIR}/blake3.c")
  message(FATAL_ERROR "BLAKE3 C sources not found in ${LARKSPIN_BLAKE3_C_DIR}; "
    "install librust-blake3-dev (scripts/install-deps) or set LARKSPIN_BLAKE3_C_DIR")
endif()

add_library(larkspin_blake3_c STATIC
  "${LARKSPIN_BLAKE3_C_DIR}/blake3.c"
  "${LARKSPIN_BLAKE3_C_DIR}/blake3_dispatch.c"
  "${LARKSPIN_BLAKE3_C_DIR}/blake3_portable.c")
target_include_directories(larkspin_blake3_c SYSTEM PUBLIC "${LARKSPIN_BLAKE3_C_DIR}")
set_target_properties(larkspin_blake3_c PROPERTIES POSITION_INDEPENDENT_CODE ON C_STANDARD 99)
# Third-party code: keep its warnings out of the build log.
target_compile_options(larkspin_blake3_c PRIVATE -w)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT WIN32)
  enable_language(ASM)
  target_sources(larkspin_blake3_c PRIVATE
    "${LARKSPIN_BLAKE3_C_DIR}/blake3_sse2_x86-64_unix.S"
    "${LARKSPIN_BLAKE3_C_DIR}/blake3_sse41_x86-64_unix.S"
    "${LARKSPIN_BLAKE3_C_DIR}/blake3_avx2_x86-64_unix.S"
    "${LARKSPIN_BLAKE3_C_DIR}/blake3_avx512_x86-64_unix.S")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  target_sources(larkspin_blake3_c PRIVATE "${LARKSPIN_BLAKE3_C_DIR}/blake3_neon.c")
  target_compile_definitions(larkspin_blake3_c PRIVATE BLAKE3_USE_NEON=1)
else()
  # Anything else gets the portable code only.
  target_compile_definitions(larkspin_blake3_c PRIVATE
    BLAKE3_NO_SSE2 BLAKE3_NO_SSE41 BLAKE3_NO_AVX2 BLAKE3_NO_AVX512)
endif()
