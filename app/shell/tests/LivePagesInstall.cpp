// The live pages, the device pages and the door mode's file viewers are
// registered with the shell before any test of this program runs, as the
// app's main does at start-up.
#include <gtest/gtest.h>

#include "app/config/ConfigPages.h"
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
    }
};

[[maybe_unused]] ::testing::Environment* const livePagesForShellTests =
    ::testing::AddGlobalTestEnvironment(new LivePagesInstalledForShellTests);

}  // namespace
}  // namespace talvo::app::test
