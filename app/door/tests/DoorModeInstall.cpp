// The door mode is registered with the shell before any test of this program
// runs, as the app's main does at start-up.
#include <gtest/gtest.h>

#include "app/door/DoorMode.h"

namespace talvo::app::test {
namespace {

class DoorModeInstalledForDoorTests : public ::testing::Environment {
public:
    void SetUp() override { installDoorMode(); }
};

[[maybe_unused]] ::testing::Environment* const doorModeForDoorTests =
    ::testing::AddGlobalTestEnvironment(new DoorModeInstalledForDoorTests);

}  // namespace
}  // namespace talvo::app::test
