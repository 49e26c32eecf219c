// The home menu's e-map entry in the phone app: the list page with its
// empty state, its menu and add buttons; the add button opens the e-map
// page with the album picker.
#include <gtest/gtest.h>

#include "app/live/QXEmapsManagerViewController.h"
#include "app/live/tests/LiveFixture.h"

namespace talvo::app::test {
namespace {

class EmapMenuTest : public LiveAppTest {};

TEST_F(EmapMenuTest, TheMenuEntryOpensTheListAndANewMap)
{
    openCameraMode();
    run("tap image:common_nav_menu_n");
    run("row 0/4");
    auto* centre = dynamic_cast<ui::NavigationController*>(drawer().centerViewController());
    ASSERT_TRUE(centre);
    auto* list = dynamic_cast<QXEmapsManagerViewController*>(centre->topViewController());
    ASSERT_TRUE(list) << driver.screen();
    const std::string screen = driver.screen();
    EXPECT_NE(screen.find("\"E-Map\""), std::string::npos) << screen;
    EXPECT_NE(screen.find("\"local_file_empty\""), std::string::npos);
    EXPECT_TRUE(onScreen("image:localfile_body_nofile_n"));
    EXPECT_TRUE(onScreen("image:common_nav_add_n"));
    EXPECT_EQ(list->rowImage->name(), "menu_body_emap_n");
    run("tap image:common_nav_add_n");
    run("advance 0.5");
    EXPECT_NE(driver.screen().find("\"Photos\""), std::string::npos) << driver.screen();
    // The menu button toggles the drawer's side menu.
    run("tap image:common_nav_back_n");
    run("advance 0.5");
    run("back");
    run("advance 0.5");
    EXPECT_EQ(centre->topViewController(), list) << driver.screen();
    run("tap image:common_nav_menu_n");
    EXPECT_EQ(drawer().openSide(), ui::DrawerSide::Left);
}

}  // namespace
}  // namespace talvo::app::test
