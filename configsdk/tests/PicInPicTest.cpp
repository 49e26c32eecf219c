// Picture in picture and stream encryption: the caller's three-level lists,
// their capacities 0, 1 and more than sent, the mended faults and round trips.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/include/qxconfigsdk_display.h"

namespace {

using namespace convert_test;

// Caller-owned lists for one picture-in-picture layout.
struct PipLists {
    // Three levels of caller memory, linked by raw pointers: info points at splits, each split at
    // its row of windows, each window at its row of smalls. No vector may be resized after
    // construction, or the pointers above it dangle. A copy of the whole struct would still point
    // into the original's vectors.
    std::vector<tagCFG_PICINPIC_SPLIT> splits;
    std::vector<std::vector<tagCFG_PICINPIC_WINDOW>> windows;
    std::vector<std::vector<std::vector<tagCFG_PICINPIC_SMALLPIC>>> smalls;
    tagCFG_PICINPIC_INFO info{};

    // The initialisers size every level first; only then does the body take addresses, once the
    // storage has its final place. The three arguments become the capacities nMaxSplit, nMaxWindow
    // and nMaxSmallPic.
    PipLists(uint32_t nSplits, uint32_t nWindows, uint32_t nSmalls)
        : splits(nSplits), windows(nSplits, std::vector<tagCFG_PICINPIC_WINDOW>(nWindows)),
          smalls(nSplits, std::vector<std::vector<tagCFG_PICINPIC_SMALLPIC>>(
                              nWindows, std::vector<tagCFG_PICINPIC_SMALLPIC>(nSmalls)))
    {
        for (uint32_t i = 0; i < nSplits; ++i) {
            splits[i].nMaxWindow = nWindows;
            // A capacity of zero is paired with an explicit null, since data() of an empty vector
            // may or may not be null.
            splits[i].pstWindows = nWindows ? windows[i].data() : nullptr;
            for (uint32_t k = 0; k < nWindows; ++k) {
                windows[i][k].nMaxSmallPic = nSmalls;
                windows[i][k].pstSmallPics = nSmalls ? smalls[i][k].data() : nullptr;
            }
        }
        info.nMaxSplit = nSplits;
        info.pstSplits = nSplits ? splits.data() : nullptr;
    }
};

TEST(PicInPic, ExtendCountsAmongTheSplitsAndCapsHold)
{
    PipLists lists(2, 3, 2);
    lists.info.nRetSplit = 7;  // a leftover from the caller: set, never added to
    // Five windows against room for three, and three small pictures in the first window against
    // room for two, so both caps cut something.
    const std::string windows =
        R"([{"Enable":true,"Channel":1,"SmallPic":[{"Channel":2,"Position":[1,2,3]},{"Position":[1,2,3,4]},{}]},{},{},{},{}])";
    // By name the keys run "Extend", "Split1", "Split4". With two places, "Extend" uses one
    // without being counted and "Split1" takes the other, so the count is 1 and "Split4" is left
    // out.
    ASSERT_EQ(Parse("PicInPic", Answer(R"({"Split4":)" + windows + R"(,"Extend":[],"Split1":[]})"), lists.info), 1);
    // "Extend" sorts first and takes one of the two places.
    EXPECT_EQ(lists.info.nRetSplit, 1u);
    EXPECT_EQ(lists.splits[0].emSplitMode, 1);
    ASSERT_EQ(Parse("PicInPic", Answer(R"({"Split4":)" + windows + "}"), lists.info), 1);
    EXPECT_EQ(lists.info.nRetSplit, 1u);
    EXPECT_EQ(lists.splits[0].nRetWindow, 3u);
    EXPECT_EQ(lists.windows[0][0].nRetSmallPic, 2u);
    EXPECT_EQ(lists.smalls[0][0][0].stPosition.right, 0);  // three numbers are no position
    EXPECT_EQ(lists.smalls[0][0][1].stPosition.bottom, 4);

    // Packing stops at a window without a small-picture list.
    lists.windows[0][1].pstSmallPics = nullptr;
    // Window 1 is still written, but without "SmallPic", and window 2 is not written at all: two
    // entries although nRetWindow is 3.
    const auto v = Doc(Pack("PicInPic", &lists.info, sizeof lists.info));
    ASSERT_EQ(v["Split4"].size(), 2u);
    EXPECT_EQ(v["Split4"][0]["SmallPic"].size(), 2u);
    EXPECT_FALSE(v["Split4"][1].isMember("SmallPic"));

    // Without a window or small-picture list the counts still say what the
    // text offered within the capacity; nothing is written through them.
    lists.windows[0][0].pstSmallPics = nullptr;
    // The counts equal the smaller of offer and capacity: 2 of 3 small pictures here, 3 of 5
    // windows below.
    ASSERT_EQ(Parse("PicInPic", Answer(R"({"Split4":)" + windows + "}"), lists.info), 1);
    EXPECT_EQ(lists.windows[0][0].nRetSmallPic, 2u);
    lists.splits[0].pstWindows = nullptr;
    ASSERT_EQ(Parse("PicInPic", Answer(R"({"Split4":)" + windows + "}"), lists.info), 1);
    EXPECT_EQ(lists.splits[0].nRetWindow, 3u);
}

// The packet writes only its text and its zero.
TEST(PicInPic, PacketKeepsTheBufferAroundTheText)
{
    PipLists lists(1, 1, 1);
    std::vector<char> text(256, 'x');
    ASSERT_EQ(CLIENT_PacketData("PicInPic", &lists.info, sizeof lists.info, text.data(), 256), 1);
    EXPECT_EQ(text[255], 'x');
    std::vector<char> small(2, 'x');
    // Two bytes cannot hold the text and its zero, so the call returns 0 and leaves the buffer as
    // it was, with no partial text.
    EXPECT_EQ(CLIENT_PacketData("PicInPic", &lists.info, sizeof lists.info, small.data(), 2), 0);
    EXPECT_EQ(std::string(small.data(), 2), "xx");
}

TEST(PicInPic, ExtendFillsTheFollowingStructuresOnly)
{
    PipLists a(1, 1, 1), b(1, 1, 1), c(1, 1, 1);
    // Only the info records are copied. Their pointers still lead to the lists of a, b and c, so
    // list contents are checked through c, but the counts must be read from infos.
    tagCFG_PICINPIC_INFO infos[3] = {a.info, b.info, c.info};
    unsigned int ret = 0;
    // The top object fills infos[0], then "Extend" entries 0 and 1 fill infos[1] and infos[2]. The
    // three entries left over have no structure to go to and are dropped.
    ASSERT_EQ(Parse("PicInPic", Answer(R"({"Split1":[{}],"Extend":[{"Split4":[]},{"Split9":[]},{},{},{}]})"), infos, &ret),
              1);
    EXPECT_EQ(ret, sizeof infos);
    EXPECT_EQ(c.splits[0].emSplitMode, 9);
    EXPECT_EQ(infos[2].nRetSplit, 1u);
    const auto v = Doc(Pack("PicInPic", infos, sizeof infos));
    EXPECT_EQ(v["Extend"].size(), 2u);
    EXPECT_TRUE(v["Extend"][1].isMember("Split9"));
}

TEST(PicInPic, RoundTripWithCapacitiesZeroOneAndMore)
{
    // A fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937 rng(113);
    for (uint32_t capacity : {0u, 1u, 4u}) {
        SCOPED_TRACE(capacity);
        PipLists in(2, 2, 2);
        in.info.nRetSplit = 2;
        for (uint32_t i = 0; i < 2; ++i) {
            // Mode 4 is written as "Split4" and 1001 as "PIP1", which covers both name families.
            in.splits[i].emSplitMode = static_cast<int32_t>(i == 0 ? 4 : 1001);
            in.splits[i].nRetWindow = 2;
            for (uint32_t k = 0; k < 2; ++k) {
                auto& w = in.windows[i][k];
                w.nChannel = static_cast<int32_t>(rng() % 16);
                w.bEnable = rng() % 2;
                w.nRetSmallPic = 2;
                for (auto& p : in.smalls[i][k]) {
                    p.nChannel = static_cast<int32_t>(rng() % 16);
                    // Only the third number, right, is random; it is the one compared after the
                    // round trip.
                    p.stPosition = {1, 2, static_cast<int32_t>(rng() % 8192), 4};
                }
            }
        }
        const std::string text = Pack("PicInPic", &in.info, sizeof in.info);
        PipLists out(capacity, capacity, capacity);
        ASSERT_EQ(Parse("PicInPic", Answer(text), out.info), capacity == 0 ? 1 : 1);
        // The same limit applies at all three levels: capacities 0, 1 and 4 keep 0, 1 and 2
        // entries.
        const uint32_t kept = std::min(capacity, 2u);
        EXPECT_EQ(out.info.nRetSplit, kept);
        // With capacity 1 the split that survives is in.splits[1], because name order decides, not
        // the order in which the input was filled.
        for (uint32_t i = 0; i < kept; ++i) {
            // Names sort as "PIP1" before "Split4".
            const uint32_t from = i == 0 ? 1 : 0;
            EXPECT_EQ(out.splits[i].emSplitMode, in.splits[from].emSplitMode);
            EXPECT_EQ(out.splits[i].nRetWindow, kept);
            for (uint32_t k = 0; k < kept; ++k) {
                EXPECT_EQ(out.windows[i][k].nChannel, in.windows[from][k].nChannel);
                for (uint32_t l = 0; l < kept; ++l) {
                    EXPECT_EQ(out.smalls[i][k][l].stPosition.right, in.smalls[from][k][l].stPosition.right);
                }
            }
        }
    }
}

TEST(EncodeEncrypt, StreamsModesAndErrorAnswers)
{
    tagCFG_ENCODE_ENCRYPT_STREAM streams[8] = {};
    tagCFG_ENCODE_ENCRYPT_CHN_INFO info{};
    info.pstStreams = streams;
    info.nMaxStream = 8;
    const std::string table =
        R"([{"EncryptEnable":true,"Type":"AES","Mode":"CBC","Key":"k1","Length":70000,"Time":"2024-01-02 03:04:05"},
            {"Type":"DES","Mode":"XYZ","Key":"k2"},null,{"Mode":"OFB"}])";
    ASSERT_EQ(Parse("EncodeEncrypt", R"({"result":true,"params":{"channel":3,"table":)" + table + "}}", info), 1);
    EXPECT_EQ(info.nChannelID, 3);
    // There is room for eight and the table has four entries, yet neither the null nor the entry
    // behind it is counted.
    EXPECT_EQ(info.nRetStream, 2);
    EXPECT_EQ(streams[0].emMode, 1);
    // The length keeps only its low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(streams[0].nLength, 70000 & 0xFFFF);
    EXPECT_EQ(streams[1].emType, 1);
    EXPECT_STREQ(streams[1].szKey, "");  // not read unless "AES"
    EXPECT_EQ(streams[1].emMode, kEncryptModeUnknown);

    info.nMaxStream = 2;
    const auto v = Doc(Pack("EncodeEncrypt", &info, sizeof info));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]["Mode"].asString(), "CBC");
    EXPECT_FALSE(v[1].isMember("Mode"));  // the unknown word indexes nothing
    // A number outside the known modes is treated like the unknown one: the entry is packed, its
    // "Mode" left out.
    streams[1].emMode = 7;
    EXPECT_FALSE(Doc(Pack("EncodeEncrypt", &info, sizeof info))[1].isMember("Mode"));

    // "result" is not looked at; a table that is no list reads nothing and
    // reports no length, yet succeeds.
    EXPECT_EQ(Parse("EncodeEncrypt", R"({"result":false,"params":{"table":[{}]}})", info), 1);
    // 77 is a marker: finding it unchanged shows that the length was not written, rather than set
    // to zero.
    unsigned int ret = 77;
    EXPECT_EQ(Parse("EncodeEncrypt", R"({"params":{"channel":3,"table":{}}})", info, &ret), 1);
    EXPECT_EQ(ret, 77u);
    EXPECT_EQ(info.nChannelID, 3);
    // A missing "table" fails, unlike the one of the wrong type above.
    EXPECT_EQ(Parse("EncodeEncrypt", R"({"params":{"channel":1}})", info), 0);
    EXPECT_EQ(Parse("EncodeEncrypt", R"({"params":{"table":[{"Mode":"ECB"}]}})", info), 1);
    // Without a stream list nothing can be packed, and the helper returns "!" instead of JSON.
    info.pstStreams = nullptr;
    EXPECT_EQ(Pack("EncodeEncrypt", &info, sizeof info), "!");
}

}  // namespace
