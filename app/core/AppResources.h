#pragma once
// Where the app's resources are in the source tree, from which the tests,
// benchmarks and the run script's program build the app's bundle. One file
// holds the path, so that no other object's compile line carries it (a clone
// in another folder then reuses the compiler cache's objects).
const char* talvoAppResourcesDir();
#define TALVO_APP_RESOURCES (::talvoAppResourcesDir())
