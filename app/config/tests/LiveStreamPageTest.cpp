// The live stream settings form against the demo device: its rows, the
// current bit rate's own row, the lists recomputed after a change, and the
// save of the live channel's stream.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/config/LivePreviewView/QXLiveStreamConfigViewController.h"
#include "app/config/tests/ConfigPagesFixture.h"
#include "app/core/Models.h"

namespace talvo::app::test {
namespace {

class LiveStreamPageTest : public ConfigPagesTest {
protected:
    // The device's "Encode" table with its first `from` replaced by `to`.
    void editEncode(const std::string& from, const std::string& to)
    {
        std::string encode = m_rc.manager.table("Encode");
        ASSERT_NE(encode.find(from), std::string::npos);
        encode.replace(encode.find(from), from.size(), to);
        m_rc.manager.setTable("Encode", encode);
    }
    std::shared_ptr<QXLiveStreamConfigViewController> openPage(int channel, int stream)
    {
        auto c = std::make_shared<QXChannel>();
        c->m_pDevice = m_device;
        c->m_nChannel = channel;
        auto page = std::make_shared<QXLiveStreamConfigViewController>();
        page->type = stream;
        page->m_channel = c;
        EXPECT_TRUE(page->getConfig());
        showOnStack(page);
        return page;
    }
    bool tipShows(const std::string& key)
    {
        for (int i = 0; i < 80; ++i) {
            if (screen().find(key) != std::string::npos) return true;
            advance(0.1);
        }
        return false;
    }
};

TEST_F(LiveStreamPageTest, NumericOrderOfTexts)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    const Case cases[] = {{"896", "1000", true}, {"1000", "1024", true}, {"1024", "896", false},
                          {"96", "96", false},   {"0128", "256", true},  {"a2", "a10", true}};
    for (const Case& c : cases) EXPECT_EQ(QXLiveStreamConfigViewController::numericLess(c.a, c.b), c.less) << c.a << " " << c.b;
}

TEST_F(LiveStreamPageTest, TheCurrentBitRateGetsItsOwnRow)
{
    startRemote();
    editEncode("\"BitRate\":2048,", "\"BitRate\":1000,");
    auto page = openPage(0, 0);
    EXPECT_TRUE(onScreen("preview_resolution")) << screen();
    EXPECT_TRUE(onScreen("D1"));
    EXPECT_TRUE(onScreen("1000"));
    const auto& rates = page->optionsAv()[2];
    auto at = std::find(rates.begin(), rates.end(), "1000");
    ASSERT_NE(at, rates.end());
    ASSERT_TRUE(at != rates.begin() && at + 1 != rates.end());
    EXPECT_EQ(*(at - 1), "896");
    EXPECT_EQ(*(at + 1), "1024");
}

// An extra stream of an encode mode the device does not offer, at 0 frames a
// second: its bit-rate text is emptied and no bit rate is allowed; the empty
// text gets no row, which chosen would write the bit rate 0.
TEST_F(LiveStreamPageTest, AnEmptyBitRateGetsNoRow)
{
    startRemote();
    editEncode("\"Compression\":\"H.264\",\"FPS\":15,", "\"Compression\":\"MPEG2\",\"FPS\":0,");
    auto page = openPage(0, 1);
    EXPECT_EQ(page->rowText(2), "");
    EXPECT_TRUE(page->optionsAv()[2].empty()) << page->optionsAv()[2].size();
    EXPECT_EQ(page->manager()->s_encInfo.stuExtraStream[0].stuVideoFormat.nBitRate, 512);
}

TEST_F(LiveStreamPageTest, ChoicesReachTheLiveChannelsStream)
{
    startRemote();
    auto page = openPage(2, 0);
    ASSERT_EQ(page->rowText(0), "D1");
    ASSERT_EQ(page->rowText(2), "3072");
    m_rc.setObserver({});
    // Frame rate 12: key-frame interval 24; the lists are recomputed.
    const std::size_t capsBefore = m_rc.encodeCapsRequests().size();
    run("tap preview_feamrate");
    run("tap \"12\"");
    EXPECT_EQ(top(), page);
    EXPECT_EQ(page->rowText(1), "12");
    EXPECT_GT(m_rc.encodeCapsRequests().size(), capsBefore);
    const auto& v = page->manager()->s_encInfo.stuMainStream[0].stuVideoFormat;
    EXPECT_FLOAT_EQ(v.nFrameRate, 12);
    EXPECT_EQ(v.nIFrameInterval, 24);
    // A bit rate: no new capability query.
    const std::size_t capsAfter = m_rc.encodeCapsRequests().size();
    run("tap preview_bitrate");
    run("tap \"1792\"");
    EXPECT_EQ(page->rowText(2), "1792");
    EXPECT_EQ(m_rc.encodeCapsRequests().size(), capsAfter);
    EXPECT_EQ(page->manager()->s_encInfo.stuMainStream[0].stuVideoFormat.nBitRate, 1792);
    run("tap common_confirm");
    EXPECT_TRUE(m_rc.writes() == std::vector<std::string>{"Encode"}) << m_rc.writes().size();
    // python3 compares the first entries of both streams with the seed:
    // only the main stream's frame rate, GOP and bit rate differ.
    const std::string dir = m_dirOf.file("enc");
    talvo::test::writeFile(dir + "-seed.json", talvo::demo::RemoteConfigDevice::seedTables()["Encode"]);
    talvo::test::writeFile(dir + "-stored.json", m_rc.manager.table("Encode"));
    auto r = talvo::test::runCommand(talvo::test::python3() + " -c 'import json,sys\n"
                                     "a=json.load(open(sys.argv[1]))\nb=json.load(open(sys.argv[2]))\n"
                                     "for c in range(8):\n"
                                     " for s in (\"MainFormat\",\"ExtraFormat\"):\n"
                                     "  x=a[c][s][0]; y=b[c][s][0]\n"
                                     "  for k in sorted(set(x)|set(y)):\n"
                                     "   if k==\"Video\":\n"
                                     "    for v in sorted(set(x[k])|set(y[k])):\n"
                                     "     if x[k].get(v)!=y[k].get(v): print(c,s,v,y[k].get(v))\n"
                                     "   elif x.get(k)!=y.get(k): print(c,s,k)' " +
                                     dir + "-seed.json " + dir + "-stored.json");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "2 MainFormat BitRate 1792\n2 MainFormat FPS 12.0\n2 MainFormat GOP 24\n");
    EXPECT_EQ(top(), page);
}

TEST_F(LiveStreamPageTest, AFailedSaveShowsItsTipAndKeepsTheEdits)
{
    startRemote();
    auto page = openPage(1, 1);
    run("tap preview_bitrate");
    run("tap \"256\"");
    talvo::demo::RemoteConfigDevice::Fault refuse;
    refuse.refuseSet = true;
    m_rc.setFault("Encode", refuse);
    ASSERT_TRUE(driver.execute("tap common_confirm").ok);
    EXPECT_TRUE(tipShows("emap_save_failed")) << screen();
    settleAll();
    EXPECT_EQ(page->rowText(2), "256");
    EXPECT_TRUE(changedPaths("Encode").empty());
}

}  // namespace
}  // namespace talvo::app::test
