// The channel stream settings page against the demo device: the extra
// stream first, the rows by bit-rate control, video and audio, choices,
// typed bit rates and the save order of "ChannelTitle" and "Encode".
#include <gtest/gtest.h>

#include <cstring>

#include "app/config/DeviceManageView/QXDeviceManagerChannelListViewController.h"
#include "app/config/DeviceManageView/QXDeviceStreamConfigViewController.h"
#include "app/config/tests/ConfigPagesFixture.h"
#include "app/core/Models.h"
#include "platform/ui/Controls.h"

namespace talvo::app::test {
namespace {

class ChannelStreamPageTest : public ConfigPagesTest {
protected:
    std::shared_ptr<QXDeviceStreamConfigViewController> openPage(int channel)
    {
        m_channel = std::make_shared<QXChannel>();
        m_channel->m_pDevice = m_device;
        m_channel->m_nChannel = channel;
        m_channel->m_szName = "Porch";
        auto page = std::make_shared<QXDeviceStreamConfigViewController>();
        page->setM_channel(m_channel);
        EXPECT_TRUE(page->getConfig());
        showOnStack(page);
        return page;
    }
    bool tipShows(const std::string& text)
    {
        for (int i = 0; i < 80; ++i) {
            if (screen().find(text) != std::string::npos) return true;
            advance(0.1);
        }
        return false;
    }
    const tagCFG_VIDEO_FORMAT& video(QXDeviceStreamConfigViewController& page, int stream)
    {
        return (stream == 0 ? page.manager()->s_encInfo.stuMainStream[0] : page.manager()->s_encInfo.stuExtraStream[0])
            .stuVideoFormat;
    }
    // Types `more` after the channel name, saves, sees the tip of `key` and
    // waits for the page to close.
    void saveWithNameAndClose(const std::shared_ptr<QXDeviceStreamConfigViewController>& page, const std::string& more,
                              const std::string& key)
    {
        run("tap 200,116");  // the name field
        run("type " + more);
        ASSERT_TRUE(driver.execute("tap image:common_nav_save_n").ok);
        EXPECT_TRUE(tipShows("\"" + key + "\"")) << screen();
        for (int i = 0; i < 80 && top() == page; ++i) advance(0.1);
        settleAll();
        EXPECT_NE(top(), page);
    }
    std::shared_ptr<QXChannel> m_channel;
};

TEST_F(ChannelStreamPageTest, OpensOnTheExtraStreamWithItsRows)
{
    startRemote();
    auto page = openPage(2);
    EXPECT_EQ(page->m_selectedIndex(), 1);
    EXPECT_EQ(page->title(), "Porch");
    EXPECT_TRUE(onScreen("Porch")) << screen();
    // The extra stream has constant bit rate: no quality row, the bit rate last.
    EXPECT_NE(screen().find("rows=9"), std::string::npos) << screen();
    EXPECT_EQ(page->keyOfRow(6), 7);
    EXPECT_FALSE(onScreen("remote_chn_img_quality")) << screen();
    EXPECT_TRUE(onScreen("CIF")) << screen();
    // Variable bit rate brings the quality row back.
    run("tap remote_chn_bit_rate_type");
    run("tap variable");
    advance(0.2);
    settleAll();
    EXPECT_EQ(video(*page, 1).emBitRateControl, 1);
    EXPECT_TRUE(onScreen("remote_chn_img_quality")) << screen();
}

TEST_F(ChannelStreamPageTest, VideoOffTurnsAudioOffAndChoicesSetTheStream)
{
    startRemote();
    auto page = openPage(2);
    run("tap 110,180");  // the main segment
    ASSERT_EQ(page->m_selectedIndex(), 0) << screen();
    EXPECT_TRUE(onScreen("remote_chn_img_quality"));
    run("tap #1");
    EXPECT_FALSE(page->manager()->s_encInfo.stuMainStream[0].bVideoEnable);
    EXPECT_FALSE(page->manager()->s_encInfo.stuMainStream[0].bAudioEnable);
    auto* audio = dynamic_cast<ui::Switch*>(driver.find("#2"));
    ASSERT_TRUE(audio) << screen();
    EXPECT_FALSE(audio->isOn());
    EXPECT_FALSE(audio->isEnabled());
    run("tap #1");
    audio = dynamic_cast<ui::Switch*>(driver.find("#2"));
    ASSERT_TRUE(audio);
    EXPECT_TRUE(audio->isEnabled());
    EXPECT_FALSE(audio->isOn());

    run("tap remote_chn_frame_rate");
    run("tap \"12\"");
    advance(0.2);
    settleAll();
    EXPECT_FLOAT_EQ(video(*page, 0).nFrameRate, 12);
    EXPECT_EQ(video(*page, 0).nIFrameInterval, 24);
    run("tap remote_chn_encode_type");
    run("tap \"H.264B\"");
    advance(0.2);
    settleAll();
    EXPECT_EQ(int(video(*page, 0).emCompression), 7);
    EXPECT_EQ(int(video(*page, 0).emProfile), 1);
    EXPECT_TRUE(video(*page, 0).abProfile);
    run("tap remote_chn_encode_type");
    run("tap \"H.265\"");
    advance(0.2);
    settleAll();
    EXPECT_EQ(int(video(*page, 0).emCompression), 8);
    EXPECT_EQ(int(video(*page, 0).emProfile), 0);
    EXPECT_FALSE(video(*page, 0).abProfile);
}

TEST_F(ChannelStreamPageTest, AnOutOfRangeBitRateBouncesTheSegment)
{
    startRemote();
    auto page = openPage(2);
    run("tap 110,180");  // the main segment
    ASSERT_EQ(page->m_selectedIndex(), 0);
    const int before = video(*page, 0).nBitRate;
    run("tap \"" + std::to_string(before) + "\"");
    run("type 99999");
    // The table ends above the keyboard with the bit-rate row in sight: the
    // stream choice is scrolled back to, and its extra segment tapped.
    page->tableView()->scrollToRowAtIndexPath(ui::IndexPath{1, 0}, ui::TableViewScrollPosition::Top, false);
    settleAll();
    auto* seg = driver.find("#1099");
    ASSERT_TRUE(seg) << screen();
    const ui::Rect at = seg->convertRectToView(seg->bounds(), nullptr);
    ASSERT_TRUE(driver.execute("tap " + std::to_string(int(at.x() + at.width() * 0.75)) + "," +
                               std::to_string(int(at.y() + at.height() / 2)))
                    .ok);
    EXPECT_TRUE(tipShows("remote_chn_bit_rate_range")) << screen();
    settleAll();
    EXPECT_EQ(page->m_selectedIndex(), 0);
    EXPECT_EQ(video(*page, 0).nBitRate, before);
}

TEST_F(ChannelStreamPageTest, SaveWritesTheNameThenTheEncodeSettings)
{
    startRemote();
    auto page = openPage(2);
    // The save is told as the page closes.
    saveWithNameAndClose(page, "door", "common_msg_save_cfg_success");
    EXPECT_EQ(m_rc.writes(), (std::vector<std::string>{"ChannelTitle", "Encode"}));
    EXPECT_EQ(m_channel->m_szName.str(), "Porchdoor");
}

// A name the device refuses: the encode settings are still written and the
// page closes, but the save is told as failed, not as saved.
TEST_F(ChannelStreamPageTest, ARefusedNameIsToldAsAFailedSave)
{
    startRemote();
    auto page = openPage(2);
    talvo::demo::RemoteConfigDevice::Fault refuse;
    refuse.refuseSet = true;
    m_rc.setFault("ChannelTitle", refuse);
    // (the older channel-name write behind it fails too: no name query answers)
    m_rc.setNameQueryAnswered(false);
    saveWithNameAndClose(page, "door", "common_msg_save_cfg_failed");
    EXPECT_FALSE(onScreen("common_msg_save_cfg_success")) << screen();
    EXPECT_EQ(m_rc.writes(), (std::vector<std::string>{"ChannelTitle", "Encode"}));
    EXPECT_EQ(m_channel->m_szName.str(), "Porch");
}

// Leaving a choice list whose current value it does not hold (nothing
// chosen) leaves the stream page too, with nothing changed.
TEST_F(ChannelStreamPageTest, LeavingAListWithoutAChoiceLeavesThePage)
{
    startRemote();
    auto page = openPage(2);
    ASSERT_EQ(top(), page);
    page->manager()->m_assiConfigDict[3] = "odd";
    const tagCFG_VIDEO_FORMAT before = video(*page, 1);
    run("tap remote_chn_resolution");
    ASSERT_NE(top(), page) << screen();
    run("tap image:common_nav_back_n");
    for (int i = 0; i < 10; ++i) advance(0.1);
    settleAll();
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << screen();
    EXPECT_EQ(std::memcmp(&before, &video(*page, 1), sizeof before), 0);
    EXPECT_TRUE(m_rc.writes().empty());
}

// While the keyboard shows, the table ends above it (216 points); it fills
// the page again when the keyboard hides.
TEST_F(ChannelStreamPageTest, TheTableMakesRoomForTheKeyboard)
{
    startRemote();
    auto page = openPage(2);
    const double full = page->view().bounds().height();
    ASSERT_EQ(page->tableView()->frame().height(), full);
    run("tap 200,116");  // the name field
    advance(0.3);
    EXPECT_EQ(page->tableView()->frame().height(), full - 216);
    EXPECT_EQ(page->tableView()->frame().y(), 0);
    ASSERT_NE(ui::Responder::firstResponder(), nullptr);
    ui::Responder::firstResponder()->resignFirstResponder();
    advance(0.3);
    EXPECT_EQ(page->tableView()->frame().height(), full);
}

TEST_F(ChannelStreamPageTest, TheChannelListOpensTheStreamPage)
{
    startRemote();
    auto list = std::make_shared<QXDeviceManagerChannelListViewController>();
    list->setM_device(m_device);
    ASSERT_TRUE(list->getDeviceHandle());
    showOnStack(list);
    ASSERT_FALSE(m_device->m_Channels.empty());
    run("row 0/1");
    for (int i = 0; i < 80 && top() == list; ++i) advance(0.1);
    settleAll();
    auto page = std::dynamic_pointer_cast<QXDeviceStreamConfigViewController>(top());
    ASSERT_TRUE(page) << screen();
    EXPECT_EQ(page->channel(), m_device->m_Channels[1]);
}

}  // namespace
}  // namespace talvo::app::test
