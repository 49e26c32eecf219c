// This build's folders and programs, from the source CMake generates in the
// build tree (the only compile that names them).
#pragma once

namespace talvo::test::build {

extern const char* const kSourceDir;
extern const char* const kFixtureDir;
// The path of one of the build's programs by its target name; "" for one
// this tree does not build.
const char* program(const char* target);

}  // namespace talvo::test::build
