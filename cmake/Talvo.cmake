# Shared build helpers: one static library per folder, one test binary per
# library, sources found by glob so that adding a file needs no CMake edit.

find_package(Threads REQUIRED)
find_path(TALVO_GTEST_DIR gtest/gtest.h)
set(_talvo_dpkg_status)
if(EXISTS /var/lib/dpkg/status)
  set(_talvo_dpkg_status /var/lib/dpkg/status)
endif()

find_program(TALVO_CCACHE ccache)
if(TALVO_CCACHE)
  # Precompiled headers are cached only when ccache may ignore their
  # defines and time macros. (It keeps checking include files' time
  # stamps: a header edited while a compile reads it must not leave an
  # object under the old text's key.) Paths below the source root are
  # hashed relative to it and the build folder is left out of the hash, so
  # that a clone in another folder (as CI checks out a change) reuses the
  # objects another clone of the same sources put in the cache.
  # A precompiled header is hashed through the checksum file beside it
  # (cmake/PchSum.cmake), as its bytes name the folder it was made in.
  set(_talvo_launcher ${CMAKE_COMMAND} -E env
    CCACHE_SLOPPINESS=pch_defines,time_macros
    CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_PCH_EXTSUM=1
    ${TALVO_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_talvo_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_talvo_launcher})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The header named by the driver's -include, which ccache hashes by its
    # path from the source root (behind -Xclang it stayed absolute, naming
    # the folder); the driver takes the precompiled header beside it.
    set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
  endif()
endif()

# The distribution's faster linker, where it is installed (the sanitizer
# builds link dozens of large test programs).
option(TALVO_FAST_LINKER "Link with lld when it is installed" ON)
find_program(TALVO_LLD ld.lld)
if(TALVO_FAST_LINKER AND TALVO_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The ThreadSanitizer tree (the tsan preset) builds and runs only the test
# programs of code whose threads share state; its tests are named "tsan:..."
# so that the test command runs them in one ctest run with the dev tree's.
set(TALVO_TSAN_TREE OFF)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
  set(TALVO_TSAN_TREE ON)
endif()

add_library(talvo_options INTERFACE)
target_compile_options(talvo_options INTERFACE -Wall -Wextra)
if(TALVO_WERROR)
  target_compile_options(talvo_options INTERFACE -Werror)
endif()
if(TALVO_SANITIZE)
  set(_talvo_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_talvo_san})
  # With clang the same objects serve the tests and the libFuzzer programs:
  # coverage is compiled in everywhere and only the fuzz programs link the
  # fuzzer's driver (-fsanitize=fuzzer).
  if(TALVO_BUILD_FUZZERS AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
  # GCC's flow analysis gives false alarms in standard headers under the
  # sanitizers; release builds keep the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(talvo_options INTERFACE -Wno-maybe-uninitialized)
  endif()
  add_link_options(-fsanitize=address,undefined)
  # Programs are linked at a fixed address: the coverage and sanitizer tables
  # hold millions of code pointers that a position-independent program must
  # relocate each time it starts (a third of a test program's start-up,
  # 64 MB of relocations in the larger ones; the test stage starts a
  # thousand processes).
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()
# GCC 12 and 13 warn -Wrestrict inside libstdc++ where a text literal is
# joined to a temporary std::string ("a" + f()): after inlining they see a
# memcpy of an impossible length (2^63 bytes) that "may overlap". It is a
# false alarm of those compilers in the standard header, not of the code, and
# it comes from dozens of ordinary joins; later compilers keep the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 14)
  target_compile_options(talvo_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
# GCC's -Wall -Wextra is the warning set the code is held to; clang's extra
# members of those groups (reserved or placeholder fields, base-class
# overloads a socket class narrows on purpose, tests assigning an object to
# itself, typeid of a call, constants kept for the record) are left out.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(talvo_options INTERFACE
    -Wno-unused-private-field -Wno-overloaded-virtual
    -Wno-self-assign-overloaded -Wno-potentially-evaluated-expression
    -Wno-unused-const-variable)
endif()

# The sanitizer tree compiles without optimisation, which halves the cost
# of its compile; the libraries whose tests compute a lot in the code under
# test (pictures, sound, dewarping, stream parsing, the reliable transport,
# the views and screen dumps the app's tests read many times a second)
# keep -O1.
set(TALVO_HOT_LIBRARIES fisheye play_media play_core media_streamparser media_streamconvertor
  media_streampackage platform_media platform_audio platform_ui platform_driver base_Memory p2p_tou)

# talvo_library(<target> [SOURCES f...] [SUBDIRS d...] [DEPS t...] [PRIVATE_DEPS t...]
#               [DOORS h...])
# Without SOURCES, every *.c and *.cpp of the calling folder (and of SUBDIRS)
# is compiled. Headers are included from the project root:
#   #include "base/Infra3/Mutex.h"
#
# Doors. Every library gives DOORS and shows other libraries only those
# headers (paths relative to the calling folder; DOORS
# with no path: none of its own headers, only headers kept elsewhere, such
# as an interface folder). Every other header of its folders (tests/ and
# fuzz/ aside) begins, after #pragma once, with the guard
#   #ifndef TALVO_INSIDE_<target>
#   #error "<target> keeps this header to itself: include <a door>"
#   #endif
# TALVO_INSIDE_<target> is defined for the library's own sources, for its
# tests and for targets named with talvo_inside(), so reaching past a door
# from anywhere else fails to compile, and configuring fails while a header
# lacks its guard. To give a library its doors: list them here, add the guard
# to its other headers, and name its white-box users (fuzz programs,
# benchmarks of its internals) with talvo_inside(). A library without DOORS
# is refused: its doors are the headers other libraries include, no more.
function(talvo_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;SUBDIRS;DEPS;PRIVATE_DEPS;DOORS" ${ARGN})
  set(srcs ${ARG_SOURCES})
  if(NOT srcs)
    file(GLOB srcs CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    foreach(sub IN LISTS ARG_SUBDIRS)
      file(GLOB subsrcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.c)
      list(APPEND srcs ${subsrcs})
    endforeach()
  endif()
  add_library(${target} STATIC ${srcs})
  if(TALVO_SANITIZE AND target IN_LIST TALVO_HOT_LIBRARIES)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O1>)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads PRIVATE ${ARG_PRIVATE_DEPS} talvo_options)
  if(NOT ARG_DOORS AND NOT "DOORS" IN_LIST ARG_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${target} declares no DOORS: list the headers other libraries may include")
  endif()
  _talvo_keep_headers(${target} "${ARG_SUBDIRS}" "${ARG_DOORS}")
endfunction()

# Checks the guards of a library's own headers and lets its sources in.
function(_talvo_keep_headers target subdirs doors)
  target_compile_definitions(${target} PRIVATE TALVO_INSIDE_${target})
  set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(sub IN LISTS subdirs)
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
  endforeach()
  set(door_paths "")
  foreach(door IN LISTS doors)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${door})
      message(FATAL_ERROR "${target}: door ${door} does not exist")
    endif()
    list(APPEND door_paths ${CMAKE_CURRENT_SOURCE_DIR}/${door})
  endforeach()
  set(unguarded "")
  foreach(dir IN LISTS dirs)
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
    foreach(header IN LISTS headers)
      if(header IN_LIST door_paths)
        continue()
      endif()
      file(STRINGS ${header} guard REGEX "^#ifndef TALVO_INSIDE_${target}$")
      if(NOT guard)
        list(APPEND unguarded ${header})
      endif()
    endforeach()
  endforeach()
  if(unguarded)
    list(JOIN unguarded "\n  " text)
    message(FATAL_ERROR "${target} keeps its headers to itself, but these lack "
      "the guard '#ifndef TALVO_INSIDE_${target}':\n  ${text}")
  endif()
endfunction()

# talvo_inside(<target> <library>...): lets a white-box user of a library
# (its fuzz programs, a benchmark of its internals) past the library's doors.
function(talvo_inside target)
  foreach(library IN LISTS ARGN)
    target_compile_definitions(${target} PRIVATE TALVO_INSIDE_${library})
  endforeach()
endfunction()

# The system's python3 runs the test shards (scripts/setup installs it).
if(EXISTS /usr/bin/python3)
  set(TALVO_PYTHON /usr/bin/python3)
else()
  set(TALVO_PYTHON python3)
endif()
# Each process a shard starts costs a tenth to a third of a processor second
# (loading, the sanitizers' start and leak check) and its wrapper a tenth
# more: with 24 tests a shard rather than 12 the two trees start about 280
# fewer.
set(TALVO_SHARD_TESTS 24 CACHE STRING "Most tests of one suite run in one test process")
option(TALVO_SHARD_WEIGHTS "Weight each test shard by its measured share of a core (ctest PROCESSORS, four slots a core)" OFF)

# The compile flags every test program's files share with the precompiled
# header they include (clang refuses a header made with other flags). The
# files are not optimised in the sanitizer builds; there they carry
# AddressSanitizer only: the code under test keeps UndefinedBehaviorSanitizer
# and the fuzzers' coverage, which in a test file's expanded assertion
# macros cost more compile time than the rest of the file.
function(_talvo_test_flags target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
  if(TALVO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined -fno-sanitize=fuzzer-no-link)
  endif()
endfunction()

# GoogleTest's precompiled header, made once a tree (at the top) for every
# test program (talvo_gtest_pch): a program's own defines, such as
# TALVO_INSIDE_<library>, are added to it, which clang allows. It is made by
# a program of its own so that its code model (-fPIE) is the test programs'.
function(_talvo_gtest_pch)
  set(src ${CMAKE_BINARY_DIR}/talvo_gtest_pch.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// The program that makes the test programs' precompiled header.\nint main() { return 0; }\n")
  add_executable(talvo_gtest_pch ${src})
  target_link_libraries(talvo_gtest_pch PRIVATE GTest::gtest talvo_options)
  _talvo_test_flags(talvo_gtest_pch)
  target_precompile_headers(talvo_gtest_pch PRIVATE <gtest/gtest.h>)
  if(TALVO_CCACHE)
    # The checksum ccache hashes in place of the header, made before any
    # file that includes it is compiled.
    set(sum ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/talvo_gtest_pch.dir/cmake_pch.hxx.pch.sum)
    add_custom_command(OUTPUT ${sum}
      COMMAND ${CMAKE_COMMAND} -DOUT=${sum} -DGTEST_DIR=${TALVO_GTEST_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/PchSum.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/cmake/PchSum.cmake ${TALVO_GTEST_DIR}/gtest/gtest.h ${_talvo_dpkg_status}
      VERBATIM)
    add_custom_target(talvo_gtest_pch_sum DEPENDS ${sum})
    add_dependencies(talvo_gtest_pch talvo_gtest_pch_sum)
  endif()
endfunction()

# talvo_tests(<library> [SOURCES f...] [DEPS t...] [TIMEOUT s] [SERIAL]
#             [SERIAL_SUITES s...] [LOCK name] [OPTIMIZED f...])
# One GoogleTest binary <library>_tests from tests/*.cpp of the calling folder;
# each test suite becomes one ctest test (see below). SERIAL keeps its tests from running
# beside any other (for tests that need the whole machine), SERIAL_SUITES
# only the suites it names (each in shards of its own); LOCK keeps them
# from running beside the other tests of the same lock only (for tests that
# share something among themselves, others running beside them). Test files
# are not optimised in the sanitizer builds; OPTIMIZED names those (paths
# relative to the calling folder) whose own work is heavy (a replica model,
# an oracle computed sample by sample): they keep -O1. TSAN_FILTER (a
# GoogleTest filter) names the only tests of the binary that the
# ThreadSanitizer tree runs, for a folder whose threads share state in a
# few places only (or, after a '-', the suites it leaves out: those whose
# code runs on the calling thread alone).
function(talvo_tests library)
  if(NOT TALVO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT;TSAN_FILTER;LOCK" "SOURCES;DEPS;OPTIMIZED;SERIAL_SUITES" ${ARGN})
  set(srcs ${ARG_SOURCES})
  if(NOT srcs)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  set(bin ${library}_tests)
  add_executable(${bin} ${srcs})
  # A library's tests see its inside (see DOORS above).
  talvo_inside(${bin} ${library})
  target_link_libraries(${bin} PRIVATE ${library} ${ARG_DEPS} talvo_testsupport
    GTest::gtest GTest::gmock GTest::gtest_main talvo_options)
  # GoogleTest's header is the heaviest part of every test file, and its
  # macros the most work for the optimiser: test programs share one
  # precompiled header, made once a tree, and are not optimised in the
  # sanitizer builds (the code under test keeps its own flags).
  target_precompile_headers(${bin} REUSE_FROM talvo_gtest_pch)
  _talvo_test_flags(${bin})
  foreach(file IN LISTS ARG_OPTIMIZED)
    # The precompiled header was made without optimisation: these files
    # parse GoogleTest themselves.
    set_source_files_properties(${file} PROPERTIES
      COMPILE_OPTIONS $<$<CONFIG:Debug>:-O1> SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # TIMEOUT is each test's own limit. The shards run in UTC, and Mesa's
  # software renderer rasterizes on the calling thread (LP_NUM_THREADS=0):
  # no driver thread is left running when the leak checker stops the
  # process's threads at exit, and the checker leaves the threads' dynamic
  # TLS blocks to their own TLS (all set by scripts/gtest-shard).
  set(filter)
  if(ARG_TSAN_FILTER AND TALVO_TSAN_TREE)
    set(filter "--filter=${ARG_TSAN_FILTER}")
  endif()
  set(serial)
  if(ARG_SERIAL)
    set(serial --serial)
  endif()
  if(ARG_SERIAL_SUITES)
    list(JOIN ARG_SERIAL_SUITES , suites)
    list(APPEND serial --serial-suites ${suites})
  endif()
  if(ARG_LOCK)
    list(APPEND serial --lock ${ARG_LOCK})
  endif()
  # Each ctest test is a shard: one suite (a long one in pieces) run in one
  # process by scripts/gtest-shard, which names each test's result, a crash
  # or a time-out by test, and writes one JUnit case per test into
  # gtest-results/ (starting an instrumented program costs more than most
  # tests). The list is taken after each build of the program.
  set(shards ${CMAKE_CURRENT_BINARY_DIR}/${bin}_shards.cmake)
  # Shards weighted by their share of a core (TALVO_SHARD_WEIGHTS, off: the
  # test command then runs one shard per core; see scripts/test).
  set(weights)
  if(TALVO_SHARD_WEIGHTS)
    set(weights --weights)
  endif()
  # The ThreadSanitizer tree's shards take longer and compute more: their
  # own measured costs. A real-time media shard counts half a core in both
  # trees (it runs ahead of the others in the processor's queue, and uses a
  # fifth of a core under ThreadSanitizer): counted whole, the tree's two
  # waited for a free core until late in a 2-core run, then held one while
  # it idled (about 130 s at half the processors' use).
  set(costs ${PROJECT_SOURCE_DIR}/cmake/ShardCost.txt)
  set(tree_args)
  # A program not built shows as a failing place-holder test, except in the
  # ThreadSanitizer tree, which builds only some of them.
  set(missing "else()\n  add_test(${bin}_NOT_BUILT ${bin}_NOT_BUILT)\n")
  if(TALVO_TSAN_TREE)
    set(costs ${PROJECT_SOURCE_DIR}/cmake/ShardCostTsan.txt)
    set(tree_args --prefix tsan:)
    set(missing)
  endif()
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${bin}_include.cmake)
  # The shards are listed after each link: a change to the lists or costs
  # they are made from links the program again, so that no tree keeps
  # shards made from the old ones.
  set_property(TARGET ${bin} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/gtest-shard
    ${PROJECT_SOURCE_DIR}/cmake/ShardAlone.txt ${PROJECT_SOURCE_DIR}/cmake/ShardBusy.txt
    ${PROJECT_SOURCE_DIR}/cmake/ShardSplit.txt ${costs})
  add_custom_command(TARGET ${bin} POST_BUILD
    COMMAND ${TALVO_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/gtest-shard discover
      --bin $<TARGET_FILE:${bin}> --out ${shards} --timeout ${ARG_TIMEOUT} ${serial} ${filter}
      --chunk ${TALVO_SHARD_TESTS} --workdir ${CMAKE_CURRENT_BINARY_DIR}
      --xml-dir ${CMAKE_BINARY_DIR}/gtest-results --python ${TALVO_PYTHON}
      --alone ${PROJECT_SOURCE_DIR}/cmake/ShardAlone.txt --costs ${costs}
      --busy ${PROJECT_SOURCE_DIR}/cmake/ShardBusy.txt --split ${PROJECT_SOURCE_DIR}/cmake/ShardSplit.txt
      ${weights} ${tree_args}
    VERBATIM)
  file(WRITE ${include} "if(EXISTS \"${shards}\")\n  include(\"${shards}\")\n${missing}endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# talvo_benchmark(<name> SOURCES f... DEPS t...): a Google Benchmark program
# under bench/, built and run by hand in the release preset (the dev and tsan
# presets leave the benchmarks out).
function(talvo_benchmark name)
  if(NOT TALVO_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark talvo_options)
endfunction()

# Unity builds (the dev and tsan presets) compile a target's files in
# batches. A file that defines a name another file of its target also
# defines (a helper in an unnamed namespace, a macro) is listed in
# cmake/UnitySkip.txt, one path a line from the project root, and compiled
# on its own.
function(talvo_unity_skips)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/UnitySkip.txt skips REGEX "^[^#]")
  set(dirs "")
  foreach(folder IN LISTS TALVO_FOLDERS)
    if(EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      list(APPEND dirs ${PROJECT_SOURCE_DIR}/${folder})
    endif()
  endforeach()
  foreach(dir IN LISTS dirs)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(paths "")
  foreach(skip IN LISTS skips)
    list(APPEND paths ${PROJECT_SOURCE_DIR}/${skip})
  endforeach()
  if(paths)
    set_source_files_properties(${paths} DIRECTORY ${dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  # A unity batch and the test programs' precompiled header hide a file
  # that uses a name without including its header (another file of the
  # batch, or the precompiled header, brought it in), which the release
  # tree, compiling each file alone, then fails on. The files changed since
  # TALVO_ALONE_SINCE (a git revision; the dev preset: the last 20 commits)
  # and the files including a header that lost or changed a line since then
  # are compiled without the precompiled header and, where their target
  # compiles in batches, also each on its own, so the dev build fails on
  # them (see _talvo_unity_batches).
  if(TALVO_ALONE_SINCE)
    execute_process(
      COMMAND ${TALVO_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/check-includes --list --since ${TALVO_ALONE_SINCE}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE alone OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "\n" ";" alone "${alone}")
    set(paths "")
    foreach(file IN LISTS alone)
      list(APPEND paths ${PROJECT_SOURCE_DIR}/${file})
    endforeach()
    list(LENGTH paths count)
    message(STATUS "Compiled each on its own (changed since ${TALVO_ALONE_SINCE}): ${count} files")
    if(paths)
      set_source_files_properties(${paths} DIRECTORY ${dirs} PROPERTIES
        SKIP_PRECOMPILE_HEADERS ON TALVO_ALONE ON)
    endif()
  endif()
  _talvo_unity_batches("${dirs}")
endfunction()

# The batches themselves. CMake's own batches include each file by its
# absolute path, so a clone in another folder (as CI checks a change out)
# compiles batches whose text differs from the developer's and finds none
# of them in the compiler cache. These batches include each file by its
# path from the project root (found through the root's include directory,
# which the cache's base directory makes relative), so the same sources give
# the same batch text wherever they are checked out. Like CMake's, a batch
# holds up to CMAKE_UNITY_BUILD_BATCH_SIZE files of one language in the
# target's order, and leaves out files with options of their own or
# SKIP_UNITY_BUILD_INCLUSION, and files that another target also compiles.
#
# The batches do not depend on the git history: a file of the list above
# (TALVO_ALONE) stays in its batch, and is compiled once more on its own
# in an object library <target>_alone that nothing links, only to check it.
# A developer's tree (configured at some earlier commit) and CI's fresh
# checkout then compile the same batches: leaving a file out would change
# which files share a batch, where a helper of one could clash with a name
# of another in one tree and not in the other.
function(_talvo_unity_batches dirs)
  set(size ${CMAKE_UNITY_BUILD_BATCH_SIZE})
  if(NOT size)
    set(size 8)  # CMake's own default batch size
  endif()
  set(targets "")
  foreach(dir IN LISTS dirs)
    get_property(own DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets ${own})
  endforeach()
  # Sources that more than one target compiles stay out of batches: a
  # batched file is marked as not compiled on its own, for every target of
  # its folder.
  set(seen "")
  set(shared "")
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    if(NOT sources)
      continue()
    endif()
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
      if(path IN_LIST seen)
        list(APPEND shared ${path})
      else()
        list(APPEND seen ${path})
      endif()
    endforeach()
  endforeach()
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(unity ${target} UNITY_BUILD)
    if(NOT unity)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(cxx "")
    set(c "")
    set(alone_files "")
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
      if(path IN_LIST shared)
        continue()
      endif()
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE inside)
      if(NOT inside)
        continue()
      endif()
      set(own FALSE)
      foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY COMPILE_OPTIONS COMPILE_DEFINITIONS
                       COMPILE_FLAGS INCLUDE_DIRECTORIES GENERATED)
        get_source_file_property(value ${path} DIRECTORY ${dir} ${property})
        if(value)
          set(own TRUE)
        endif()
      endforeach()
      if(own)
        continue()
      endif()
      if(path MATCHES "\\.(cpp|cc|cxx)$")
        list(APPEND cxx ${path})
      elseif(path MATCHES "\\.c$")
        list(APPEND c ${path})
      else()
        continue()
      endif()
      get_source_file_property(alone ${path} DIRECTORY ${dir} TALVO_ALONE)
      if(alone)
        list(APPEND alone_files ${path})
      endif()
    endforeach()
    set(batches "")
    foreach(language cxx c)
      set(files ${${language}})
      list(LENGTH files count)
      set(number 0)
      set(index 0)
      while(index LESS count)
        set(text "/* generated: a batch of ${target}'s sources */\n")
        set(taken 0)
        while(taken LESS size AND index LESS count)
          list(GET files ${index} path)
          file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
          string(APPEND text "#include \"${relative}\"\n")
          math(EXPR taken "${taken} + 1")
          math(EXPR index "${index} + 1")
        endwhile()
        set(batch ${CMAKE_BINARY_DIR}/unity/${target}/batch_${number}.${language})
        # Rewritten only when its text changes, so a new configure keeps
        # the objects up to date.
        file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
        list(APPEND batches ${batch})
        math(EXPR number "${number} + 1")
      endwhile()
    endforeach()
    if(batches)
      set_source_files_properties(${cxx} ${c} DIRECTORY ${dir} PROPERTIES HEADER_FILE_ONLY ON)
      target_sources(${target} PRIVATE ${batches})
    endif()
    if(alone_files)
      # Compiled as the target compiles them (its options, definitions,
      # include directories and libraries' usage requirements), without
      # the precompiled header. Built with everything else, never linked.
      add_library(${target}_alone OBJECT ${alone_files})
      set_target_properties(${target}_alone PROPERTIES UNITY_BUILD OFF)
      foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES LINK_LIBRARIES)
        get_target_property(value ${target} ${property})
        if(value)
          set_property(TARGET ${target}_alone PROPERTY ${property} "${value}")
        endif()
      endforeach()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  endforeach()
endfunction()
