# Writes the checksum ccache hashes in place of a test program's precompiled
# header (CCACHE_PCH_EXTSUM): the header's bytes hold the folder it was made
# in, so a clone in another folder missed every test file's object. The
# header holds only GoogleTest's, over the standard library's: the sum is
# GoogleTest's headers' contents and the package database's size and time
# (any package installed or upgraded, the standard library's headers among
# them, gives a new sum). The flags and the compiler are hashed by ccache
# with each compile. Rewritten only when it changes.
#   cmake -DOUT=<file> -DGTEST_DIR=<folder holding gtest/> -P PchSum.cmake
file(GLOB_RECURSE headers LIST_DIRECTORIES false "${GTEST_DIR}/gtest/*")
list(SORT headers)
set(text "")
foreach(h IN LISTS headers)
  file(SHA256 "${h}" sum)
  file(RELATIVE_PATH name "${GTEST_DIR}" "${h}")
  string(APPEND text "${name} ${sum}\n")
endforeach()
if(EXISTS /var/lib/dpkg/status)
  file(SIZE /var/lib/dpkg/status size)
  file(TIMESTAMP /var/lib/dpkg/status stamp "%Y-%m-%dT%H:%M:%S" UTC)
  string(APPEND text "dpkg ${size} ${stamp}\n")
endif()
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${text}")
