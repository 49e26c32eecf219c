// Golden answers of the storage, burn, display, wall, matrix, audio and
// door-station names: each answer is parsed into the caller's records (with
// the caller's lists where the records hold them), packed back, and python3
// judges the text against the table the device expects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "configsdk/ParamCopy.h"
#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/include/qxconfigsdk_display.h"
#include "netsdk/include/qxconfigsdk_storage.h"
#include "tools/testsupport/TestSupport.h"

namespace {

// Path of a file in the golden folder below the source root. The test asks it for each name's
// answer and expected table, and for the judge script.
std::string golden(const std::string& file)
{
    return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
}

// The caller's side of one name: its record buffer, prepared as a caller
// prepares it, and the lists the records point to.
struct Room {
    // Must be sized and zeroed before prepare runs, since at() points straight into it.
    std::vector<uint8_t> bytes;
    // Owns the arrays the records point to with raw pointers. The room must therefore outlive each
    // parse and pack that uses its records.
    std::vector<std::shared_ptr<void>> lists;

    // Steps in units of T, so T has to be the record type of the case. The index is not checked
    // against the buffer.
    template <typename T>
    T* at(std::size_t i)
    {
        return reinterpret_cast<T*>(bytes.data()) + i;
    }
    template <typename T>
    T* list(std::size_t n)
    {
        // The trailing parentheses zero the array, so its elements start out like the records do.
        std::shared_ptr<T[]> p(new T[n]());
        // The stored pointer shares ownership with p, so the array is still deleted as T[]
        // although it is kept as void. The address handed out stays valid when the vector grows,
        // because just the owning pointers move.
        lists.push_back(std::shared_ptr<void>(p, p.get()));
        return p.get();
    }
};

struct Case {
    const char* name;
    std::size_t size;   // bytes of one record
    std::size_t count;  // records the caller offers
    // Empty when zeroed records are enough. It runs once for each room, twice per name, and must
    // give each room its own lists.
    std::function<void(Room&)> prepare;
};

// Makes the prepare step for records that need their layout set up first. The count has to agree
// with the one in the same row, or records are left unprepared or the buffer is overrun.
template <typename T>
std::function<void(Room&)> versioned(const ParamCopy::Layout& layout, std::size_t count)
{
    // The layout is held by reference and the result is stored in a static table, so the layout
    // must live as long as that table.
    return [&layout, count](Room& room) {
        for (std::size_t i = 0; i < count; ++i) ParamCopy::Prepare(layout, room.at<T>(i));
    };
}

const std::vector<Case>& cases()
{
    // Each name is also the stem of its golden files, so a new row needs a .answer.json and a
    // .table.json beside the others.
    static const std::vector<Case> all = {
        {"RecordStoragePoint", sizeof(tagCFG_RECORDTOSTORAGEPOINT_INFO), 1, nullptr},
        {"Raid", sizeof(AV_CFG_Raid), 2, versioned<AV_CFG_Raid>(ParamCopy::kRaid, 2)},
        {"StorageGroup", sizeof(AV_CFG_StorageGroup), 1, versioned<AV_CFG_StorageGroup>(ParamCopy::kStorageGroup, 1)},
        {"StorageDevGroup", sizeof(tagCFG_STORAGE_DEV_GROUP), 2,
         [](Room& room) {
             for (int i = 0; i < 2; ++i) {
                 // Each record gets a list of its own; a shared one would let the second group
                 // overwrite the members of the first.
                 room.at<tagCFG_STORAGE_DEV_GROUP>(i)->pMembers = room.list<uint8_t>(4);
                 room.at<tagCFG_STORAGE_DEV_GROUP>(i)->nMaxMember = 4;
             }
         }},
        {"RecordToGroup", sizeof(tagCFG_RECORD_TO_GROUP), 2, nullptr},
        {"NAS", sizeof(tagCFG_NAS_GROUP_INFO), 1, nullptr},
        {"HardDiskTank", sizeof(tagCFG_HARDDISK_TANK_LIST), 1, nullptr},
        {"RaidGroup", sizeof(tagCFG_RAID_GROUP_LIST), 1, nullptr},
        {"RemoteStorageLimit", sizeof(tagCFG_REMOTE_STORAGE_LIMIT_GROUP), 1,
         [](Room& room) {
             auto& limit = room.at<tagCFG_REMOTE_STORAGE_LIMIT_GROUP>(0)->stuRemoteStorageLimit[0];
             // One channel takes 14 sections, so the list must grow by 14 for each channel added
             // to nMaxChannel.
             limit.pstuTimeSection = room.list<tagCFG_TIME_SECTION>(14);
             limit.nMaxChannel = 1;
         }},
        {"MetaDataServer", sizeof(__tagCFG_METADATA_SERVER), 1,
         [](Room& room) { room.at<__tagCFG_METADATA_SERVER>(0)->nStructSize = sizeof(__tagCFG_METADATA_SERVER); }},
        {"SpecialDirectoryDefine", sizeof(tagCFG_SPECIAL_DIRECTORY_DEFINE), 1, nullptr},
        {"BurnRecordFormat", sizeof(tagCFG_BURN_RECORD_FORMAT), 1, nullptr},
        {"MultiBurn", sizeof(tagCFG_MULTIBURN_INFO), 2, nullptr},
        {"BurnPlan", sizeof(tagCFG_BURNPLAN_INFO), 1, nullptr},
        {"VideoIn", sizeof(tagCFG_VIDEO_IN_INFO), 2, nullptr},
        {"VideoInBoundary", sizeof(tagCFG_VIDEO_IN_BOUNDARY), 2, nullptr},
        {"VideoOut", sizeof(AV_CFG_VideoOutAttr), 2, versioned<AV_CFG_VideoOutAttr>(ParamCopy::kVideoOutAttr, 2)},
        {"DisplaySource", sizeof(AV_CFG_ChannelDisplaySource), 2,
         versioned<AV_CFG_ChannelDisplaySource>(ParamCopy::kChannelDisplaySource, 2)},
        {"VideoOutputTitle", 128, 2, nullptr},
        {"MonitorWall", sizeof(AV_CFG_MonitorWall), 2, versioned<AV_CFG_MonitorWall>(ParamCopy::kMonitorWall, 2)},
        {"VideoOutputComposite", sizeof(AV_CFG_SpliceScreen), 1,
         versioned<AV_CFG_SpliceScreen>(ParamCopy::kSpliceScreen, 1)},
        {"MonitorTour", sizeof(AV_CFG_MonitorTour), 1, versioned<AV_CFG_MonitorTour>(ParamCopy::kMonitorTour, 1)},
        {"MonitorCollection", sizeof(AV_CFG_MonitorCollection), 1,
         [](Room& room) {
             auto* c = room.at<AV_CFG_MonitorCollection>(0);
             c->nStructSize = sizeof *c;
             c->nMaxCount = 4;
             c->pstuFavorite = room.list<AV_CFG_MonitorFavorite>(4);
             // The favourites in the list are prepared one by one, just as the collection that
             // points to them has its own size set.
             for (int i = 0; i < 4; ++i) ParamCopy::Prepare(ParamCopy::kMonitorFavorite, &c->pstuFavorite[i]);
         }},
        {"MonitorWallCollection", sizeof(tagCFG_MONITORWALL_COLLECTION_LIST), 1,
         [](Room& room) {
             auto* list = room.at<tagCFG_MONITORWALL_COLLECTION_LIST>(0);
             // Three lists hang one below the other: collections, their blocks, and the windows of
             // each block. They are made from the outside in because each inner pointer is stored
             // in an element of the list above it, and each capacity must match its list.
             list->pstuCollections = room.list<tagCFG_MONITORWALL_COLLECTION_ITEM>(1);
             list->nMaxCollectionsCount = 1;
             auto& item = list->pstuCollections[0];
             item.pstuBlockCollections = room.list<tagCFG_BLOCK_COLLECTION>(1);
             item.nMaxBlockCollectionsCount = 1;
             item.pstuBlockCollections[0].pstuWnds = room.list<tagCFG_BLOCK_WINDOW_ITEM>(2);
             item.pstuBlockCollections[0].nMaxWndsCount = 2;
         }},
        {"MonitorWallCollectionTour", sizeof(tagCFG_MONITORWALL_COLLECTION_TOUR_INFO), 1, nullptr},
        {"PicInPic", sizeof(tagCFG_PICINPIC_INFO), 2,
         [](Room& room) {
             // Two records of two splits, with two windows each and two small pictures per window,
             // give 16 small pictures. Each record needs 1 + 2 + 4 = 7 lists.
             for (int i = 0; i < 2; ++i) {
                 auto* info = room.at<tagCFG_PICINPIC_INFO>(i);
                 info->nMaxSplit = 2;
                 info->pstSplits = room.list<tagCFG_PICINPIC_SPLIT>(2);
                 for (int s = 0; s < 2; ++s) {
                     info->pstSplits[s].nMaxWindow = 2;
                     info->pstSplits[s].pstWindows = room.list<tagCFG_PICINPIC_WINDOW>(2);
                     for (int w = 0; w < 2; ++w) {
                         info->pstSplits[s].pstWindows[w].nMaxSmallPic = 2;
                         info->pstSplits[s].pstWindows[w].pstSmallPics = room.list<tagCFG_PICINPIC_SMALLPIC>(2);
                     }
                 }
             }
         }},
        {"EncodeEncrypt", sizeof(tagCFG_ENCODE_ENCRYPT_CHN_INFO), 1,
         [](Room& room) {
             auto* info = room.at<tagCFG_ENCODE_ENCRYPT_CHN_INFO>(0);
             info->pstStreams = room.list<tagCFG_ENCODE_ENCRYPT_STREAM>(2);
             info->nMaxStream = 2;
         }},
        {"AnalogMatrix", sizeof(tagCFG_ANALOGMATRIX_ITEM), 1,
         [](Room& room) {
             room.at<tagCFG_ANALOGMATRIX_ITEM>(0)->pstuInputs = room.list<tagCFG_ANALOGMATRIX_INPUT_ITEM>(1);
             room.at<tagCFG_ANALOGMATRIX_ITEM>(0)->nMaxInputs = 1;
         }},
        {"AnalogMatrixProtocol", sizeof(tagCFG_MATRIX_PROTOCOL_ITEM), 2, nullptr},
        {"LowerMatrix", sizeof(tagCFG_LOWERMATRIX_SETTING), 1, nullptr},
        {"ComposeChannel", sizeof(tagCFG_COMPOSE_SETTING), 1, nullptr},
        {"AudioSpirit", sizeof(tagCFG_AUDIOSPIRIT_SETTING), 1,
         [](Room& room) {
             room.at<tagCFG_AUDIOSPIRIT_SETTING>(0)->pstuChannels = room.list<tagCFG_AUDIOSPIRIT_CHANNEL_ITEM>(4);
             // Here the capacity goes in through nChannelCount itself, not through a separate
             // maximum.
             room.at<tagCFG_AUDIOSPIRIT_SETTING>(0)->nChannelCount = 4;
         }},
        {"AudioMatrixConfig", sizeof(tagCFG_AUDIOMATRIX_SETTING), 1, nullptr},
        {"AudioOutputVolume", sizeof(tagCFG_OUTPUT_VOLUME_SETTING), 1, nullptr},
        {"AudioInput", sizeof(tagCFG_AUDIO_INPUT_SOURCE), 1, nullptr},
        {"VTOInfo", sizeof(tagCFG_VTO_LIST_SETTING), 1, nullptr},
    };
    return all;
}

TEST(StorageDisplayGolden, AnswersParseAndPackBack)
{
    // Without python3 nothing can judge the texts, so the conversions are skipped as well.
    if (!talvo::test::missingPython().empty()) {
        GTEST_SKIP() << "python3 is missing";
    }
    talvo::test::TempDir dir("configsdk-cv4");
    std::string pairs;
    // Two 32 MiB texts made once: zeroing them again for every name cost more
    // than the conversions (and minutes under ThreadSanitizer).
    std::string text(32 << 20, '\0');
    // The second text has its own buffer because both are compared at the end of each round.
    std::string text2(32 << 20, '\0');
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string answer = talvo::test::readFile(golden(std::string(c.name) + ".answer.json"));
        // An absent or empty golden answer ends the whole test here, so the names after it are not
        // run.
        ASSERT_FALSE(answer.empty());
        Room room;
        room.bytes.assign(c.size * c.count, 0);
        if (c.prepare) {
            c.prepare(room);
        }
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData(c.name, answer.c_str(), room.bytes.data(), static_cast<unsigned>(room.bytes.size()),
                                   &ret),
                  1);
        // Packs just the records the answer filled: two slots and one element give the length of
        // one record, so no empty second record reaches the text. A name that reports no length is
        // packed from the whole room.
        const unsigned int packLength = ret != 0 ? ret : static_cast<unsigned>(room.bytes.size());
        // The buffer still holds the text of the previous name; ending it at once keeps that text
        // from being taken for this one.
        text[0] = '\0';
        ASSERT_EQ(CLIENT_PacketData(c.name, room.bytes.data(), packLength, text.data(), static_cast<unsigned>(text.size())),
                  1);
        const std::string ours = dir.file(std::string(c.name) + ".ours.json");
        // The C string stops at the closing zero, so the file gets the text and not the full 32
        // MiB.
        ASSERT_TRUE(talvo::test::writeFile(ours, text.c_str()));
        // One line per name for the judge: our file, a space, then the expected table.
        pairs += ours + " " + golden(std::string(c.name) + ".table.json") + "\n";

        // The text read back into fresh records of the caller gives the same text.
        const bool bare = std::string(c.name) == "HardDiskTank" || std::string(c.name) == "RaidGroup";
        // HardDiskTank and RaidGroup pack a text that can be parsed as it stands. The other names
        // pack the bare table, which needs the envelope of an answer around it.
        const std::string again = bare ? std::string(text.c_str())
                                       : R"({"result":true,"params":{"channel":0,"table":)" + std::string(text.c_str()) + "}}";
        // A new room with new lists, so values left by the first parse cannot hide a member that
        // the text lost.
        Room second;
        second.bytes.assign(c.size * c.count, 0);
        if (c.prepare) {
            c.prepare(second);
        }
        unsigned int ret2 = 0;
        ASSERT_EQ(CLIENT_ParseData(c.name, again.c_str(), second.bytes.data(), static_cast<unsigned>(second.bytes.size()),
                                   &ret2),
                  1);
        text2[0] = '\0';
        // Falls back to the first round's length when no length is reported, so both packs cover
        // the same records.
        ASSERT_EQ(CLIENT_PacketData(c.name, second.bytes.data(), ret2 != 0 ? ret2 : packLength, text2.data(),
                                    static_cast<unsigned>(text2.size())),
                  1);
        // The parsed documents are compared, so spacing does not count; both raw texts are printed
        // when they differ.
        EXPECT_EQ(convert_test::Doc(text.c_str()), convert_test::Doc(text2.c_str())) << text.c_str() << "\n" << text2.c_str();
    }
    // One judge for every name.
    const std::string list = dir.file("pairs.txt");
    ASSERT_TRUE(talvo::test::writeFile(list, pairs.c_str()));
    const talvo::test::CommandResult r =
        talvo::test::runCommand(talvo::test::python3() + " " + golden("judge_all.py") + " " + list, true);
    // The script answers for all names with a single status, and its output is shown when that is
    // not zero.
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
