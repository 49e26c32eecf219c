// The live pages, the device pages, the door mode's file viewers and the door
// mode are registered with the shell before any test of this program runs,
// as the app's main does at start-up.
#include <gtest/gtest.h>

#include "app/config/ConfigPages.h"
#include "app/door/DoorMode.h"
#include "app/live/LivePages.h"
#include "app/shell/LocalFileViewers.h"

namespace talvo::app::test {
namespace {

class LivePagesInstalledForShellTests : public ::testing::Environment {
public:
    void SetUp() override
    {
        installLivePages();
        installConfigPages();
        installDoorFileViewers();
        installDoorMode();
    }
};

[[maybe_unused]] ::testing::Environment* const livePagesForShellTests =
    ::testing::AddGlobalTestEnvironment(new LivePagesInstalledForShellTests);

}  // namespace
}  // namespace talvo::app::test
