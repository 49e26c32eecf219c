// The home menu's local files page: the camera mode's snapshots and
// recordings newest first (by the files' times, not their names); a
// snapshot opens the door mode's picture viewer at its place among the
// pictures, a recording opens the door mode's player on its file.
#include "app/shell/tests/MoreFixture.h"

#include <filesystem>

#include "app/core/QXFolderPath.h"
#include "app/door/DoorMediaScrollViewController.h"
#include "app/door/DoorPlaybackVideoController.h"
#include "app/shell/QXCapturesBrowserViewcontroller.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Navigation.h"

namespace talvo::app::test {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

class LocalFilesPageTest : public MoreTest {
protected:
    // A small JPEG picture file with its time set `age` seconds back.
    static std::string picture(const std::string& folder, const std::string& name, int age)
    {
        ui::ImageContext context(ui::Size{32, 24}, true, 1);
        context.context().setFillColor(ui::Color::blueColor());
        context.context().fillRect(ui::Rect(0, 0, 32, 24));
        auto bytes = context.bitmap()->encodeJpeg(0.8);
        std::string path = folder + "/" + name;
        EXPECT_TRUE(talvo::test::writeFile(path, std::string(bytes.begin(), bytes.end())));
        age_(path, age);
        return path;
    }
    static void age_(const std::string& path, int age)
    {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age));
    }
};

TEST_F(LocalFilesPageTest, ListsNewestFirstAndOpensTheDoorViewerAndPlayer)
{
    launchPastSplash();
    run("tap image:door_mainmenu_camera_n");
    run("tap 160,300");
    // Names in the opposite order of the times.
    std::string oldest = picture(QXFolderPath::capturesFolder(), "20260101-000003.jpg", 300);
    std::string middle = picture(QXFolderPath::capturesFolder(), "20260101-000001.jpg", 200);
    std::string video = QXFolderPath::videosFolder() + "/20260101-000002.dav";
    ASSERT_TRUE(talvo::test::writeFile(video, std::string(64, '\0')));
    age_(video, 100);
    picture(QXFolderPath::videosFolder(), "20260101-000002.jpg", 100);  // the recording's picture

    run("tap image:common_nav_menu_n");
    run("row 0/3 in fun_more");
    auto* page = dynamic_cast<QXCapturesBrowserViewcontroller*>(top());
    ASSERT_TRUE(page) << driver.screen();
    ASSERT_EQ(page->files().size(), 3u);
    EXPECT_EQ(page->files()[0].path, video);
    EXPECT_TRUE(page->files()[0].video);
    EXPECT_EQ(page->files()[1].path, middle);
    EXPECT_EQ(page->files()[2].path, oldest);
    EXPECT_NE(driver.screen().find("detail=\"local_file_video\""), std::string::npos) << driver.screen();
    EXPECT_FALSE(onScreen("key:local_file_empty"));

    // The pictures in the viewer are the list's pictures, in its order.
    struct Case {
        const char* row;
        long index;
    };
    for (const Case& c : {Case{"row 0/1", 0}, Case{"row 0/2", 1}}) {
        SCOPED_TRACE(c.row);
        run(c.row);
        auto* viewer = dynamic_cast<DoorMediaScrollViewController*>(top());
        ASSERT_TRUE(viewer) << driver.screen();
        EXPECT_EQ(viewer->currentIndex(), c.index);
        EXPECT_TRUE(viewer->pageAt(c.index));
        centre()->popViewControllerAnimated(false);
        run("settle");
    }
    run("row 0/0");
    auto* player = dynamic_cast<DoorPlaybackVideoController*>(top());
    ASSERT_TRUE(player) << driver.screen();
    EXPECT_EQ(player->fileUrl(), video);
}

TEST_F(LocalFilesPageTest, NoFilesShowsTheEmptyText)
{
    launchPastSplash();
    run("tap image:door_mainmenu_camera_n");
    run("tap 160,300");
    run("tap image:common_nav_menu_n");
    run("row 0/3 in fun_more");
    auto* page = dynamic_cast<QXCapturesBrowserViewcontroller*>(top());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->files().empty());
    EXPECT_TRUE(onScreen("key:local_file_empty"));
}

}  // namespace
}  // namespace talvo::app::test
