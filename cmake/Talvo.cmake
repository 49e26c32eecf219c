# Shared build helpers: one static library per folder, one test binary per
# library, sources found by glob so that adding a file needs no CMake edit.

find_package(Threads REQUIRED)

find_program(TALVO_CCACHE ccache)
if(TALVO_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${TALVO_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TALVO_CCACHE})
endif()

add_library(talvo_options INTERFACE)
target_compile_options(talvo_options INTERFACE -Wall -Wextra)
if(TALVO_WERROR)
  target_compile_options(talvo_options INTERFACE -Werror)
endif()
if(TALVO_SANITIZE)
  set(_talvo_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${_talvo_san})
  # GCC's flow analysis gives false alarms in standard headers under the
  # sanitizers; release builds keep the warning.
  target_compile_options(talvo_options INTERFACE -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=address,undefined)
endif()

# talvo_library(<target> [SOURCES f...] [SUBDIRS d...] [DEPS t...] [PRIVATE_DEPS t...])
# Without SOURCES, every *.c and *.cpp of the calling folder (and of SUBDIRS)
# is compiled. Headers are included from the project root:
#   #include "base/Infra3/Mutex.h"
function(talvo_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;SUBDIRS;DEPS;PRIVATE_DEPS" ${ARGN})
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
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} Threads::Threads PRIVATE ${ARG_PRIVATE_DEPS} talvo_options)
endfunction()

# talvo_tests(<library> [SOURCES f...] [DEPS t...] [TIMEOUT s] [SERIAL])
# One GoogleTest binary <library>_tests from tests/*.cpp of the calling folder;
# each test case becomes one ctest test. SERIAL keeps its tests from running
# beside each other (for tests that own process-wide resources).
function(talvo_tests library)
  if(NOT TALVO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  set(srcs ${ARG_SOURCES})
  if(NOT srcs)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  set(bin ${library}_tests)
  add_executable(${bin} ${srcs})
  target_link_libraries(${bin} PRIVATE ${library} ${ARG_DEPS} talvo_testsupport
    GTest::gtest GTest::gmock GTest::gtest_main talvo_options)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "TZ=UTC")
  if(ARG_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${bin}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ${props})
endfunction()

# talvo_benchmark(<name> SOURCES f... DEPS t...): a Google Benchmark program
# under bench/, built in every preset, run by hand in the release preset.
function(talvo_benchmark name)
  if(NOT TALVO_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark talvo_options)
endfunction()
