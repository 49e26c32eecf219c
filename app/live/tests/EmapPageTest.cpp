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
#include "platform/foundation/FileManager.h"

namespace talvo::app::test {
namespace {

// Stands in for the channel chooser: a plain page pushed for one pick.
class ChooserStandIn : public ui::ViewController {};

class EmapPageTest : public EmapTestBase {
protected:
    void SetUp() override
    {
        if (!talvo::test::haveProgram("ffmpeg") || !talvo::test::haveProgram("ffprobe"))
            GTEST_SKIP() << "ffmpeg and ffprobe are needed for the album pictures";
        m_album = m_dir.file("album");
        fd::FileManager::defaultManager().createDirectory(m_album, true);
        ASSERT_FALSE(makePicture(m_album + "/a-plan.png", 640, 480).empty());
        ASSERT_FALSE(makePicture(m_album + "/b-tall.jpg", 300, 1000).empty());
        ASSERT_FALSE(makePicture(m_album + "/c-short.jpg", 200, 120).empty());
        ui::ImagePickerController::setAlbumFolder(m_album);
        QXEmapViewController::setChannelChooserOpener([this](QXEmapViewController& page) {
            m_chooser = std::make_shared<ChooserStandIn>();
            m_chooser->setTitle("common_dev_list");
            page.navigationController()->pushViewController(m_chooser, true);
        });
        m_list = std::make_shared<QXEmapsManagerViewController>();
        launch(m_list);
        m_demo = addDevice(3, 4);
    }
    void TearDown() override
    {
        QXEmapViewController::setChannelChooserOpener({});
        ui::ImagePickerController::setAlbumFolder("");
        EmapTestBase::TearDown();
    }
    QXEmapViewController& page() { return *m_list->eMapViewController; }
    QXEmapView& map() { return *page()._MapView; }
    std::vector<std::shared_ptr<QXEmap>>& maps() { return QXConfigration::shareInstance().pEMapsArray_; }
    bool shows(const std::string& text) const { return driver.screen().find("\"" + text + "\"") != std::string::npos; }

    // The chooser's single pick.
    void pick(int channel)
    {
        ASSERT_TRUE(m_chooser);
        page().didSelectChannel_channel_beginTime_endTime(m_chooser.get(), m_demo->m_Channels[channel], {}, {});
        run("settle");
    }
    // From the list: a new e-map with the album picture `file` and markers
    // bound to the channels, saved under `name`.
    void newMap(const std::string& file, const std::vector<int>& channels, const std::string& name)
    {
        run("tap image:common_nav_add_n");
        run("tap \"" + file + "\"");
        for (int c : channels) {
            run("tap image:map_softkey_addemap_n");
            pick(c);
        }
        run("tap image:common_nav_save_n");
        run("type \"" + name + "\"");
        run("alert common_confirm");
    }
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

TEST_F(EmapPageTest, Probe)
{
    run("tap image:common_nav_add_n");
    run("advance 0.5");
    std::printf("%s\n", driver.screen().c_str());
    run("tap a-plan.png");
    std::printf("%s\n", driver.tree().c_str());
    std::printf("path %s faults %d\n", map()._EMap->szImagePath.str().c_str(), (int)ui::faultCount());
    run("tap image:map_softkey_addemap_n.png");
    std::printf("%s\n", driver.screen().c_str());
    pick(1);
    std::printf("%s\n", driver.screen().c_str());
}

}  // namespace
}  // namespace talvo::app::test
