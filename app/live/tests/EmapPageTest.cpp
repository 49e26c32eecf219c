// The e-map list page, the e-map page and the chooser stand-in through the
// console driver: new e-maps from an album picture, ids, naming rules,
// saving into the settings store and the device database (read back with
// the sqlite3 shell, the marker text parsed by python3), back without
// saving, thumbnails and deletion with the picture file.
#include <gtest/gtest.h>

#include "app/core/QXDataBaseOperation.h"
#include "app/live/QXEmapViewController.h"
#include "app/live/QXEmapsManagerViewController.h"
#include "app/live/tests/EmapFixture.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"

namespace talvo::app::test {
namespace {

// Stands in for the channel chooser: a plain page pushed for one pick.
class ChooserStandIn : public ui::ViewController {};

// Drives the list page as the root, with the e-map page pushed from it. The channel chooser is
// replaced by a plain page, so a test decides itself when a pick arrives and for which channel.
class EmapPageTest : public EmapTestBase {
protected:
    void SetUp() override
    {
        // Googletest still runs TearDown after this skip, so TearDown may use only what works
        // without a launched app.
        if (!talvo::test::haveProgram("ffmpeg") || !talvo::test::haveProgram("ffprobe"))
            GTEST_SKIP() << "ffmpeg and ffprobe are needed for the album pictures";
        m_album = m_dir.file("album");
        fd::FileManager::defaultManager().createDirectory(m_album, true);
        // The sizes serve different checks: 640x480 is the ordinary plan, 300x1000 is far above
        // the thumbnail's height limit of 160, and 200x120 lies below it.
        ASSERT_FALSE(makePicture(m_album + "/a-plan.png", 640, 480).empty());
        ASSERT_FALSE(makePicture(m_album + "/b-tall.jpg", 300, 1000).empty());
        ASSERT_FALSE(makePicture(m_album + "/c-short.jpg", 200, 120).empty());
        // The opener is static and captures this fixture, so TearDown has to take it out again
        // before the fixture is destroyed.
        QXEmapViewController::setChannelChooserOpener([this](QXEmapViewController& page) {
            m_chooser = std::make_shared<ChooserStandIn>();
            m_chooser->setTitle("common_dev_list");
            page.navigationController()->pushViewController(m_chooser, true);
        });
        m_list = std::make_shared<QXEmapsManagerViewController>();
        launch(m_list);
        // After the launch: a platform's start forgets the album of the one
        // before it.
        ui::ImagePickerController::setAlbumFolder(m_album);
        // Added after launch(), which resets the settings store. Id 3 is the device number
        // expected later in the saved marker text.
        m_demo = addDevice(3, 4);
    }
    void TearDown() override
    {
        QXEmapViewController::setChannelChooserOpener({});
        ui::ImagePickerController::setAlbumFolder("");
        EmapTestBase::TearDown();
    }
    // These accessors look their object up at each call, so they follow the list's current page.
    // They may be used only once the list has opened an e-map page.
    QXEmapViewController& page() { return *m_list->eMapViewController; }
    QXEmapView& map() { return *page()._MapView; }
    std::vector<std::shared_ptr<QXEmap>>& maps() { return QXConfigration::shareInstance().pEMapsArray_; }
    // The quotes are part of the search, so the whole text has to match and not just a piece of a
    // longer one.
    bool shows(const std::string& text) const { return driver.screen().find("\"" + text + "\"") != std::string::npos; }

    // The chooser's single pick.
    void pick(int channel)
    {
        ASSERT_TRUE(m_chooser);
        page().didSelectChannel_channel_beginTime_endTime(m_chooser.get(), m_demo->m_Channels[channel], {}, {});
        run("advance 0.5");
    }
    // From the list: a new e-map with the album picture `file` and markers
    // bound to the channels, saved under `name`.
    void newMap(const std::string& file, const std::vector<int>& channels, const std::string& name)
    {
        // Must start on the list page. It ends on the e-map page in viewing mode when the save is
        // accepted, so callers go back before they open another map.
        run("tap image:common_nav_add_n");
        run("advance 0.5");
        run("tap \"" + file + "\"");
        // Each press of the marker button opens a chooser, and the pick must follow before the
        // next press: a marker left without a pick would be dropped.
        for (int c : channels) {
            run("tap image:map_softkey_addemap_n.png");
            pick(c);
        }
        run("tap image:common_nav_save_n");
        run("type \"" + name + "\"");
        run("alert common_confirm");
    }
    // The picker's own back button (its bar has no other button).
    void cancelPicker()
    {
        EXPECT_EQ(driver.screen().find("\"Cancel\""), std::string::npos);
        ASSERT_TRUE(driver.find("image:common_nav_back_n")) << driver.screen();
        run("tap image:common_nav_back_n");
    }
    // The query stands in double quotes on the shell's command line, so it may hold single quotes
    // but no double ones. The output keeps its final newline, which the expected strings include.
    std::string sqlite(const std::string& query)
    {
        auto r = talvo::test::runCommand("sqlite3 '" + QXDataBaseOperation::databaseFilePath() + "' \"" + query + "\"");
        return r.output;
    }

    std::string m_album;
    std::shared_ptr<QXEmapsManagerViewController> m_list;
    std::shared_ptr<ChooserStandIn> m_chooser;
    std::shared_ptr<QXDevice> m_demo;
};

std::string md5(const std::string& path)
{
    // The digest is the first 32 characters; md5sum prints the file's path behind it.
    return talvo::test::runCommand("md5sum '" + path + "'").output.substr(0, 32);
}

TEST_F(EmapPageTest, ANewMapIsSavedWithIdTwoItsPictureAndItsMarkers)
{
    EXPECT_TRUE(shows("local_file_empty")) << driver.screen();
    EXPECT_TRUE(driver.find("image:localfile_body_nofile_n"));
    newMap("a-plan.png", {0, 2}, "Lobby");
    ASSERT_EQ(maps().size(), 1u) << driver.screen();
    const auto& saved = *maps()[0];
    // Numbering starts at 2 when the store is empty, and the picture's path uses the same number.
    EXPECT_EQ(saved.nMapID, 2);
    EXPECT_EQ(saved.szName.str(), "Lobby");
    EXPECT_EQ(saved.szImagePath.str(), QXEmapView::pictureFilePath(2));
    // The PNG from the album is stored as a JPEG, hence the codec mjpeg, with its size in pixels
    // unchanged.
    EXPECT_EQ(probe(saved.szImagePath.str()), "mjpeg,640,480");
    // Until it is saved a new map has id 0, so its picked picture waits under 000000. The save
    // must leave no such file behind.
    EXPECT_FALSE(talvo::test::fileExists(m_dir.file("home/Library/Support/EMaps/000000-picked.jpg")));
    ASSERT_EQ(saved.pChannels.size(), 2u);
    EXPECT_EQ(saved.pChannels[1]->nChannel, 2);
    // Viewing mode: the edit button, the title, no tool bar.
    EXPECT_TRUE(driver.find("image:common_nav_edit_n"));
    EXPECT_TRUE(shows("Lobby"));
    EXPECT_FALSE(page()._bEditing);
    EXPECT_EQ(page().editToolbar_->alpha(), 0);

    // The EMAPS row, read by the sqlite3 shell; its marker text parsed by
    // python3 gives the device, channel and fractions of the markers.
    if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "the sqlite3 shell is needed to read the row";
    // The columns are joined within the query, so the row comes back as one line that can be
    // compared whole.
    const std::string row = sqlite("SELECT ID || '|' || NAME || '|' || PATH FROM EMAPS");
    EXPECT_EQ(row, "2|Lobby|" + QXEmapView::pictureFilePath(2) + "\n");
    const std::string text = sqlite("SELECT CHANNELS FROM EMAPS WHERE ID = 2");
    const std::string script = m_dir.file("markers.py");
    // Markers are separated by colons and their four fields by underscores; empty pieces are
    // passed over. Printing with six decimals makes the check independent of how the numbers are
    // written: "3_2_0.5_0.25" becomes "3 2 0.500000 0.250000".
    ASSERT_TRUE(talvo::test::writeFile(script, "import sys\n"
                                               "for m in sys.stdin.read().strip().split(':'):\n"
                                               "    if m:\n"
                                               "        d, c, x, y = m.split('_')\n"
                                               "        print(int(d), int(c), '%.6f' % float(x), '%.6f' % float(y))\n"));
    const std::string textFile = m_dir.file("markers.txt");
    ASSERT_TRUE(talvo::test::writeFile(textFile, text));
    auto parsed = talvo::test::runCommand(talvo::test::python3() + " '" + script + "' < '" + textFile + "'");
    std::string expected;
    // The expected lines come from the markers in memory, in their order, with 3 as the id of the
    // demo device. The row must therefore agree with the store in both order and position.
    for (const auto& m : saved.pChannels) {
        char line[96];
        std::snprintf(line, sizeof line, "3 %d %.6f %.6f\n", m->nChannel, m->dx, m->dy);
        expected += line;
    }
    EXPECT_EQ(parsed.output, expected) << text;
}

TEST_F(EmapPageTest, IdsFollowTheLargestStoredOne)
{
    EXPECT_EQ(QXEmapViewController::nextEmapID(), 2);
    // Ids 2 and 7 leave a gap on purpose: the next id is the largest plus one, here 8, and not the
    // first free number.
    for (int id : {2, 7}) {
        auto m = std::make_shared<QXEmap>();
        m->nMapID = id;
        m->szName = "map" + std::to_string(id);
        maps().push_back(m);
    }
    run("settle");
    newMap("c-short.jpg", {1}, "Yard");
    ASSERT_EQ(maps().size(), 3u);
    EXPECT_EQ(maps()[2]->nMapID, 8);
    EXPECT_TRUE(talvo::test::fileExists(QXEmapView::pictureFilePath(8)));
    // With the store empty the numbering is back at 2, so the next id depends on the maps present
    // and not on a running counter.
    maps().clear();
    EXPECT_EQ(QXEmapViewController::nextEmapID(), 2);
}

TEST_F(EmapPageTest, SavingNeedsAPictureAndBoundMarkers)
{
    run("tap image:common_nav_add_n");
    run("advance 0.5");
    // Leaving the picker without a choice gives a page in edit mode that has no picture, the state
    // the first two refusals need.
    cancelPicker();
    run("advance 0.5");
    EXPECT_TRUE(page()._bEditing);
    run("tap image:common_nav_save_n");
    EXPECT_TRUE(shows("emap_image_invalid")) << driver.screen();
    // Lets the message disappear. The next check looks for the same text and could otherwise be
    // met by the old message.
    run("advance 1.5");
    run("tap image:map_softkey_addemap_n.png");
    EXPECT_TRUE(shows("emap_image_invalid"));
    EXPECT_FALSE(m_chooser) << "no chooser without a picture";
    run("advance 1.5");

    run("tap image:map_softkey_addpic_n.png");
    run("advance 0.5");
    run("tap a-plan.png");
    // There is a picture now but no marker at all, which is refused with the same message as an
    // unbound marker.
    run("tap image:common_nav_save_n");
    EXPECT_TRUE(shows("emap_channel_notbind"));
    run("advance 1.5");
    // A marker whose chooser is left without a pick is gone on return.
    run("tap image:map_softkey_addemap_n.png");
    ASSERT_TRUE(m_chooser);
    run("back");
    run("advance 0.5");
    EXPECT_TRUE(map().markerViews().empty()) << driver.screen();
    EXPECT_TRUE(map()._EMap->pChannels.empty());
    // An unbound marker refuses the save too.
    map().addChannel();
    run("tap image:common_nav_save_n");
    EXPECT_TRUE(shows("emap_channel_notbind"));
    EXPECT_TRUE(maps().empty());
}

TEST_F(EmapPageTest, NamesMustBeGivenValidAndUnique)
{
    newMap("a-plan.png", {0}, "Lobby");
    ASSERT_EQ(maps().size(), 1u);
    run("back");
    run("advance 0.5");
    run("tap image:common_nav_add_n");
    run("advance 0.5");
    run("tap c-short.jpg");
    run("tap image:map_softkey_addemap_n.png");
    pick(1);
    // Only spaces: the empty-name alert, then the prompt again.
    run("tap image:common_nav_save_n");
    // A name of spaces counts as empty. Confirming the alert brings the name prompt back, and that
    // prompt is cancelled so that the next case starts clean.
    run("type \"   \"");
    run("alert common_confirm");
    EXPECT_TRUE(shows("common_name_input")) << driver.screen();
    run("alert common_confirm");
    EXPECT_TRUE(shows("emap_name")) << driver.screen();
    run("alert common_cancel");
    // A refused character.
    run("tap image:common_nav_save_n");
    // The name goes straight to the confirm handler, past the text field and its own filter. The
    // prompt opened by the save button is still up and is closed by the cancel that follows.
    page().saveEmapNameOKBtnClicked("Hall#1");
    run("alert common_cancel");
    EXPECT_TRUE(shows("common_name_invalid"));
    run("advance 1.5");
    // Another map's name.
    page().saveEmapNameOKBtnClicked("Lobby");
    EXPECT_TRUE(shows("common_name_exist"));
    EXPECT_EQ(maps().size(), 1u);
    // A refused name leaves the page in edit mode with nothing stored, so another name can be
    // tried at once.
    EXPECT_TRUE(page()._bEditing);
    run("advance 1.5");
    page().saveEmapNameOKBtnClicked("Hall");
    ASSERT_EQ(maps().size(), 2u);
    // "Lobby" has id 2, so the second map gets 3; the refused attempts used up no number.
    EXPECT_EQ(maps()[1]->nMapID, 3);
    // Its own name again: accepted.
    run("tap image:common_nav_edit_n");
    run("tap image:common_nav_save_n");
    // The prompt is confirmed without typing and the name is still "Hall" afterwards. The check
    // for duplicates must leave out the map being saved, or no map could be saved again under its
    // own name.
    run("alert common_confirm");
    EXPECT_FALSE(page()._bEditing) << driver.screen();
    EXPECT_EQ(maps()[1]->szName.str(), "Hall");
}

TEST_F(EmapPageTest, TheNameFieldTakesSixtyBytesWithoutRefusedCharacters)
{
    const std::string three = "\xe5\xa4\xa7";  // one character of three bytes
    std::string twenty;
    // Twenty characters of three bytes make exactly 60 bytes, the limit, which shows that bytes
    // are counted and not characters.
    for (int i = 0; i < 20; ++i) twenty += three;
    // At 60 bytes another character would make 63 and is refused, while 57 plus 3 just fits. An
    // empty replacement, which is a deletion, and a line break pass even in a full field. A slash
    // and the ideographic full stop are refused whatever the length.
    struct Case {
        std::string current, replacement;
        bool allowed;
    } cases[] = {
        {twenty, three, false}, {twenty.substr(3), three, true}, {twenty, "", true}, {twenty, "\n", true},
        {"", "a/b", false},     {"", "a-b_c.d@e\"", true},       {"", "\xe3\x80\x82", false},  // U+3002
    };
    for (const auto& c : cases)
        EXPECT_EQ(QXEmapViewController::shouldChangeCharacters(c.current, c.replacement), c.allowed)
            << c.current.size() << " + '" << c.replacement << "'";
}

TEST_F(EmapPageTest, BackInEditModeKeepsTheStoredMapAndItsPicture)
{
    newMap("a-plan.png", {0, 1}, "Lobby");
    ASSERT_EQ(maps().size(), 1u);
    const std::string picture = QXEmapView::pictureFilePath(2);
    // The digest and the first marker's position are taken before any edit, as the reference for
    // what leaving without a save must preserve.
    const std::string before = md5(picture);
    const double dx0 = maps()[0]->pChannels[0]->dx;
    run("back");
    run("advance 0.5");
    EXPECT_FALSE(driver.find("image:localfile_body_nofile_n")) << driver.screen();
    run("tap Lobby");
    run("advance 0.5");
    EXPECT_TRUE(driver.find("image:common_nav_edit_n"));
    ASSERT_EQ(map().markerViews().size(), 2u);
    run("tap image:common_nav_edit_n");
    // Move one marker, delete the other, add one, pick another picture.
    auto* first = map().markerViews()[0];
    // The drag has to begin on the marker itself, so its inner point is converted to window
    // coordinates; the two numbers after the point are the distance moved.
    const ui::Point c = first->convertPointToView({16, 16}, nullptr);
    run("pan " + std::to_string(c.x) + "," + std::to_string(c.y) + " 60 40");
    run("tap image:map_softkey_del_n.png");
    run("tap image:map_softkey_addemap_n.png");
    pick(3);
    run("tap image:map_softkey_addpic_n.png");
    run("advance 0.5");
    run("tap b-tall.jpg");
    run("advance 0.5");
    EXPECT_EQ(md5(picture), before) << "the stored picture stays until a save";
    // Only the working copy points to the new picture, 300x1000; the stored map keeps its own file
    // until a save.
    EXPECT_EQ(probe(map()._EMap->szImagePath.str()), "mjpeg,300,1000");
    // The picker opened again and cancelled keeps the picked picture.
    run("tap image:map_softkey_addpic_n.png");
    run("advance 0.5");
    cancelPicker();
    run("advance 0.5");
    EXPECT_EQ(probe(map()._EMap->szImagePath.str()), "mjpeg,300,1000");
    run("back");
    run("advance 0.5");
    EXPECT_EQ(md5(picture), before);
    // Going back also removes the picked file, named after the map's id 2, so that abandoned edits
    // leave nothing on disk.
    EXPECT_FALSE(talvo::test::fileExists(m_dir.file("home/Library/Support/EMaps/000002-picked.jpg")));
    ASSERT_EQ(maps()[0]->pChannels.size(), 2u);
    // Compared exactly: the drag changed a marker of the working copy, so the stored value must be
    // the very same number.
    EXPECT_EQ(maps()[0]->pChannels[0]->dx, dx0);
    // Opened again: the stored markers, viewing mode.
    run("tap Lobby");
    run("advance 0.5");
    EXPECT_EQ(map().markerViews().size(), 2u);
    EXPECT_FALSE(page()._bEditing);
    // The page shows the stored 640x480 picture again, so nothing of the abandoned working copy is
    // reused.
    EXPECT_EQ(probe(map()._EMap->szImagePath.str()), "mjpeg,640,480");
}

TEST_F(EmapPageTest, ThumbnailsAreAtMostOneHundredSixtyHighAndDeletionTakesThePicture)
{
    newMap("b-tall.jpg", {0}, "Tall");
    run("back");
    run("advance 0.5");
    newMap("c-short.jpg", {1}, "Short");
    run("back");
    run("advance 0.5");
    ASSERT_EQ(maps().size(), 2u);
    auto tall = m_list->thumbImageForIndex(0);
    ASSERT_TRUE(tall);
    // The height is cut to 160 and the width follows in proportion: 300 * 160 / 1000 = 48.
    EXPECT_EQ(tall->size().height, 160);
    EXPECT_EQ(tall->size().width, 48);
    auto small = m_list->thumbImageForIndex(1);
    ASSERT_TRUE(small);
    // 120 is below the limit, so the picture keeps its 200x120 and is not enlarged.
    EXPECT_EQ(small->size().height, 120);
    EXPECT_EQ(small->size().width, 200);
    EXPECT_TRUE(shows("Tall") && shows("Short")) << driver.screen();
    EXPECT_EQ(m_list->numberOfColumnsForPortrait(), 2);
    EXPECT_EQ(m_list->numberOfColumnsForLandscape(), std::optional<long>(3));
    ASSERT_TRUE(m_list->sizeOfThumb());
    EXPECT_EQ(m_list->sizeOfThumb()->width, 135);

    // A missing picture shows no image, the name stays.
    const std::string tallFile = QXEmapView::pictureFilePath(2);
    // The maps were saved in this order into an empty store, so "Tall" has id 2 and "Short" has id
    // 3.
    const std::string shortFile = QXEmapView::pictureFilePath(3);
    ASSERT_TRUE(talvo::test::fileExists(shortFile));
    run("longpress Tall");
    run("alert common_title_del");
    ASSERT_EQ(maps().size(), 1u);
    EXPECT_EQ(maps()[0]->szName.str(), "Short");
    EXPECT_FALSE(talvo::test::fileExists(tallFile));
    EXPECT_FALSE(shows("Tall"));
    // No entry stays selected after the deletion; an index kept from before could point to another
    // map, since "Short" has moved up to position 0.
    EXPECT_EQ(m_list->m_nCurSel, -1);
    // Cancelling the same prompt must keep the map, so the deletion hangs on the confirmation and
    // not on the long press.
    run("longpress Short");
    run("alert common_cancel");
    EXPECT_EQ(maps().size(), 1u);
    run("longpress Short");
    run("alert common_title_del");
    EXPECT_TRUE(maps().empty());
    EXPECT_FALSE(talvo::test::fileExists(shortFile));
    EXPECT_TRUE(shows("local_file_empty"));
    EXPECT_EQ(QXEmapViewController::nextEmapID(), 2);
    // The rows must be gone from the database as well, not just the entries in memory.
    if (talvo::test::haveProgram("sqlite3")) EXPECT_EQ(sqlite("SELECT COUNT(*) FROM EMAPS"), "0\n");
}

// The picker left with its back button as soon as it shows, while it is
// still coming up: the e-map page is on the screen again.
TEST_F(EmapPageTest, ThePickersBackRightAwayReturnsToTheMapPage)
{
    run("tap image:common_nav_add_n");
    // No advance comes between the tap and this call: the back button is pressed while the picker
    // is still moving in, which is the case under test.
    cancelPicker();
    run("advance 1");
    EXPECT_TRUE(shows("emap_unnamed")) << driver.screen();
    EXPECT_FALSE(shows("Photos"));
    EXPECT_TRUE(driver.find("image:map_softkey_addpic_n.png")) << driver.screen();
}

TEST_F(EmapPageTest, ANewMapAfterAnOpenedOneStartsEmpty)
{
    newMap("a-plan.png", {0, 1}, "Lobby");
    run("back");
    run("advance 0.5");
    // Opening the stored map first fills the e-map page with a name and two markers, which must
    // not show up in the new map.
    run("tap Lobby");
    run("advance 0.5");
    run("back");
    run("advance 0.5");
    run("tap image:common_nav_add_n");
    run("advance 0.5");
    EXPECT_TRUE(shows("Photos")) << "the album picker opens at once";
    EXPECT_TRUE(map().markerViews().empty());
    EXPECT_TRUE(page().workingCopy->szName.empty());
    // Id 0 marks a map that has not been saved; the real number is given with the save.
    EXPECT_EQ(page().workingCopy->nMapID, 0);
    cancelPicker();
    run("advance 0.5");
    EXPECT_TRUE(shows("emap_unnamed"));
}

TEST_F(EmapPageTest, InEditModeATapSelectsAndOpensNothing)
{
    newMap("a-plan.png", {0}, "Lobby");
    run("tap image:common_nav_edit_n");
    auto* marker = map().markerViews().at(0);
    const ui::Point c = marker->convertPointToView({16, 16}, nullptr);
    run("tap " + std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(map().selectedChannel, marker);
    // Two controllers, the list and the e-map page. In viewing mode a tap on a marker would have
    // pushed the live page as a third.
    EXPECT_EQ(navigation().viewControllers().size(), 2u);
}

TEST_F(EmapPageTest, OlderSystemsUseAlertViewsAndAnActionSheet)
{
    // Set before the e-map page is opened, so that its prompts are made for the old system. The
    // console commands stay the same as on newer ones, and the results must too.
    fd::Device::setSystemVersion("7.1");
    run("tap image:common_nav_add_n");
    run("advance 0.5");
    run("tap a-plan.png");
    run("tap image:map_softkey_addemap_n.png");
    pick(0);
    run("tap image:common_nav_save_n");
    run("type \"  \"");
    run("alert common_confirm");
    EXPECT_TRUE(shows("common_name_input")) << driver.screen();
    run("alert common_confirm");
    EXPECT_TRUE(shows("emap_name")) << driver.screen();
    run("type Old");
    run("alert common_confirm");
    ASSERT_EQ(maps().size(), 1u) << driver.screen();
    EXPECT_EQ(maps()[0]->szName.str(), "Old");
    run("back");
    run("advance 0.5");
    // The deletion prompt takes another form on this system, yet it must still remove both the map
    // and its picture file.
    run("longpress Old");
    run("alert common_title_del");
    EXPECT_TRUE(maps().empty()) << driver.screen();
    EXPECT_FALSE(talvo::test::fileExists(QXEmapView::pictureFilePath(2)));
}

TEST_F(EmapPageTest, WithoutAStandInTheChannelChooserIsPushedAndItsPickBinds)
{
    QXEmapViewController::setChannelChooserOpener({});
    run("tap image:common_nav_add_n");
    run("advance 0.5");
    run("tap a-plan.png");
    run("tap image:map_softkey_addemap_n.png");
    run("advance 0.5");
    auto* chooser = dynamic_cast<QXChooseViewController*>(navigation().topViewController());
    ASSERT_NE(chooser, nullptr) << driver.screen();
    EXPECT_EQ(chooser->listMode(), 0);
    EXPECT_FALSE(chooser->m_bShowButtons());
    ASSERT_NE(chooser->delegate(), nullptr);
    // The pick is sent through the delegate that the page has set on the chooser, which also
    // proves that the two are connected.
    chooser->delegate()->didSelectChannel_channel_beginTime_endTime(*chooser, m_demo->m_Channels[1], nullptr, nullptr);
    run("advance 0.5");
    // The pick alone must bring the e-map page back on top; the test does not press back.
    EXPECT_EQ(navigation().topViewController(), &page());
    ASSERT_NE(map().selectedChannel, nullptr);
    EXPECT_EQ(map().selectedChannel->pChannel()->nChannel, 1);
}

// The album picker's bar keeps nothing on its right end once a page shows;
// before system 7 a white view covers that end.
TEST_F(EmapPageTest, ThePickersBarKeepsNothingOnItsRightEnd)
{
    // One version on each side of system 7: the cover is expected for 6.1 and not for 9.0.
    struct Case {
        const char* version;
        bool cover;
    } cases[] = {{"9.0", false}, {"6.1", true}};
    for (const auto& c : cases) {
        // The version must be set before the picker is opened, since the bar is prepared when it
        // shows.
        fd::Device::setSystemVersion(c.version);
        run("tap image:common_nav_add_n");
        run("advance 0.5");
        ASSERT_TRUE(page().imagePicker) << c.version;
        auto& bar = page().imagePicker->navigationBar();
        int covers = 0;
        for (const auto& v : bar.subviews()) {
            // The cover is recognised by its exact frame and white colour. It spans x from 212 to
            // 317; every other view must start at 200 or less, so nothing else begins at the right
            // end.
            if (v->frame() == ui::Rect(212, 0, 105, 40) && v->backgroundColor() == ui::Color::whiteColor())
                ++covers;
            else
                EXPECT_LE(v->frame().x(), 200) << c.version;
        }
        EXPECT_EQ(covers, c.cover ? 1 : 0) << c.version;
        cancelPicker();
        run("advance 0.5");
        // Leaves the e-map page as well, so the next round starts from the list and opens the
        // picker under its own version.
        run("back");
        run("advance 0.5");
    }
}

}  // namespace
}  // namespace talvo::app::test
