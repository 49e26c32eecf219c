// The door files module through the driver: the two tabs newest first with
// their labels, the empty state, edit mode and the selection as a set,
// deletion checked on disk, a file removed behind the app's back; the grid's
// geometry as a table and its freeing; the picture viewer's pages and
// fitting.
#include <filesystem>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/core/QXPubfun.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorLoclFileViewController.h"
#include "app/door/DoorMediaScrollViewController.h"
#include "app/door/DoorPlaybackVideoController.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/RunLoop.h"
#include "app/door/DoorThumbsViewController.h"
#include "app/door/DoorRootViewController.h"
#include "app/shell/MMHelpWindow.h"
#include "app/shell/MMRootViewController.h"
#include "app/shell/tests/ShellFixture.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Image.h"

namespace talvo::app::test {
namespace {

namespace ui = platform::ui;

bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

// A JPEG of the given size in points (scale 1).
void writePicture(const std::string& path, double w, double h)
{
    ui::ImageContext context({w, h}, true, 1);
    context.context().setFillColor(ui::Color{0.2, 0.4, 0.6, 1});
    context.context().fillRect({0, 0, w, h});
    auto bytes = context.image()->jpegRepresentation(0.8);
    ASSERT_TRUE(bytes);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                static_cast<std::streamsize>(bytes->size()));
}

class DoorFilesTest : public ShellTest {
protected:
    std::string screen() const { return driver.screen(); }
    std::shared_ptr<DoorRootViewController> root() const
    {
        auto stack = MMRootViewController::shareInstance()->viewControllers();
        return stack.size() > 1 ? std::dynamic_pointer_cast<DoorRootViewController>(stack[1]) : nullptr;
    }
    std::shared_ptr<DoorLoclFileViewController> files() const
    {
        if (!root()) return nullptr;
        for (auto& child : root()->childViewControllers())
            if (auto f = std::dynamic_pointer_cast<DoorLoclFileViewController>(child)) return f;
        return nullptr;
    }
    void openFiles()
    {
        launchPastSplash();
        run("tap image:door_mainmenu_door_n");
        if (MMHelpWindow::shareInstance().shouldShowPage(4) || screen().find("level=") != std::string::npos)
            MMHelpWindow::shareInstance().hideAllpage();
        run("settle");
        run("tap image:door_livepreview_title_down_n");
        run("tap image:door_body_video_n");
        run("advance 0.5");
    }
    void recording(const std::string& stem, bool withThumb = true)
    {
        writeBytes(DoorFolder::videosFolderForDoor() + "/" + stem + ".dav", "recording");
        if (withThumb) writePicture(DoorFolder::videosFolderForDoor() + "/" + stem + ".jpg", 320, 180);
    }
    static void writeBytes(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    void reshow()
    {
        // The module shown again: the list is read afresh.
        run("tap image:door_livepreview_title_down_n");
        run("tap image:door_body_event_n");
        run("advance 0.5");
        run("tap image:door_livepreview_title_down_n");
        run("tap image:door_body_video_n");
        run("advance 0.5");
    }
};

TEST_F(DoorFilesTest, TabsListNewestFirstWithLabelsAndTheEmptyState)
{
    openFiles();
    auto f = files();
    ASSERT_TRUE(f) << screen();
    // Empty folders: the empty view, no items, delete disabled.
    std::string s = screen();
    EXPECT_NE(s.find("\"local_file_empty\""), std::string::npos) << s;
    EXPECT_EQ(f->thumbs()->numberOfRows, 0u);
    EXPECT_FALSE(f->deleteBtn()->isEnabled());

    recording("20240101080000");
    recording("20240102090000");
    recording("clip", false);
    recording("2024010112");
    writePicture(DoorFolder::capturesFolderForDoor() + "/20240103100000.jpg", 1280, 720);
    writeBytes(DoorFolder::capturesFolderForDoor() + "/note.txt", "not a picture");
    writeBytes(DoorFolder::capturesFolderForDoor() + "/20240103100001.jpg_temp", "partial");
    reshow();
    f = files();
    ASSERT_TRUE(f);
    const std::string videos = DoorFolder::videosFolderForDoor() + "/";
    EXPECT_EQ(f->arraySources, (std::vector<std::string>{videos + "clip.dav", videos + "20240102090000.dav",
                                                        videos + "2024010112.dav", videos + "20240101080000.dav"}));
    s = screen();
    EXPECT_LT(s.find("2024-01-02 09:00:00"), s.find("2024-01-01 08:00:00")) << s;
    EXPECT_NE(s.find("\"clip\""), std::string::npos) << s;
    EXPECT_NE(s.find("\"2024010112\""), std::string::npos) << s;
    EXPECT_NE(s.find("image=door_playback_body_play_n"), std::string::npos) << s;
    EXPECT_TRUE(f->emptyFileView()->isHidden());
    // The thumbnails: the recording's ".jpg", none for the one without.
    EXPECT_TRUE(f->thumbImageForIndex(1));
    EXPECT_FALSE(f->thumbImageForIndex(0));
    // Decoded on every ask: a thumbnail written after the listing shows at
    // the next reload, one removed goes.
    writePicture(videos + "clip.jpg", 320, 180);
    EXPECT_TRUE(f->thumbImageForIndex(0));
    std::filesystem::remove(videos + "clip.jpg");
    EXPECT_FALSE(f->thumbImageForIndex(0));

    // A tap in browse mode plays the recording (this one is no recording:
    // nothing plays and the play button ends off).
    run("tap \"2024-01-02 09:00:00\"");
    run("advance 0.5");
    auto stack = MMRootViewController::shareInstance()->viewControllers();
    auto player = std::dynamic_pointer_cast<DoorPlaybackVideoController>(stack.back());
    ASSERT_TRUE(player) << screen();
    EXPECT_EQ(player->fileUrl(), videos + "20240102090000.dav");
    EXPECT_EQ(player->title(), QXPubfun::DPLocalizedString("video"));
    // The engine reports the end of the unreadable file from its own thread;
    // the button turns off when the main loop handles that report, which may
    // come after the loop has settled once.
    run("settle");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (player->controlPannel()->playOrStopBtn()->isSelected() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::talvo::platform::foundation::MainLoop::settle(1.0);
    }
    EXPECT_FALSE(player->controlPannel()->playOrStopBtn()->isSelected());
    EXPECT_NE(player->playWindow()->getPlayerStatus(0), 0);
    EXPECT_NE(screen().find("\"20240102090000\""), std::string::npos) << screen();
    run("tap image:common_nav_back_n");
    run("advance 0.5");
    EXPECT_EQ(MMRootViewController::shareInstance()->viewControllers().size(), 2u);

    run("tap #1001");
    EXPECT_EQ(f->localFileType, 1u);
    const std::string captures = DoorFolder::capturesFolderForDoor() + "/";
    EXPECT_EQ(f->arraySources,
              (std::vector<std::string>{captures + "note.txt", captures + "20240103100000.jpg"}));
    EXPECT_TRUE(f->thumbImageForIndex(1));
    EXPECT_FALSE(f->thumbImageForIndex(0));
    EXPECT_EQ(f->thumbLableForIndex(1), "");
}

TEST_F(DoorFilesTest, EditModeSelectionAndDeletionOnDisk)
{
    launchPastSplash();
    for (const char* stem : {"20240101080000", "20240102090000", "20240103100000", "20240104110000",
                             "20240105120000"})
        recording(stem);
    openFiles();
    auto f = files();
    ASSERT_TRUE(f) << screen();
    ASSERT_EQ(f->arraySources.size(), 5u);

    // Long press on the third item: edit mode with it selected.
    run("longpress \"2024-01-03 10:00:00\"");
    EXPECT_TRUE(f->isEditMode);
    EXPECT_EQ(f->selectedIndexes, (std::vector<unsigned long>{2}));
    EXPECT_TRUE(f->deleteBtn()->isEnabled());
    EXPECT_DOUBLE_EQ(f->tabToolBar()->frame().origin.y, -46);
    EXPECT_DOUBLE_EQ(f->editToolBar()->frame().origin.y, f->view().bounds().height() - 46);
    std::string s = screen();
    EXPECT_NE(s.find("image=door_playback_body_choose_h"), std::string::npos) << s;
    EXPECT_NE(s.find("image=door_playback_title_cancel_n"), std::string::npos) << s;

    // A second long press adds the index again.
    f->thumbsViewController_didLongpressThumbAtIndex(*f->thumbs(), 2);
    EXPECT_EQ(f->selectedIndexes, (std::vector<unsigned long>{2, 2}));
    // Untapping removes every occurrence.
    run("tap \"2024-01-03 10:00:00\"");
    EXPECT_TRUE(f->selectedIndexes.empty());
    // Select two, select all: the entries there stay, so indexes stand twice
    // and untapping one leaves the button in its all-selected state.
    run("tap \"2024-01-05 12:00:00\"");
    run("tap \"2024-01-04 11:00:00\"");
    EXPECT_EQ(f->selectedIndexes, (std::vector<unsigned long>{0, 1}));
    run("tap image:door_playback_softkey_selectall_n");
    EXPECT_EQ(f->selectedIndexes, (std::vector<unsigned long>{0, 1, 0, 1, 2, 3, 4}));
    EXPECT_TRUE(f->seletctAllBtn()->isSelected());
    run("tap \"2024-01-01 08:00:00\"");
    EXPECT_EQ(f->selectedIndexes, (std::vector<unsigned long>{0, 1, 0, 1, 2, 3}));
    EXPECT_TRUE(f->seletctAllBtn()->isSelected());
    // Deselect all, then pick two.
    run("tap image:door_playback_cancelall_n");
    EXPECT_TRUE(f->selectedIndexes.empty());
    EXPECT_FALSE(f->deleteBtn()->isEnabled());
    run("tap \"2024-01-05 12:00:00\"");
    run("tap \"2024-01-04 11:00:00\"");

    // Cancel keeps everything.
    run("tap image:door_playback_softkey_delete_n");
    run("alert \"" + QXPubfun::DPLocalizedString("common_cancel") + "\"");
    EXPECT_TRUE(f->isEditMode);
    EXPECT_EQ(f->selectedIndexes.size(), 2u);
    // Delete: both recordings and their thumbnails go.
    run("tap image:door_playback_softkey_delete_n");
    run("alert \"" + QXPubfun::DPLocalizedString("common_title_del") + "\"");
    run("advance 0.5");
    const std::string videos = DoorFolder::videosFolderForDoor() + "/";
    for (const char* stem : {"20240105120000", "20240104110000"}) {
        EXPECT_FALSE(exists(videos + stem + ".dav")) << stem;
        EXPECT_FALSE(exists(videos + stem + ".jpg")) << stem;
    }
    for (const char* stem : {"20240101080000", "20240102090000", "20240103100000"}) {
        EXPECT_TRUE(exists(videos + stem + ".dav")) << stem;
        EXPECT_TRUE(exists(videos + stem + ".jpg")) << stem;
    }
    EXPECT_FALSE(f->isEditMode);
    EXPECT_TRUE(f->selectedIndexes.empty());
    EXPECT_DOUBLE_EQ(f->tabToolBar()->frame().origin.y, 0);
    EXPECT_EQ(f->arraySources.size(), 3u);

    // A picture goes alone.
    writePicture(DoorFolder::capturesFolderForDoor() + "/20240106000000.jpg", 64, 64);
    run("tap #1001");
    ASSERT_EQ(f->arraySources.size(), 1u);
    f->thumbsViewController_didLongpressThumbAtIndex(*f->thumbs(), 0);
    f->deleteAlertViewOKBtnClicked();
    EXPECT_FALSE(exists(DoorFolder::capturesFolderForDoor() + "/20240106000000.jpg"));
    EXPECT_TRUE(f->arraySources.empty());

    // Removed behind the app's back: gone on the next show.
    run("tap #1000");
    std::filesystem::remove(videos + "20240101080000.dav");
    reshow();
    EXPECT_EQ(files()->arraySources.size(), 2u);
    EXPECT_EQ(screen().find("2024-01-01 08:00:00"), std::string::npos);
}

// The grid alone, over a data source of counted items.
struct CountedSource : DoorThumbsViewControllerDataSource, DoorThumbsViewControllerDelegate {
    unsigned long count = 0;
    unsigned long columns = 3;
    std::vector<unsigned long> taps;
    unsigned long numberOfThumbs() override { return count; }
    unsigned long numberOfColumnsForPortrait() override { return columns; }
    unsigned long typeOfThumb() override { return 0; }
    std::shared_ptr<const ui::Image> thumbImageForIndex(unsigned long) override { return nullptr; }
    std::string thumbLableForIndex(unsigned long i) override { return "item " + std::to_string(i); }
    std::optional<ui::Size> sizeOfThumb() override { return ui::Size{90, 90}; }
    void thumbsViewController_didSelectThumbAtIndex(DoorThumbsViewController&, unsigned long i) override
    {
        taps.push_back(i);
    }
};

TEST_F(DoorFilesTest, GridGeometryCellsAndItsEnd)
{
    launchPastSplash();
    struct Row {
        unsigned long items, columns, rows, last, columnsUsed;
    };
    const Row table[] = {
        {7, 3, 3, 1, 3}, {6, 3, 2, 3, 3}, {0, 3, 0, 0, 3}, {5, 1, 5, 1, 1}, {9, 4, 3, 1, 4}, {4, 0, 4, 1, 1},
    };
    auto source = std::make_shared<CountedSource>();
    for (const Row& r : table) {
        auto grid = std::make_shared<DoorThumbsViewController>(source.get(), source.get());
        source->count = r.items;
        source->columns = r.columns;
        grid->reloadData();
        EXPECT_EQ(grid->numberOfColumns, r.columnsUsed) << r.items << "/" << r.columns;
        EXPECT_EQ(grid->numberOfRows, r.rows) << r.items << "/" << r.columns;
        if (r.rows) EXPECT_EQ(grid->numberOfThumbsForRow(r.rows - 1), r.last) << r.items << "/" << r.columns;
        EXPECT_DOUBLE_EQ(grid->rowHeight(), 124);
    }

    // Shown in a 320-wide window: gaps of 12.5, a tap on column 2 of row 1
    // reports item 5; cells are freed with the grid.
    source->count = 7;
    source->columns = 3;
    auto grid = std::make_shared<DoorThumbsViewController>(source.get(), source.get());
    auto window = std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 480});
    window->setRootViewController(grid);
    window->makeKeyAndVisible();
    run("settle");
    std::weak_ptr<ui::TableViewCell> cell;
    {
        auto* row1 = dynamic_cast<DoorThumbsCell*>(grid->tableView().cellForRowAtIndexPath({0, 1}));
        ASSERT_TRUE(row1);
        EXPECT_DOUBLE_EQ(row1->thumbFrameAtColumn(0).origin.x, 12.5);
        EXPECT_DOUBLE_EQ(row1->thumbFrameAtColumn(1).origin.x, 115);
        EXPECT_DOUBLE_EQ(row1->thumbFrameAtColumn(2).origin.x, 217.5);
        EXPECT_EQ(row1->numberOfThumbs(), 3u);
        // No picture: the frame line is hidden.
        EXPECT_TRUE(row1->contentView().viewWithTag(DoorThumbsCell::kFrameTag)->isHidden());
        cell = std::static_pointer_cast<ui::TableViewCell>(row1->sharedView());
    }
    run("tap \"item 5\"");
    EXPECT_EQ(source->taps, (std::vector<unsigned long>{5}));
    auto* last = dynamic_cast<DoorThumbsCell*>(grid->tableView().cellForRowAtIndexPath({0, 2}));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->numberOfThumbs(), 1u);
    EXPECT_EQ(last->contentView().viewWithTag(DoorThumbsCell::kThumbTag + 1), nullptr);

    // Scrolling to the end of 30 items: the rows shown carry their own items.
    source->count = 30;
    grid->reloadData();
    run("settle");
    grid->tableView().setContentOffset({0, grid->tableView().contentSize().height - 480});
    run("settle");
    auto* bottom = dynamic_cast<DoorThumbsCell*>(grid->tableView().cellForRowAtIndexPath({0, 9}));
    ASSERT_TRUE(bottom) << driver.screen();
    EXPECT_EQ(bottom->rowIndex(), 9u);
    auto* label = dynamic_cast<ui::Label*>(bottom->contentView().viewWithTag(DoorThumbsCell::kLabelTag + 2));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "item 29");
    run("tap \"item 28\"");
    EXPECT_EQ(source->taps, (std::vector<unsigned long>{5, 28}));

    std::weak_ptr<DoorThumbsViewController> weakGrid = grid;
    window->setRootViewController(nullptr);
    window->setHidden(true);
    window.reset();
    grid.reset();
    run("settle");
    EXPECT_TRUE(weakGrid.expired());
    EXPECT_TRUE(cell.expired());
}

TEST_F(DoorFilesTest, ThumbnailsAndPicturesAreFittedAsDrawn)
{
    launchPastSplash();
    auto image = [](double w, double h) {
        ui::ImageContext context({w, h}, true, 1);
        return std::shared_ptr<const ui::Image>(context.image());
    };
    EXPECT_DOUBLE_EQ(DoorThumbsCell::fittedThumb(image(100, 320))->size().height, 160);
    EXPECT_DOUBLE_EQ(DoorThumbsCell::fittedThumb(image(100, 320))->size().width, 50);
    EXPECT_DOUBLE_EQ(DoorThumbsCell::fittedThumb(image(100, 160))->size().height, 160);
    auto big = DoorMediaScrollViewController::fittedPicture(image(1280, 720));
    EXPECT_NEAR(big->size().width, 1138, 1);
    EXPECT_NEAR(big->size().height, 640, 1);
    EXPECT_DOUBLE_EQ(DoorMediaScrollViewController::fittedPicture(image(1024, 576))->size().width, 1024);
}

TEST_F(DoorFilesTest, ViewerPagesChromeAndFitting)
{
    launchPastSplash();
    for (int i = 0; i < 5; ++i)
        writePicture(DoorFolder::capturesFolderForDoor() + "/2024010" + std::to_string(i + 1) + "000000.jpg", 1280,
                     720);
    openFiles();
    run("tap #1001");
    auto f = files();
    ASSERT_TRUE(f);
    ASSERT_EQ(f->arraySources.size(), 5u);
    // The last picture (the oldest).
    f->thumbsViewController_didSelectThumbAtIndex(*f->thumbs(), 4);
    run("advance 0.5");
    auto stack = MMRootViewController::shareInstance()->viewControllers();
    auto viewer = std::dynamic_pointer_cast<DoorMediaScrollViewController>(stack.back());
    ASSERT_TRUE(viewer) << screen();
    EXPECT_EQ(viewer->currentIndex(), 4);
    EXPECT_TRUE(viewer->pageAt(4));
    EXPECT_TRUE(viewer->pageAt(3));
    EXPECT_FALSE(viewer->pageAt(2));
    // The 16:9 picture on a tall page: full width, centred vertically.
    DoorMediaView* page = viewer->pageAt(4);
    page->layoutIfNeeded();
    const ui::Rect b = page->bounds();
    const ui::Rect fit = page->imageView().frame();
    EXPECT_DOUBLE_EQ(fit.width(), b.width());
    EXPECT_NEAR(fit.height(), b.width() * 640.0 / 1138.0, 1);
    EXPECT_NEAR(fit.origin.y, (b.height() - fit.height()) / 2, 0.01);

    // Paging back to picture 2 loads 2 and 1, drops 4.
    viewer->scrollView()->setContentOffset({viewer->scrollView()->bounds().width() * 2, 0});
    run("settle");
    EXPECT_EQ(viewer->currentIndex(), 2);
    EXPECT_TRUE(viewer->pageAt(1));
    EXPECT_FALSE(viewer->pageAt(4));

    // A single tap hides the chrome after half a second; another brings it
    // back; a double tap leaves it and the picture as they were.
    EXPECT_FALSE(viewer->isChromeHidden());
    const ui::Rect before = viewer->pageAt(2)->imageView().frame();
    run("tap @160,300");
    run("advance 0.6");
    EXPECT_TRUE(viewer->isChromeHidden());
    EXPECT_TRUE(MMRootViewController::shareInstance()->isNavigationBarHidden());
    EXPECT_EQ(viewer->scrollView()->backgroundColor(), ui::Color::blackColor());
    run("tap @160,300 times 2");
    run("advance 1");
    EXPECT_TRUE(viewer->isChromeHidden());
    EXPECT_EQ(viewer->pageAt(2)->imageView().frame(), before);
    run("tap @160,300");
    run("advance 0.6");
    EXPECT_FALSE(viewer->isChromeHidden());
    EXPECT_FALSE(MMRootViewController::shareInstance()->isNavigationBarHidden());
    // Rotation keeps the page.
    run("rotate landscape-left");
    run("advance 1");
    EXPECT_EQ(viewer->currentIndex(), 2);
    run("rotate portrait");
    run("advance 1");
    EXPECT_EQ(viewer->currentIndex(), 2);
}

}  // namespace
}  // namespace talvo::app::test
