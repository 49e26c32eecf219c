// The stream configuration manager against the demo device: the pages' load
// sequence with the DSP state present and absent, capabilities answered for
// the configuration sent, the save order, the channel names; and a login
// held for the whole of an operation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "app/config/RemoteConfigView/QXConfigDeviceEncodeInfo.h"
#include "app/config/RemoteConfigView/QXConfigDeviceRecordInfo.h"
#include "app/config/Share/Manager/streamConfig/StreamConfigManager.h"
#include "app/config/tests/RemoteConfigFixture.h"

namespace talvo::app::test {
namespace {

using TextList = std::vector<std::string>;

class StreamManagerTest : public RemoteConfigTest {
protected:
    void SetUp() override
    {
        RemoteConfigTest::SetUp();
        startRemote();
        m_channel = std::make_shared<QXChannel>();
        m_channel->m_pDevice = m_device;
        m_channel->m_nChannel = 2;
        m.m_channel = m_channel;
    }
    std::shared_ptr<QXChannel> m_channel;
    StreamConfigManager m;
};

TEST_F(StreamManagerTest, LoadSequenceWithAndWithoutTheDspState)
{
    ASSERT_TRUE(m.getNewDevConfig(2));
    const tagCFG_VIDEO_FORMAT& main = m.s_encInfo.stuMainStream[0].stuVideoFormat;
    EXPECT_EQ(main.nWidth, 704);
    EXPECT_EQ(main.nBitRate, 2048 + 512 * 2);
    ASSERT_TRUE(m.getEncodeCaps(2));
    EXPECT_EQ(m.g_sysAttr.byVideoStandard, 0);
    // The capability query carried the channel's configuration.
    const auto sent = m_rc.encodeCapsRequests();
    std::string methods;
    for (const auto& r : m_dev->jsonRequests()) methods += r.method + " ";
    ASSERT_EQ(sent.size(), 1u) << methods;
    EXPECT_NE(sent[0].find("\"channel\":2"), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("H.264"), std::string::npos) << sent[0];

    EXPECT_EQ(m.getDeviceResolutionMaskCode(0), (TextList{"1080", "720", "D1", "D1", "CIF"}));
    const TextList modes = m.getDeviceEncodeMask();
    EXPECT_EQ(modes, (TextList{"MJPG", "H.264", "H.265"}));
    EXPECT_EQ(m.getH264Profile(0, modes), (TextList{"MJPG", "H.264B", "H.264", "H.264H", "H.265"}));
    m.saveDeviceConifgToLocal();
    EXPECT_EQ(m.m_mainConfigDict[3], "D1");
    EXPECT_EQ(m.resetFrameRate(0).size(), 25u);
    EXPECT_EQ(m.resetBitrateRangeWithStreamType(0).front(), "256");
    // The extra stream has no range from the device: computed for CIF at 15.
    EXPECT_EQ(m.resetBitrateRangeWithStreamType(1), (TextList{"128", "160", "192", "224", "256", "320", "384", "448", "512",
                                                             "640"}));

    // An H.265 configuration is answered with its own limits.
    m.s_encInfo.stuMainStream[0].stuVideoFormat.emCompression = 8;
    ASSERT_TRUE(m.getDeviceCap(2, 0));
    EXPECT_EQ(m.resetFrameRate(0).size(), 30u);

    ASSERT_TRUE(m.getDspInfo(2));
    EXPECT_TRUE(m.queryState);
    EXPECT_NE(m.m_resolutionMask, 0u);
    m_rc.setDspState(false);
    ASSERT_TRUE(m.getDspInfo(2));
    EXPECT_FALSE(m.queryState);
    EXPECT_EQ(m.m_encodeMask, 160u);
    EXPECT_EQ(m.m_resolutionMask, 131081u);
}

TEST_F(StreamManagerTest, TheVideoStandardComesFromTheAttributes)
{
    m_rc.setVideoStandard(1);
    ASSERT_TRUE(m.getNewDevConfig(2));
    ASSERT_TRUE(m.getEncodeCaps(2));
    EXPECT_NE(m.g_sysAttr.byVideoStandard, 0);
}

TEST_F(StreamManagerTest, SaveWritesTheNameThenTheEncodeConfiguration)
{
    ASSERT_TRUE(m.getNewDevConfig(2));
    m.s_encInfo.stuMainStream[0].stuVideoFormat.nBitRate = 3072;
    // A name over 63 bytes is cut on a character boundary.
    std::string name = std::string(62, 'n') + "\xC3\xA9" + "tail";
    ASSERT_TRUE(m.saveChannelName(name, 2));
    ASSERT_TRUE(m.setDevNewConfig(2));
    EXPECT_EQ(m_rc.writes(), (std::vector<std::string>{"ChannelTitle", "Encode"}));
    const std::string titles = m_rc.manager.table("ChannelTitle");
    EXPECT_NE(titles.find("\"" + std::string(62, 'n') + "\""), std::string::npos) << titles;
    EXPECT_NE(m_rc.manager.table("Encode").find("3072"), std::string::npos);

    m_rc.setFault("Encode", {false, 0, true});
    EXPECT_FALSE(m.setDevNewConfig(2));
    EXPECT_TRUE(logHolds("set New Config Failed!!"));
}

TEST_F(StreamManagerTest, AFailedLoginGivesFalseAndKeepsTheData)
{
    auto gone = addUnreachableDevice();
    m_channel->m_pDevice = gone;
    m.s_encInfo.nChannelID = 77;
    EXPECT_FALSE(m.getNewDevConfig(2));
    EXPECT_FALSE(m.getEncodeCaps(2));
    EXPECT_EQ(m.s_encInfo.nChannelID, 77);
    EXPECT_EQ(m.s_mainCaps, nullptr);
    EXPECT_TRUE(logHolds("Get device login handle failed, error: "));
}

// The device's channels become 0 to n - 1, stored as "old" (after the test's
// first login, which fills in the channels the device reports).
void addChannels(const std::shared_ptr<QXDevice>& device, int n)
{
    device->m_Channels.clear();
    for (int i = 0; i < n; ++i) {
        auto c = std::make_shared<QXChannel>();
        c->m_nChannel = i;
        c->m_pDevice = device;
        c->m_szName = "old";
        device->m_Channels.push_back(c);
    }
}

TEST_F(StreamManagerTest, ChannelNamesFromOneQuery)
{
    ASSERT_NE(login(), 0);
    addChannels(m_device, 8);
    ASSERT_TRUE(db().updateChannels(m_device)) << db().lastError();
    // A name filling its whole 32-byte slot ends at the slot. The query's
    // names differ from the device's "ChannelTitle" to tell the two apart.
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    m_rc.config.setChannelNames({full, "Q2", "Q3", "Q4", "Q5", "Q6", "Q7", "Q8"}, false);
    QXConfigDeviceEncodeInfo::updateDeviceChannelsName(login(), 8, m_device, -1);
    EXPECT_EQ(m_device->channelWithID(0)->m_szName.str(), full);
    EXPECT_EQ(m_device->channelWithID(7)->m_szName.str(), "Q8");
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM CHANNELS WHERE NAME='Q3';"), "1\n");
    // Another number of names than asked (9 asked, 8 given): nothing changes.
    m_device->channelWithID(1)->m_szName = "kept";
    QXConfigDeviceEncodeInfo::updateDeviceChannelsName(login(), 9, m_device, -1);
    EXPECT_EQ(m_device->channelWithID(1)->m_szName.str(), "kept");
}

// A slot whose bytes make no UTF-8 text (a stray byte, a character cut by
// the slot's end) leaves its channel's name; the others are stored.
TEST_F(StreamManagerTest, NamesThatAreNoTextAreLeft)
{
    // The login fills the device's channels; the test's own list after it.
    ASSERT_NE(login(), 0);
    addChannels(m_device, 8);
    ASSERT_TRUE(db().updateChannels(m_device)) << db().lastError();
    const std::string cut = std::string(31, 'A') + "\xC3";
    m_rc.config.setChannelNames({"Q1", "Q\xFF" "2", cut, "Q4", "Caf\xC3\xA9", "Q6", "Q7", "Q8"}, false);
    QXConfigDeviceEncodeInfo::updateDeviceChannelsName(login(), 8, m_device, -1);
    EXPECT_EQ(m_device->channelWithID(0)->m_szName.str(), "Q1");
    EXPECT_EQ(m_device->channelWithID(1)->m_szName.str(), "old");
    EXPECT_EQ(m_device->channelWithID(2)->m_szName.str(), "old");
    EXPECT_EQ(m_device->channelWithID(4)->m_szName.str(), "Caf\xC3\xA9");
    EXPECT_FALSE(logHolds("channel Name02:"));
    EXPECT_TRUE(logHolds("channel Name05:"));
}

// The query's buffer is 64 bytes a channel and the SDK refuses one below
// 512 bytes: a device of fewer than 8 channels has every channel's
// "ChannelTitle" read, though it would answer the query.
TEST_F(StreamManagerTest, FewerThanEightChannelsReadChannelTitle)
{
    ASSERT_NE(login(), 0);
    addChannels(m_device, 4);
    ASSERT_TRUE(db().updateChannels(m_device)) << db().lastError();
    m_rc.config.setChannelNames({"Q1", "Q2", "Q3", "Q4"}, false);
    m_rc.manager.setTable("ChannelTitle", R"([{"Name":"T1"},{"Name":"T2"},{"Name":"T3"},{"Name":"T4"}])");
    QXConfigDeviceEncodeInfo::updateDeviceChannelsName(login(), 4, m_device, -1);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m_device->channelWithID(c)->m_szName.str(), "T" + std::to_string(c + 1));
    EXPECT_EQ(sqlite("SELECT NAME FROM CHANNELS WHERE CHANNELID >= 0 ORDER BY CHANNELID;"), "T1\nT2\nT3\nT4\n");
}

TEST_F(StreamManagerTest, ChannelNamesFromChannelTitleWhenTheQueryFails)
{
    ASSERT_NE(login(), 0);
    addChannels(m_device, 8);
    ASSERT_TRUE(db().updateChannels(m_device)) << db().lastError();
    // The device leaves the name query unanswered: the channel asked for
    // alone is read from "ChannelTitle" (the demo's own names).
    m_rc.setNameQueryAnswered(false);
    QXConfigDeviceEncodeInfo::updateDeviceChannelsName(login(), 8, m_device, 2);
    EXPECT_EQ(m_device->channelWithID(2)->m_szName.str(), "Yard");
    EXPECT_EQ(m_device->channelWithID(1)->m_szName.str(), "old");
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM CHANNELS WHERE NAME='Yard';"), "1\n");
    EXPECT_TRUE(logHolds("CLIENT_GetLastError:"));
}

TEST_F(StreamManagerTest, TheLoginIsHeldForTheWholeOperation)
{
    std::atomic<int> lowest{100};
    std::atomic<int> calls{0};
    const std::string id = m_device->m_szUUID;
    m_rc.setObserver([&](const std::string&, const std::string&) {
        const int refs = CLoginManager::instance()->getRefCount(id.c_str());
        int seen = lowest.load();
        while (refs < seen && !lowest.compare_exchange_weak(seen, refs)) {
        }
        ++calls;
    });
    {
        DeviceHandleHold hold = QXRemoteConfigHelper::getDeviceHandle(*m_device);
        ASSERT_NE(hold.handle(), 0);
        InterRecordProjectConfig form{};
        form.channelID = 4;
        ASSERT_TRUE(QXConfigDeviceRecordInfo::getRecordProjectInfo(form, {}, hold.handle()));
        ASSERT_TRUE(QXConfigDeviceRecordInfo::setRecordProjectInfo(form, {}, hold.handle()));
        EXPECT_EQ(CLoginManager::instance()->getRefCount(id.c_str()), 1);
        // The same login while it lasts.
        EXPECT_EQ(QXRemoteConfigHelper::getDeviceHandle(*m_device).handle(), hold.handle());
    }
    // The manager's operations take the login themselves, for their calls.
    ASSERT_TRUE(m.getEncodeCaps(2));
    EXPECT_GE(calls.load(), 3);
    EXPECT_GE(lowest.load(), 1);
    EXPECT_EQ(CLoginManager::instance()->getRefCount(id.c_str()), 0);
    EXPECT_EQ(m_dev->loginsAccepted(), 1u);
}

}  // namespace
}  // namespace talvo::app::test
