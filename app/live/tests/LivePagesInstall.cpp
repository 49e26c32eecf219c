// The live pages are registered with the shell and the configuration pages,
// and the door mode with the shell, before any test of this program runs, as
// the app's main does at start-up.
#include <gtest/gtest.h>

#include "app/door/DoorMode.h"
#include "app/live/LivePages.h"

namespace talvo::app::test {
namespace {

class LivePagesInstalledForLiveTests : public ::testing::Environment {
public:
    void SetUp() override
    {
        installLivePages();
        installDoorMode();
    }
};

[[maybe_unused]] ::testing::Environment* const livePagesForLiveTests =
    ::testing::AddGlobalTestEnvironment(new LivePagesInstalledForLiveTests);

}  // namespace
}  // namespace talvo::app::test
