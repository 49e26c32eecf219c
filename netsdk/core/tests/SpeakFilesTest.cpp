// The loudspeaker's prompt items (410) and audio files (424) through
// CLIENT_ControlDevice against the demo device: the items and files sent
// (16 and 32 at most), the play status, refusals before any traffic and the
// objects left (none).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "netsdk/core/tests/DomainTestUtil.h"
#include "netsdk/include/qxnetsdk_home.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoSpeakFiles.h"

using namespace coretest;
using talvo::demo::DemoDomain;
using talvo::demo::DemoSpeakFiles;

namespace {

constexpr int kSpeakWait = 1000;

class SpeakFilesTest : public DomainTest {
protected:
    SpeakFilesTest() : DomainTest(DemoSpeakFiles::objects(), kSpeakWait) {}
    // All 16 entries are filled whatever the count, so a count of 20 or 0 can be tried on
    // otherwise valid data. The structure and each entry need their own dwSize, or the call is
    // refused. The types run from 0 to 8 and then start again at entry 9.
    static std::unique_ptr<tagNET_CTRL_START_PLAYAUDIOEX> items(uint32_t count)
    {
        auto p = std::make_unique<tagNET_CTRL_START_PLAYAUDIOEX>();
        std::memset(p.get(), 0, sizeof *p);
        p->dwSize = sizeof *p;
        p->nAudioCount = count;
        for (int i = 0; i < 16; ++i) {
            p->stuAudioInfo[i].dwSize = sizeof p->stuAudioInfo[i];
            p->stuAudioInfo[i].emAudioType = i % 9;  // 0 and 8 have no text
            std::snprintf(p->stuAudioInfo[i].szDetail, sizeof p->stuAudioInfo[i].szDetail, "d%d", i);
        }
        return p;
    }
    // Fills all 32 entries with the same action and the paths /audio/0.pcm to /audio/31.pcm; the
    // count is set separately and may exceed them.
    static std::unique_ptr<tagNET_CTRL_UPDATE_FILES> files(uint32_t count, int action)
    {
        auto p = std::make_unique<tagNET_CTRL_UPDATE_FILES>();
        std::memset(p.get(), 0, sizeof *p);
        p->dwSize = sizeof *p;
        p->nFileCount = count;
        for (int i = 0; i < 32; ++i) {
            p->stuFileInfo[i].dwSize = sizeof p->stuFileInfo[i];
            p->stuFileInfo[i].emAction = action;
            std::snprintf(p->stuFileInfo[i].szFilePath, sizeof p->stuFileInfo[i].szFilePath, "/audio/%d.pcm", i);
        }
        return p;
    }

    // Attached to the base class's m_domain, which is already constructed when this member is
    // initialised.
    DemoSpeakFiles m_speak{m_domain};
};

}  // namespace

TEST_F(SpeakFilesTest, PromptItemsAreSentSixteenAtMost)
{
    auto p = items(20);
    ASSERT_EQ(control(410, p.get()), 0u);
    const std::vector<std::string> played = m_speak.played();
    ASSERT_EQ(played.size(), 16u);
    // Each item is sent as its type's word, a colon and the detail. Types 0 and 8 have no word, so
    // entries 0 and 8 begin with the colon.
    EXPECT_EQ(played[0], ":d0");
    EXPECT_EQ(played[3], "PlateNumber:d3");
    EXPECT_EQ(played[7], "Empty:d7");
    EXPECT_EQ(played[8], ":d8");
    EXPECT_EQ(settledLiveObjects(), 0);  // the destroy goes without waiting
    // Read only after the live objects have settled; before that the destroy might not be in the
    // list yet.
    EXPECT_EQ(m_domain.methods(),
              (std::vector<std::string>{"speak.factory.instance", "speak.startPlayEx", "speak.destroy"}));
    EXPECT_EQ(settledLiveObjects(), 0);

    // The play status: Busy in any case, or a word of its own.
    m_speak.setStatus("\"busy\"");
    // A lower-case "busy" is recognised and gets its own error, while an unknown word gives
    // 0xFFFFFFFF. The object is destroyed after both.
    EXPECT_EQ(control(410, p.get()), 0x800001FFu);
    m_speak.setStatus("\"Broken\"");
    EXPECT_EQ(control(410, p.get()), 0xFFFFFFFFu);
    EXPECT_EQ(settledLiveObjects(), 0);

    // No items: no "params".
    m_domain.clearLog();
    m_speak.setStatus("\"OK\"");
    // A count of zero is no error: the request is still made, though all 16 entries are filled.
    auto none = items(0);
    ASSERT_EQ(control(410, none.get()), 0u);
    for (const DemoDomain::Entry& e : m_domain.log())
        if (e.method == "speak.startPlayEx") EXPECT_EQ(e.params, "null");
}

TEST_F(SpeakFilesTest, AudioFilesAreUpdated)
{
    auto add = files(40, 1);
    ASSERT_EQ(control(424, add.get()), 0u);
    EXPECT_EQ(m_speak.files().size(), 32u) << "32 files at most";
    // Action 2 removes the files named: entries 0 and 1 of the 32 added above, which leaves 30.
    auto del = files(2, 2);
    ASSERT_EQ(control(424, del.get()), 0u);
    EXPECT_EQ(m_speak.files().size(), 30u);
    EXPECT_EQ(m_speak.files().count("/audio/0.pcm"), 0u);
    // An action without a word is sent as "" and refused by the device.
    auto odd = files(1, 3);
    EXPECT_NE(control(424, odd.get()), 0u);
    EXPECT_EQ(settledLiveObjects(), 0);
}

TEST_F(SpeakFilesTest, RefusalsBeforeAnyTraffic)
{
    auto p = items(20);
    p->dwSize = 0;
    EXPECT_EQ(control(410, p.get()), NET_ERROR_INVALID_DWSIZE);
    p->dwSize = sizeof *p;
    // Entry 15 is the last one held. The count of 20 is cut to 16 before the entries are checked,
    // so the check reaches it and does not run past the array.
    p->stuAudioInfo[15].dwSize = 0;
    EXPECT_EQ(control(410, p.get()), NET_ERROR_INVALID_DWSIZE) << "the 16 entries held are checked";
    EXPECT_EQ(control(410, nullptr), NET_ILLEGAL_PARAM);

    auto f = files(3, 0);
    f->stuFileInfo[2].dwSize = 0;
    EXPECT_EQ(control(424, f.get()), NET_ERROR_INVALID_DWSIZE);
    // With the count at 2, the bad entry 2 no longer matters and the refusal comes from entry 0.
    f->nFileCount = 2;
    f->stuFileInfo[0].dwSize = 0;
    EXPECT_EQ(control(424, f.get()), NET_ERROR_INVALID_DWSIZE);
    EXPECT_EQ(control(424, nullptr), NET_ILLEGAL_PARAM);
    // None of the refused calls even created the remote object.
    EXPECT_TRUE(m_domain.methods().empty());

    // Entries past the count are not looked at.
    f->stuFileInfo[0].dwSize = sizeof f->stuFileInfo[0];
    f->nFileCount = 2;
    // Entry 2 still has a dwSize of 0, yet the call succeeds because only entries 0 and 1 are
    // counted.
    EXPECT_EQ(control(424, f.get()), 0u);
}
