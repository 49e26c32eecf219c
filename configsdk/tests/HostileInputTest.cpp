// Hostile records and answers for the storage, display, wall, matrix and
// audio names, as one table: counts of 2^31, strides of 0 and -4, a window
// number of 100000, three bytes of a metadata server, an encryption mode of
// 7. Each call answers as stated, reads nothing outside the record it is
// given (the sanitizer watches) and writes nothing outside the text buffer.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/include/qxconfigsdk_display.h"
#include "netsdk/include/qxconfigsdk_storage.h"

namespace {

using namespace convert_test;

// A record of T given exactly its bytes (the sanitizer sees any overread).
template <typename T>
std::vector<uint8_t> record(const std::function<void(T&)>& fill, std::size_t length = sizeof(T))
{
    // Value-initialisation zeroes a plain struct, so a case states just its hostile fields and the
    // rest of the record reads as zero.
    auto r = std::make_unique<T>();
    fill(*r);
    std::vector<uint8_t> bytes(length);
    // The smaller of the two lengths bounds the copy. A length of 3 copies three bytes of the
    // filled record, and a length above sizeof(T) would leave the tail of the vector zero instead
    // of reading past the struct.
    std::memcpy(bytes.data(), r.get(), std::min(length, sizeof(T)));
    return bytes;
}

// One row of the table. The label is more than a trace text: two checks at the end of the loop
// pick their case by comparing it, so renaming such a label drops its check without a failure. The
// record is built by make inside the loop, right before its call, and result is the return value
// expected from the packer.
struct PacketCase {
    const char* label;
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    int result;
};

TEST(HostileInput, PacketsOfHostileRecords)
{
    // Static because the record of the encryption case carries just a pointer to this array. It
    // has to outlive the call to make, and a lambda without captures can still name it.
    static tagCFG_ENCODE_ENCRYPT_STREAM streams[2];
    const PacketCase cases[] = {
        {"lower matrix counts 2^31", "LowerMatrix",
         [] {
             // T is spelled out at each use because it cannot be deduced from a lambda through
             // std::function. The fill can then take its argument as auto.
             return record<tagCFG_LOWERMATRIX_SETTING>([](auto& s) {
                 s.nMatrixCount = INT32_MAX;
                 // A negative count sits deep in the array while the outer count is INT32_MAX, so
                 // both a loop bound that is too large and one below zero are tried in the same
                 // record.
                 s.stuMatrixes[15].nOutputCount = INT32_MIN;
                 s.stuMatrixes[0].nOutputCount = INT32_MAX;
                 s.stuMatrixes[0].stuOutputs[31].nInputCount = INT32_MAX;
             });
         },
         1},
        {"compose count 2^31", "ComposeChannel",
         [] { return record<tagCFG_COMPOSE_SETTING>([](auto& s) { s.nChannelCount = INT32_MAX; }); }, 1},
        {"volume count 2^31", "AudioOutputVolume",
         [] { return record<tagCFG_OUTPUT_VOLUME_SETTING>([](auto& s) { s.nVolumeCount = INT32_MAX; }); }, 1},
        {"audio matrix input count 2^31", "AudioMatrixConfig",
         [] {
             return record<tagCFG_AUDIOMATRIX_SETTING>([](auto& s) {
                 // Marks the entry valid, so that its input count does not belong to an entry
                 // flagged as unused.
                 s.stuOutputs[3][7].bValid = 1;
                 s.stuOutputs[3][7].nInputCount = INT32_MAX;
             });
         },
         1},
        {"linked outputs 2^31", "AudioSpirit",
         [] { return record<tagCFG_AUDIOSPIRIT_SETTING>([](auto& s) { s.nLinkedOutputCount = INT32_MAX; }); }, 1},
        {"station count 2^31", "VTOInfo",
         [] { return record<tagCFG_VTO_LIST_SETTING>([](auto& s) { s.nVTOCount = INT32_MAX; }); }, 1},
        {"burn sessions 2^31", "BurnPlan",
         [] {
             return record<tagCFG_BURNPLAN_INFO>([](auto& s) {
                 s.nSessionNum = INT32_MAX;
                 // The inner counts are hostile too. Bounding the session count alone would still
                 // leave a walk over INT32_MAX devices and channels in session 31.
                 s.stuSessions[31].nDevicesNum = INT32_MAX;
                 s.stuSessions[31].nChannelsNum = INT32_MAX;
             });
         },
         1},
        {"tank and disk counts 2^31", "HardDiskTank",
         [] {
             return record<tagCFG_HARDDISK_TANK_LIST>([](auto& s) {
                 s.nTankNum = INT32_MAX;
                 s.stuTanks[15].nDiskNum = INT32_MAX;
             });
         },
         1},
        {"raid members 2^31", "RaidGroup",
         [] {
             return record<tagCFG_RAID_GROUP_LIST>([](auto& s) {
                 s.nRaidNum = INT32_MAX;
                 s.stuRaids[15].nMemberNum = INT32_MAX;
                 s.stuRaids[15].byStatusCount = 255;
             });
         },
         1},
        {"servers 2^31", "NAS",
         [] { return record<tagCFG_NAS_GROUP_INFO>([](auto& s) { s.nNasServerNum = INT32_MAX; }); }, 1},
        {"limits and channels 2^31", "RemoteStorageLimit",
         [] {
             return record<tagCFG_REMOTE_STORAGE_LIMIT_GROUP>([](auto& s) {
                 s.nLimitCount = INT32_MAX;
                 // The record holds only the address of these sections, so they must be static to
                 // be alive when the packer follows the pointer.
                 static tagCFG_TIME_SECTION one[14];
                 s.stuRemoteStorageLimit[15].pstuTimeSection = one;
                 s.stuRemoteStorageLimit[15].nMaxChannel = 1;
                 // The claimed channel count is far above the nMaxChannel of 1, and just fourteen
                 // sections lie behind the pointer. The count has to be held to the room stated by
                 // the caller.
                 s.stuRemoteStorageLimit[15].nRetChannel = INT32_MAX;
             });
         },
         1},
        {"storage points 2^31, stride 0", "RecordStoragePoint",
         [] { return record<tagCFG_RECORDTOSTORAGEPOINT_INFO>([](auto& s) { s.nStoragePointNum = INT32_MAX; }); }, 1},
        {"storage points, stride -4", "RecordStoragePoint",
         [] {
             return record<tagCFG_RECORDTOSTORAGEPOINT_INFO>([](auto& s) {
                 s.nStoragePointNum = 32;
                 // As an unsigned 32-bit value this is 4294967292. Added to a 32-bit offset it
                 // steps four bytes back. Unlike the nStructSize cases with a stride of -4, which
                 // answer 0, this record is still expected to pack with 1.
                 s.stStoragePoints[0].dwSize = static_cast<uint32_t>(-4);
             });
         },
         1},
        {"raid stride 0", "Raid", [] { return record<AV_CFG_Raid>([](auto& s) { s.nStructSize = 0; }); }, 0},
        {"raid stride -4", "Raid", [] { return record<AV_CFG_Raid>([](auto& s) { s.nStructSize = -4; }); }, 0},
        {"raid members 2^31", "Raid",
         [] {
             return record<AV_CFG_Raid>([](auto& s) {
                 // A true size is needed here. With 0 or -4 the call answers 0, as the two cases
                 // before show, and the member count would not be put to the test.
                 s.nStructSize = sizeof s;
                 s.nMemberNum = INT32_MAX;
             });
         },
         1},
        {"storage group stride -4", "StorageGroup",
         [] { return record<AV_CFG_StorageGroup>([](auto& s) { s.nStructSize = -4; }); }, 0},
        {"storage group channels 2^31", "StorageGroup",
         [] {
             return record<AV_CFG_StorageGroup>([](auto& s) {
                 s.nStructSize = sizeof s;
                 s.nChannelCount = INT32_MAX;
             });
         },
         1},
        {"wall stride -4", "MonitorWall",
         [] { return record<AV_CFG_MonitorWall>([](auto& s) { s.nStructSize = -4; }); }, 0},
        {"wall block count 2^31", "MonitorWall",
         [] {
             return record<AV_CFG_MonitorWall>([](auto& s) {
                 s.nStructSize = sizeof s;
                 s.nBlockCount = INT32_MAX;
                 // The nested block states its own size as well, so that the hostile TV count sits
                 // in an element with a proper stride.
                 s.stuBlocks[0].nStructSize = sizeof s.stuBlocks[0];
                 s.stuBlocks[0].nTVCount = INT32_MAX;
             });
         },
         1},
        {"tour counts 2^31", "MonitorTour",
         [] {
             return record<AV_CFG_MonitorTour>([](auto& s) {
                 s.nStructSize = sizeof s;
                 s.nSplitMaskNum = INT32_MAX;
                 s.nCollectionNum = INT32_MAX;
                 s.stuSplitMask[0].nStructSize = sizeof s.stuSplitMask[0];
                 s.stuSplitMask[0].nCollectionNum = INT32_MAX;
             });
         },
         1},
        {"window number 100000", "DisplaySource",
         [] {
             return record<AV_CFG_ChannelDisplaySource>([](auto& s) {
                 s.nStructSize = sizeof s;
                 s.nWindowNum = INT32_MAX;
                 s.stuSource[0].nStructSize = sizeof s.stuSource[0];
                 // Used directly as an array index, this number would grow the answer to 100001
                 // entries. The loop below checks that the packed table has a single one.
                 s.stuSource[0].nWindowID = 100000;
             });
         },
         1},
        {"display source stride 0", "DisplaySource",
         [] { return record<AV_CFG_ChannelDisplaySource>([](auto& s) { s.nStructSize = 0; }); }, 0},
        {"video out stride -4", "VideoOut",
         [] { return record<AV_CFG_VideoOutAttr>([](auto& s) { s.nStructSize = -4; }); }, 0},
        {"metadata server of 3 bytes", "MetaDataServer",
         [] {
             // The length argument cuts the record after it has been filled. Three bytes cannot
             // hold even the 32-bit nStructSize, so the size must be refused without reading it
             // whole.
             return record<__tagCFG_METADATA_SERVER>([](auto& s) { s.nStructSize = sizeof s; }, 3);
         },
         0},
        {"metadata server size past the input", "MetaDataServer",
         [] { return record<__tagCFG_METADATA_SERVER>([](auto& s) { s.nStructSize = INT32_MAX; }); }, 0},
        {"encryption mode 7", "EncodeEncrypt",
         [] {
             // One mode above and one below the accepted values. Packing still succeeds, and the
             // check after the loop's general tests expects both streams to be written without a
             // Mode member.
             streams[0].emMode = 7;
             streams[1].emMode = -1;
             return record<tagCFG_ENCODE_ENCRYPT_CHN_INFO>([](auto& s) {
                 s.pstStreams = streams;
                 s.nMaxStream = 2;
             });
         },
         1},
        {"picture in picture split count 2^31", "PicInPic",
         [] {
             return record<tagCFG_PICINPIC_INFO>([](auto& s) {
                 // Static for the same reason as the streams: the record keeps its address. One
                 // split exists and nMaxSplit says so, while nRetSplit claims 4294967295.
                 static tagCFG_PICINPIC_SPLIT split{0, 0, 0, nullptr};
                 s.nMaxSplit = 1;
                 s.nRetSplit = UINT32_MAX;
                 s.pstSplits = &split;
             });
         },
         1},
        {"one byte short of an audio input", "AudioInput",
         [] { return record<tagCFG_AUDIO_INPUT_SOURCE>([](auto&) {}, sizeof(tagCFG_AUDIO_INPUT_SOURCE) - 1); }, 0},
    };
    // Bytes on each side of the text room. They lie in the same allocation as the room, so the
    // sanitizer would not report a write into them and they have to be compared by hand.
    constexpr std::size_t kGuard = 64;
    for (const PacketCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> in = c.make();
        // The room is 4 << 20, or 4194304 bytes, with 64 guard bytes before and after it. The call
        // is told of the room alone.
        std::vector<char> out(kGuard + (4 << 20) + kGuard, 'G');
        const unsigned room = 4 << 20;
        const int r = CLIENT_PacketData(c.name, in.data(), static_cast<unsigned>(in.size()), out.data() + kGuard, room);
        EXPECT_EQ(r, c.result);
        for (std::size_t i = 0; i < kGuard; ++i) {
            // A broken guard ends the whole test, so later cases do not run. A wrong result,
            // checked with EXPECT above, lets the loop go on.
            ASSERT_EQ(out[i], 'G');
            ASSERT_EQ(out[kGuard + room + i], 'G');
        }
        // The text is parsed only after a success, since a refused call is not expected to leave a
        // document behind.
        if (r == 1) {
            EXPECT_FALSE(Doc(out.data() + kGuard).isString()) << out.data() + kGuard;
        }
        if (std::strcmp(c.label, "encryption mode 7") == 0) {
            const auto v = Doc(out.data() + kGuard);
            EXPECT_FALSE(v[0].isMember("Mode"));
            EXPECT_FALSE(v[1].isMember("Mode"));
        }
        if (std::strcmp(c.label, "window number 100000") == 0) {
            EXPECT_EQ(Doc(out.data() + kGuard).size(), 1u);  // only window 0 of the zeroed ones
        }
    }
}

// Parses whose caller sizes or strides do not count leave every byte as it was.
TEST(HostileInput, ParsesWithStridesThatDoNotCount)
{
    // Names whose record begins with a size that the parser uses as its stride from one element to
    // the next.
    const char* const names[] = {"Raid",        "StorageGroup", "MonitorWall",       "DisplaySource",
                                 "VideoOut",    "MonitorTour",  "MonitorCollection", "VideoOutputComposite"};
    // Two objects, so that a parser which took the stride would have to use it to reach the second
    // element.
    const std::string answer = Answer("[{},{}]");
    for (const char* name : names) {
        // No step at all, a step backwards, and a step far beyond the 256 bytes given.
        for (int32_t stride : {0, -4, INT32_MAX}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(stride));
            // A pattern other than zero, so that clearing the buffer would be noticed as well as
            // writing parsed fields to it.
            std::vector<uint8_t> buffer(256, 0xA5);
            std::memcpy(buffer.data(), &stride, 4);
            // Copied after the stride is put in, so the comparison also covers the four stride
            // bytes themselves.
            const std::vector<uint8_t> before = buffer;
            // A preset that no byte count should replace: a refused parse must leave the returned
            // length alone too.
            unsigned int ret = 7;
            EXPECT_EQ(CLIENT_ParseData(name, answer.c_str(), buffer.data(), static_cast<unsigned>(buffer.size()), &ret), 0);
            EXPECT_EQ(buffer, before);
            EXPECT_EQ(ret, 7u);
        }
    }
}

}  // namespace
