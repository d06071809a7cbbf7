# Every folder under src/<layer>/<module> is one module: one static library named
# larkspin_<layer>_<module> that links only the modules it declares, so a module can
# use only what sits below it. tools/layout/check_layers.py reads the same
# declarations and fails the test suite on an include that is not declared.
#
# Sources are collected per folder, so adding a file to a module needs no build-file
# edit. Tests get one executable per test folder (tests/core/wire -> test_core_wire).

option(LARKSPIN_UNITY_BUILD "Compile sources in batches (unity build)" ON)
set(LARKSPIN_UNITY_BATCH 16 CACHE STRING "Source files per unity batch")

# Every batch parses the same standard headers again; a precompiled header of the
# ones nearly every file includes takes that out of each of them. One header is
# built for the modules and one for the tests (at the tests' own optimisation, with
# gtest), and every target reuses one of the two rather than building its own.
option(LARKSPIN_PCH "Precompile the standard headers every module uses" ON)
set(LARKSPIN_PCH_HEADERS
  <algorithm> <array> <atomic> <charconv> <chrono> <cmath> <condition_variable> <cstddef>
  <cstdint> <cstring> <deque> <filesystem> <fstream> <functional> <future> <limits> <map>
  <memory> <mutex> <optional> <set> <span> <sstream> <string> <string_view> <system_error>
  <thread> <tuple> <unordered_map> <unordered_set> <utility> <variant> <vector>
  <tl/expected.hpp> <fmt/format.h>)

# larkspin_use_pch(<target> <precompiled-header target>): the target's C++
# sources include that precompiled header.
function(larkspin_use_pch target pch_target)
  if(LARKSPIN_PCH AND TARGET ${pch_target})
    target_precompile_headers(${target} REUSE_FROM ${pch_target})
  endif()
endfunction()

# larkspin_pch_target(<name> <compile options> LIBS <targets>): the target whose
# precompiled header the others reuse; its flags must be theirs.
function(larkspin_pch_target name)
  cmake_parse_arguments(P "" "" "OPTIONS;LIBS;HEADERS" ${ARGN})
  if(NOT LARKSPIN_PCH)
    return()
  endif()
  set(stub "${CMAKE_BINARY_DIR}/pch/${name}.cpp")
  file(GENERATE OUTPUT "${stub}" CONTENT "// The precompiled header is this target's only product.\n")
  add_library(${name} OBJECT "${stub}")
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_compile_options(${name} PRIVATE ${P_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${LARKSPIN_PCH_HEADERS} ${P_HEADERS})
endfunction()

function(larkspin_glob_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER found EXCLUDE REGEX "/cxx17/")
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A module's sources in folders named cxx17 compile as C++17, each on its own: they
# wrap a library whose headers do not compile as C++20 (wabt's interpreter). They
# stay out of the unity batches, whose other files need C++20.
function(larkspin_glob_cxx17_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
  list(FILTER found INCLUDE REGEX "/cxx17/[^/]*$")
  list(SORT found)
  # The shared precompiled header is C++20, so these parse their own headers.
  set_source_files_properties(${found} PROPERTIES COMPILE_OPTIONS "-std=c++17" SKIP_PRECOMPILE_HEADERS ON)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# larkspin_unity_sources(<out> <name> <sources...>): the sources, batched into
# generated files of LARKSPIN_UNITY_BATCH includes each. The batches name their
# files relative to the source root (never by absolute path), so a clone in another
# folder produces the same text and the compiler cache recognises it.
function(larkspin_unity_sources out name)
  set(sources ${ARGN})
  if(NOT LARKSPIN_UNITY_BUILD)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(batches "")
  set(batch_text "")
  set(count 0)
  set(index 0)
  foreach(src IN LISTS sources)
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${src}")
    string(APPEND batch_text "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL LARKSPIN_UNITY_BATCH)
      set(file "${CMAKE_BINARY_DIR}/unity/${name}_${index}.cpp")
      file(GENERATE OUTPUT "${file}" CONTENT "${batch_text}")
      list(APPEND batches "${file}")
      set(batch_text "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  if(count GREATER 0)
    set(file "${CMAKE_BINARY_DIR}/unity/${name}_${index}.cpp")
    file(GENERATE OUTPUT "${file}" CONTENT "${batch_text}")
    list(APPEND batches "${file}")
  endif()
  # The original files stay in the target as headers, so editors and a changed file
  # still trigger the batch that includes it (through the compiler's dependencies).
  set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
  # A batch includes each source file exactly once, into one translation unit, so
  # a class of that file holding a type of the file's anonymous namespace breaks no
  # rule; GCC cannot tell an included source from a shared header and warns anyway.
  set_source_files_properties(${batches} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  set(${out} ${batches} ${sources} PARENT_SCOPE)
endfunction()

# larkspin_module(<layer/module> [DEPENDS <layer/module>...] [LIBS <targets>...]
#                 [EXTRA <generated sources>...])
# larkspin_library_soname(<var> <name> HINTS <dirs...>): the SONAME of the shared
# library lib<name>, for the libraries the program opens on first use instead of
# linking: the file it opens is the one whose headers it was built with.
function(larkspin_library_soname out name)
  cmake_parse_arguments(S "" "" "HINTS" ${ARGN})
  string(TOUPPER "${name}" upper)
  find_library(LARKSPIN_${upper}_FILE NAMES ${name} HINTS ${S_HINTS} REQUIRED)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${LARKSPIN_${upper}_FILE}" OUTPUT_VARIABLE headers)
  string(REGEX MATCH "SONAME +([^ \n]+)" soname_line "${headers}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "no SONAME found in ${LARKSPIN_${upper}_FILE}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

function(larkspin_module path)
  cmake_parse_arguments(M "" "" "DEPENDS;LIBS;EXTRA" ${ARGN})
  string(REPLACE "/" "_" target "larkspin_${path}")
  larkspin_glob_sources(sources "${CMAKE_SOURCE_DIR}/src/${path}")
  larkspin_glob_cxx17_sources(cxx17_sources "${CMAKE_SOURCE_DIR}/src/${path}")
  # A module of many small files may take bigger batches (LARKSPIN_UNITY_BATCH_<target>):
  # each batch parses the module's own headers once more.
  if(DEFINED LARKSPIN_UNITY_BATCH_${target})
    set(LARKSPIN_UNITY_BATCH ${LARKSPIN_UNITY_BATCH_${target}})
  endif()
  larkspin_unity_sources(compiled ${target} ${sources})
  set(kind STATIC)
  if(NOT sources AND NOT cxx17_sources AND NOT M_EXTRA)
    set(kind INTERFACE)
  endif()
  add_library(${target} ${kind} ${compiled} ${cxx17_sources} ${M_EXTRA})
  if(NOT kind STREQUAL "INTERFACE")
    # Every module compiles with the same thread flag (most get it from their
    # libraries anyway), so the one precompiled header fits them all.
    target_compile_options(${target} PRIVATE -pthread)
    larkspin_use_pch(${target} larkspin_pch_modules)
  endif()
  set(scope PUBLIC)
  if(kind STREQUAL "INTERFACE")
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} "${CMAKE_SOURCE_DIR}/src")
  # The unity batches name their files from the source root.
  if(NOT kind STREQUAL "INTERFACE")
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}")
  endif()
  foreach(dep IN LISTS M_DEPENDS)
    string(REPLACE "/" "_" dep_target "larkspin_${dep}")
    target_link_libraries(${target} ${scope} ${dep_target})
  endforeach()
  target_link_libraries(${target} ${scope} tl::expected fmt::fmt Threads::Threads ${M_LIBS})
  set_property(GLOBAL APPEND PROPERTY LARKSPIN_MODULE_TARGETS ${target})
endfunction()

# larkspin_sanitizer_launcher(<var>): under -DLARKSPIN_SANITIZE, the command that
# starts a test with the sanitizers' options (empty otherwise), for every test of
# the tree: the options of each runtime in its own variable, with the suppressions
# of tools/sanitizers/ and then LARKSPIN_SANITIZER_OPTIONS. A launcher rather than
# the tests' ENVIRONMENT property, which gtest_discover_tests cannot carry with more
# than one variable in it. With SLOW_UNWIND the leak checker records each
# allocation's stack through the unwind tables rather than frame pointers.
function(larkspin_sanitizer_launcher out)
  cmake_parse_arguments(L "SLOW_UNWIND" "" "" ${ARGN})
  set(more "")
  if(LARKSPIN_SANITIZER_OPTIONS)
    set(more ":${LARKSPIN_SANITIZER_OPTIONS}")
  endif()
  set(supp "${CMAKE_SOURCE_DIR}/tools/sanitizers")
  set(env "")
  if(LARKSPIN_SANITIZE STREQUAL "thread")
    list(APPEND env "TSAN_OPTIONS=suppressions=${supp}/tsan.supp${more}")
  elseif(LARKSPIN_SANITIZE MATCHES "^address")
    # The runtime tracks the thread-local blocks that __tls_get_addr hands out and
    # guesses each block's extent from a header layout of an old glibc, which a
    # block of today's glibc can match by chance (its offset in its page): the
    # leak checker then scans a range that is not mapped and crashes at exit, as
    # it did in every program that opened a WebKit window, whose libraries hold
    # such blocks. Without the tracking those blocks, made with malloc, are
    # scanned as the heap blocks they are.
    # GTK's accessibility bridge, loaded as a display opens, keeps its bus
    # connection and address for the life of the process, allocated through GLib
    # and libdbus, which have no frame pointers: the checker's fast unwinding
    # stops there, so no suppression short of all of GLib's allocations could name
    # them. The tests need no accessibility bus, so the bridge is not loaded.
    # GLib, which has no frame pointers either, keeps for good a block that its
    # load-time constructor makes (the first table of interned strings, left
    # behind when the table grows). Fast unwinding ends that block's stack at
    # g_malloc, where only all of GLib could be suppressed; recorded through the
    # unwind tables, the stack reaches the dynamic loader's _dl_init, which
    # lsan.supp names. That recording costs time at every allocation, so only
    # the tests whose programs open desktop windows, where the table grows, ask
    # for it.
    set(lsan "suppressions=${supp}/lsan.supp")
    if(L_SLOW_UNWIND)
      string(APPEND lsan ":fast_unwind_on_malloc=0")
    endif()
    list(APPEND env "ASAN_OPTIONS=intercept_tls_get_addr=0${more}"
      "LSAN_OPTIONS=${lsan}${more}" "NO_AT_BRIDGE=1")
    if(LARKSPIN_SANITIZE MATCHES "undefined")
      list(APPEND env "UBSAN_OPTIONS=print_stacktrace=1${more}")
    endif()
  endif()
  if(env)
    set(${out} "${CMAKE_COMMAND};-E;env;${env}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# larkspin_test_run_folder(): LARKSPIN_TEST_RUN_FOLDER, the one folder that every
# test of a run of this build tree makes its temporary folders in (its TMPDIR):
# short, as sockets made below it must fit a socket address, and one per build
# tree and user, so a run on the same machine from another tree never shares it.
# Every process a test starts inherits that TMPDIR or names a folder in it, which
# is how the run's check (tools/test_run/leftovers.py) finds what the run left
# and nothing else. One run at a time per build tree: the last check of two runs
# at once cannot tell their leftovers apart.
# LARKSPIN_TEST_RUN_ENVIRONMENT: what every test of the run starts with (as
# ENVIRONMENT_MODIFICATION entries). Besides TMPDIR, the run's own home and
# runtime folder, which leftovers.py makes inside the run folder: nothing a test
# starts writes into the home of the user who runs the tests (a sound client's
# cookie and runtime link, a web view's cache, a browser's crash reports) or
# finds that user's settings, sound server or bus, and the last check names
# whatever was left in the run's home. The XDG folders are the home's, named
# outright as a desktop session may have set them elsewhere. A sound client's
# runtime folder, and the sound server's cookie it makes where it finds none (by
# default in the home), are in the run's runtime folder. Python writes no byte
# code beside the helpers it runs from the source tree. Java (the APE encoder of
# the fixtures) keeps no performance-data file in /tmp/hsperfdata_<user>, which
# it would make whatever TMPDIR says.
function(larkspin_test_run_folder)
  set(tmp "$ENV{TMPDIR}")
  if(NOT tmp OR NOT IS_ABSOLUTE "${tmp}")
    set(tmp "/tmp")
  endif()
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(SHA1 key "${CMAKE_BINARY_DIR}:${uid}")
  string(SUBSTRING "${key}" 0 10 key)
  set(run "${tmp}/larkspin-run-${key}")
  set(LARKSPIN_TEST_RUN_FOLDER "${run}" PARENT_SCOPE)
  set(LARKSPIN_TEST_RUN_ENVIRONMENT "TMPDIR=set:${run}" "HOME=set:${run}/home" "XDG_RUNTIME_DIR=set:${run}/runtime"
    "XDG_CONFIG_HOME=set:${run}/home/.config" "XDG_CACHE_HOME=set:${run}/home/.cache"
    "XDG_DATA_HOME=set:${run}/home/.local/share" "XDG_STATE_HOME=set:${run}/home/.local/state"
    "PULSE_RUNTIME_PATH=set:${run}/runtime/pulse"
    "PULSE_COOKIE=set:${run}/runtime/pulse-cookie" "PYTHONDONTWRITEBYTECODE=set:1"
    "JAVA_TOOL_OPTIONS=set:-XX:-UsePerfData" PARENT_SCOPE)
endfunction()

# larkspin_in_test_run(<tests...>): the tests run in the run's environment (its
# folder as their TMPDIR, its home), between the run's first check and its last
# (tests/CMakeLists.txt).
function(larkspin_in_test_run)
  set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED larkspin_test_run)
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT_MODIFICATION ${LARKSPIN_TEST_RUN_ENVIRONMENT})
endfunction()

# larkspin_test_folders(<dir> LIBS <libs...>): one gtest executable per folder that
# holds *_test.cpp files, registered with CTest through gtest_discover_tests.
function(larkspin_test_folders root)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${root}/*_test.cpp")
  set(dirs "")
  set(binaries "")
  foreach(t IN LISTS tests)
    get_filename_component(d "${t}" DIRECTORY)
    list(APPEND dirs "${d}")
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  foreach(d IN LISTS dirs)
    file(RELATIVE_PATH rel "${root}" "${d}")
    string(REPLACE "/" "_" name "test_${rel}")
    file(GLOB srcs CONFIGURE_DEPENDS "${d}/*_test.cpp")
    list(SORT srcs)
    larkspin_unity_sources(compiled ${name} ${srcs})
    add_executable(${name} ${compiled})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE "${root}" "${CMAKE_SOURCE_DIR}")
    # The test code is compiled at LARKSPIN_TEST_OPTIMIZE (tests/CMakeLists.txt says
    # why -Og); the code under test (the modules and the support library) keeps the
    # build's optimisation.
    target_compile_options(${name} PRIVATE ${LARKSPIN_TEST_OPTIMIZE})
    larkspin_use_pch(${name} larkspin_pch_tests)
    # Under a sanitizer the tests, and the programs they start, run with its options.
    if(name IN_LIST LARKSPIN_DESKTOP_TEST_BINARIES)
      larkspin_sanitizer_launcher(launcher SLOW_UNWIND)
    else()
      larkspin_sanitizer_launcher(launcher)
    endif()
    if(launcher)
      set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
    endif()
    # Inside the run's checks, as larkspin_in_test_run places a test (the
    # discovered tests are only known when CTest runs, so they get it here). The
    # discovery hands each property one value, not a list, so the run's
    # environment comes from the file below.
    gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300
      FIXTURES_REQUIRED larkspin_test_run)
    list(APPEND binaries ${name})
  endforeach()
  # CTest reads this file after the files that list the discovered tests (each
  # binary's list of names in <binary>_TESTS), and gives them all the run's
  # whole environment. A binary not built yet has no list.
  set(file "${CMAKE_CURRENT_BINARY_DIR}/test_run_environment.cmake")
  file(WRITE "${file}" "# Made by larkspin_test_folders (cmake/modules.cmake).\n"
    "set(larkspin_test_run_environment [==[${LARKSPIN_TEST_RUN_ENVIRONMENT}]==])\n"
    "foreach(binary IN ITEMS ${binaries})\n"
    "  if(DEFINED \${binary}_TESTS)\n"
    "    set_tests_properties(\${\${binary}_TESTS} PROPERTIES ENVIRONMENT_MODIFICATION \"\${larkspin_test_run_environment}\")\n"
    "  endif()\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()
