// The size-aware copy, per layout: every member at its end and one byte
// either side, zero sizes and null pointers, older nested records, arrays at
// older strides, and strides and sizes that a hostile caller makes up (the
// sanitizer watches every byte read and written).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "configsdk/ParamCopy.h"

namespace {

using ParamCopy::Kind;
using ParamCopy::Layout;
using ParamCopy::Member;

struct Leaf {
    uint32_t offset;
    uint32_t width;
    bool text;
    uint32_t textWidth;
    uint64_t needs;  // the size both sides must reach for the leaf to be copied
};

void leaves(const Layout& l, uint32_t base, uint64_t arrayEnd, std::vector<Leaf>& out)
{
    for (uint32_t i = 0; i < l.count; ++i) {
        const Member& m = l.members[i];
        const uint32_t at = base + m.offset;
        const uint64_t end = static_cast<uint64_t>(at) + m.width;
        switch (m.kind) {
        case Kind::Bytes:
        case Kind::Text:
            out.push_back({at, m.width, m.kind == Kind::Text, m.width / m.count, arrayEnd ? arrayEnd : end});
            break;
        case Kind::Nested: leaves(*m.sub, at, arrayEnd, out); break;
        case Kind::NestedArray:
            for (uint32_t k = 0; k < m.count; ++k) {
                leaves(*m.sub, at + k * m.sub->size, arrayEnd ? arrayEnd : end, out);
            }
            break;
        }
    }
}

// Every nStructSize of a record (its own, nested and elements') set to the declared size.
void setSizes(const Layout& l, uint8_t* p)
{
    const int32_t size = static_cast<int32_t>(l.size);
    std::memcpy(p, &size, 4);
    for (uint32_t i = 0; i < l.count; ++i) {
        const Member& m = l.members[i];
        if (m.kind == Kind::Nested) {
            setSizes(*m.sub, p + m.offset);
        } else if (m.kind == Kind::NestedArray) {
            for (uint32_t k = 0; k < m.count; ++k) {
                setSizes(*m.sub, p + m.offset + k * m.sub->size);
            }
        }
    }
}

std::vector<uint8_t> source(const Layout& l, const std::vector<Leaf>& ls)
{
    std::vector<uint8_t> src(l.size, 0x11);
    for (const Leaf& leaf : ls) {
        if (leaf.text) {
            for (uint32_t at = leaf.offset; at < leaf.offset + leaf.width; at += leaf.textWidth) {
                std::memcpy(&src[at], "abc", 4);
            }
        }
    }
    setSizes(l, src.data());
    return src;
}

struct Named {
    const char* name;
    const Layout* layout;
};
const Named kLayouts[] = {
    {"AV_CFG_Color", &ParamCopy::kColor},
    {"AV_CFG_Rect", &ParamCopy::kRect},
    {"tagAV_CFG_Point", &ParamCopy::kPoint},
    {"tagAV_CFG_Size", &ParamCopy::kSize},
    {"AV_CFG_TimeSection", &ParamCopy::kTimeSection},
    {"AV_CFG_ChannelName", &ParamCopy::kChannelName},
    {"AV_CFG_RecordMode", &ParamCopy::kRecordMode},
    {"AV_CFG_VideoOutAttr", &ParamCopy::kVideoOutAttr},
    {"AV_CFG_RemoteChannel", &ParamCopy::kRemoteChannel},
    {"AV_CFG_RecordSource", &ParamCopy::kRecordSource},
    {"AV_CFG_VideoColor", &ParamCopy::kVideoColor},
    {"AV_CFG_ChannelVideoColor", &ParamCopy::kChannelVideoColor},
    {"AV_CFG_DSTTime", &ParamCopy::kDSTTime},
    {"AV_CFG_Locales", &ParamCopy::kLocales},
    {"AV_CFG_Language", &ParamCopy::kLanguage},
    {"AV_CFG_AutoMaintain", &ParamCopy::kAutoMaintain},
    {"AV_CFG_SpliceScreen", &ParamCopy::kSpliceScreen},
    {"tagAV_CFG_RecordBackup", &ParamCopy::kRecordBackup},
    {"AV_CFG_RemoteDevice", &ParamCopy::kRemoteDevice},
    {"AV_CFG_MonitorTourMask", &ParamCopy::kMonitorTourMask},
    {"AV_CFG_MonitorTour", &ParamCopy::kMonitorTour},
    {"AV_CFG_DisplaySource", &ParamCopy::kDisplaySource},
    {"AV_CFG_MonitorFavorite", &ParamCopy::kMonitorFavorite},
    {"AV_CFG_MonitorCollection", &ParamCopy::kMonitorCollection},
    {"AV_CFG_ChannelDisplaySource", &ParamCopy::kChannelDisplaySource},
    {"AV_CFG_Raid", &ParamCopy::kRaid},
    {"AV_CFG_VideoWidgetChannelTitle", &ParamCopy::kVideoWidgetChannelTitle},
    {"AV_CFG_VideoWidgetTimeTitle", &ParamCopy::kVideoWidgetTimeTitle},
    {"AV_CFG_VideoWidgetCover", &ParamCopy::kVideoWidgetCover},
    {"AV_CFG_VideoWidgetCustomTitle", &ParamCopy::kVideoWidgetCustomTitle},
    {"AV_CFG_VideoWidgetSensorDescription", &ParamCopy::kVideoWidgetSensorValue},
    {"AV_CFG_VideoWidgetSensorInfo", &ParamCopy::kVideoWidgetSensorInfo},
    {"AV_CFG_VideoWidget", &ParamCopy::kVideoWidget},
    {"AV_CFG_AccessFilter", &ParamCopy::kAccessFilter},
    {"AV_CFG_StorageGroupChannel", &ParamCopy::kStorageGroupChannel},
    {"AV_CFG_StorageGroup", &ParamCopy::kStorageGroup},
    {"AV_CFG_MonitorWallTVOut", &ParamCopy::kMonitorWallTVOut},
    {"AV_CFG_MonitorWallBlock", &ParamCopy::kMonitorWallBlock},
    {"AV_CFG_MonitorWall", &ParamCopy::kMonitorWall},
    {"tagAV_CFG_PtzLink", &ParamCopy::kPtzLink},
    {"tagAV_CFG_EventTitle", &ParamCopy::kEventTitle},
    {"tagAV_CFG_TourLink", &ParamCopy::kTourLink},
    {"tagAV_CFG_EventHandler", &ParamCopy::kEventHandler},
    {"tagAV_CFG_TemperatureAlarm", &ParamCopy::kTemperatureAlarm},
    {"tagAV_CFG_FanSpeedAlarm", &ParamCopy::kFanSpeedAlarm},
    {"AV_CFG_RemoteEvent", &ParamCopy::kRemoteEvent},
    {"tagCFG_SINGLESCENE", &ParamCopy::kSingleScene},
    {"tagCFG_TOURPATH", &ParamCopy::kTourPath},
    {"tagCFG_MULTISCENE", &ParamCopy::kMultiScene},
    {"tagCFG_FULLSCENE", &ParamCopy::kFullScene},
    {"tag_CFG_POSITION_LIMIT", &ParamCopy::kPositionLimit},
    {"tagCFG_SCENE", &ParamCopy::kScene},
    {"tagCFG_INTELLITRACKSCENE_INFO", &ParamCopy::kIntelliTrackScene},
    {"__tagCFG_METADATA_SERVER", &ParamCopy::kMetaDataServer},
    {"tagCFG_MASTERSLAVETRACKER_INFO", &ParamCopy::kMasterSlaveTracker},
    {"tagCFG_MASTERSLAVE_GLOBAL_INFO", &ParamCopy::kMasterSlaveGlobal},
    {"tagCFG_CAP_MASTERSLAVE_INFO", &ParamCopy::kCapMasterSlave},
};

// For each layout and each member end e, destination (then source) sizes
// e - 1, e and e + 1: exactly the members whose end is covered are copied, and
// the rest of the destination keeps its bytes.
class ParamCopyLayout : public testing::TestWithParam<Named> {};

TEST_P(ParamCopyLayout, EveryMemberAtItsEndAndOneByteEitherSide)
{
    {
        const Named& n = GetParam();
        const Layout& l = *n.layout;
        std::vector<Leaf> ls;
        leaves(l, 0, 0, ls);
        const std::vector<uint8_t> src = source(l, ls);
        std::set<uint64_t> ends;
        for (const Leaf& leaf : ls) {
            ends.insert(leaf.needs);
        }
        std::vector<uint8_t> to(l.size);
        std::vector<uint8_t> blank(l.size, 0x22);
        setSizes(l, blank.data());
        std::vector<uint8_t> from;
        std::vector<uint8_t> want;
        for (uint64_t e : ends) {
            for (int delta = -1; delta <= 1; ++delta) {
                const uint64_t size = e + delta;
                if (size < 4 || size > l.size) {
                    continue;
                }
                for (int side = 0; side < 2; ++side) {
                    from = src;
                    to = blank;
                    const int32_t s32 = static_cast<int32_t>(size);
                    std::memcpy(side ? from.data() : to.data(), &s32, 4);
                    want = to;
                    for (const Leaf& leaf : ls) {
                        if (leaf.needs > size) {
                            continue;
                        }
                        if (!leaf.text) {
                            std::memcpy(&want[leaf.offset], &from[leaf.offset], leaf.width);
                            continue;
                        }
                        for (uint32_t at = leaf.offset; at < leaf.offset + leaf.width; at += leaf.textWidth) {
                            std::memcpy(&want[at], &from[at], 4);  // "abc" and its terminator
                        }
                    }
                    ParamCopy::Copy(l, from.data(), UINT32_MAX, to.data(), UINT32_MAX);
                    if (to != want) {
                        std::size_t at = 0;
                        while (to[at] == want[at]) {
                            ++at;
                        }
                        FAIL() << "size " << size << (side ? " on the source" : " on the destination")
                               << ": first wrong byte at " << at;
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ParamCopyLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Named>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '_') {
                                     c = 'x';
                                 }
                             }
                             return name;
                         });

// An alarm whose embedded linkage record is of an older, shorter declaration
// receives that record under its own smaller size.
TEST(ParamCopy, OlderEmbeddedLinkageIsCopiedUnderItsOwnSize)
{
    auto src = std::make_unique<tagAV_CFG_TemperatureAlarm>();
    auto dst = std::make_unique<tagAV_CFG_TemperatureAlarm>();
    std::memset(src.get(), 0, sizeof(*src));
    std::memset(dst.get(), 0, sizeof(*dst));
    src->nStructSize = sizeof(*src);
    src->bEnable = 1;
    src->stuEventHandler.nStructSize = sizeof(tagAV_CFG_EventHandler);
    for (AV_CFG_TimeSection& t : src->stuEventHandler.stuTimeSection) {
        t.nStructSize = sizeof(t);
        t.nEndHour = 23;
    }
    src->stuEventHandler.bRecordEnable = 1;
    src->stuEventHandler.bRecordChannel[1023] = 9;
    src->stuEventHandler.bRecordLatchValid = 5;
    const uint32_t older = static_cast<uint32_t>(offsetof(tagAV_CFG_EventHandler, bRecordLatchValid));
    dst->nStructSize = static_cast<int32_t>(offsetof(tagAV_CFG_TemperatureAlarm, stuEventHandler) + older);
    dst->stuEventHandler.nStructSize = static_cast<int32_t>(older);
    for (AV_CFG_TimeSection& t : dst->stuEventHandler.stuTimeSection) {
        t.nStructSize = sizeof(t);
    }
    InterfaceParamConvert(src.get(), dst.get());
    EXPECT_EQ(dst->bEnable, 1);
    EXPECT_EQ(dst->stuEventHandler.stuTimeSection[41].nEndHour, 23);
    EXPECT_EQ(dst->stuEventHandler.bRecordChannel[1023], 9);
    EXPECT_EQ(dst->stuEventHandler.bRecordLatchValid, 0);
    EXPECT_EQ(dst->stuEventHandler.nStructSize, static_cast<int32_t>(older));
}

// The lower and upper bound of the temperature and fan-speed alarms are two
// members: a size that ends between them copies the lower one alone.
template <typename Alarm, typename Bound, std::size_t N>
void expectBoundsCopiedApart(Bound (Alarm::*bounds)[N], Bound lower, Bound upper, Bound kept)
{
    auto src = std::make_unique<Alarm>();
    auto dst = std::make_unique<Alarm>();
    std::memset(src.get(), 0, sizeof(Alarm));
    std::memset(dst.get(), 0, sizeof(Alarm));
    src->nStructSize = sizeof(Alarm);
    ((*src).*bounds)[0] = lower;
    ((*src).*bounds)[1] = upper;
    const auto at = reinterpret_cast<const uint8_t*>(&((*dst).*bounds)) - reinterpret_cast<const uint8_t*>(dst.get());
    dst->nStructSize = static_cast<int32_t>(at + sizeof(Bound));
    ((*dst).*bounds)[1] = kept;
    InterfaceParamConvert(src.get(), dst.get());
    EXPECT_EQ(((*dst).*bounds)[0], lower);
    EXPECT_EQ(((*dst).*bounds)[1], kept);
}

TEST(ParamCopy, AlarmBoundsAreTwoMembers)
{
    expectBoundsCopiedApart(&tagAV_CFG_TemperatureAlarm::fNormal, 5.5f, 60.0f, -1.0f);
    expectBoundsCopiedApart(&tagAV_CFG_FanSpeedAlarm::nNormal, 1200u, 4800u, 7u);
}

TEST(ParamCopy, NullPointersAndZeroSizesDoNothing)
{
    AV_CFG_VideoOutAttr src{};
    src.nStructSize = sizeof(src);
    src.nWidth = 1920;
    AV_CFG_VideoOutAttr dst{};
    dst.nStructSize = sizeof(dst);
    InterfaceParamConvert(nullptr, &dst);
    InterfaceParamConvert(&src, nullptr);
    EXPECT_EQ(dst.nWidth, 0);
    src.nStructSize = 0;
    InterfaceParamConvert(&src, &dst);
    EXPECT_EQ(dst.nWidth, 0);
    src.nStructSize = sizeof(src);
    dst.nStructSize = 0;
    InterfaceParamConvert(&src, &dst);
    EXPECT_EQ(dst.nWidth, 0);
    dst.nStructSize = sizeof(dst);
    InterfaceParamConvert(&src, &dst);
    EXPECT_EQ(dst.nWidth, 1920);
}

TEST(ParamCopy, TextsAndAddressesCopyAsTheyAre)
{
    AV_CFG_ChannelName src{static_cast<int32_t>(sizeof(AV_CFG_ChannelName)), 3, "ab"};
    AV_CFG_ChannelName dst{static_cast<int32_t>(sizeof(AV_CFG_ChannelName)), 0, "longer name"};
    InterfaceParamConvert(&src, &dst);
    EXPECT_STREQ(dst.szName, "ab");
    EXPECT_EQ(std::memcmp(dst.szName + 3, "ger name", 9), 0);  // old bytes after the new terminator stay
    // A source text without a terminator is cut to keep the destination's.
    std::memset(src.szName, 'x', sizeof(src.szName));
    InterfaceParamConvert(&src, &dst);
    EXPECT_EQ(std::strlen(dst.szName), sizeof(dst.szName) - 1);

    AV_CFG_RemoteDevice* devices = reinterpret_cast<AV_CFG_RemoteDevice*>(&src);
    tagAV_CFG_RecordBackup b1{static_cast<int32_t>(sizeof(tagAV_CFG_RecordBackup)), 512, devices, 8, 2};
    tagAV_CFG_RecordBackup b2{static_cast<int32_t>(sizeof(tagAV_CFG_RecordBackup)), 0, nullptr, 0, 0};
    InterfaceParamConvert(&b1, &b2);
    EXPECT_EQ(b2.pstDevices, devices);
    EXPECT_EQ(b2.nMaxDevice, 8);
}

// An older Locales whose daylight-saving members are shorter: each nested
// record is copied under its own sizes, which the outer size bounds.
TEST(ParamCopy, OlderNestedRecordsGetWhatTheirOwnSizeHolds)
{
    AV_CFG_Locales src{};
    src.nStructSize = sizeof(src);
    std::strcpy(src.szTimeFormat, "yyyy-MM-dd");
    src.bDSTEnable = 1;
    src.stDSTStart = {static_cast<int32_t>(sizeof(AV_CFG_DSTTime)), 2024, 3, 5, 0, 2, 0};
    src.stDSTEnd = {static_cast<int32_t>(sizeof(AV_CFG_DSTTime)), 2024, 10, 5, 0, 3, 0};
    AV_CFG_Locales dst{};
    dst.nStructSize = sizeof(dst);
    dst.stDSTStart.nStructSize = 16;  // year, month and week only
    dst.stDSTEnd.nStructSize = sizeof(AV_CFG_DSTTime);
    dst.stDSTStart.nDay = -1;
    InterfaceParamConvert(&src, &dst);
    EXPECT_STREQ(dst.szTimeFormat, "yyyy-MM-dd");
    EXPECT_EQ(dst.stDSTStart.nWeek, 5);
    EXPECT_EQ(dst.stDSTStart.nDay, -1);
    EXPECT_EQ(dst.stDSTStart.nStructSize, 16);
    EXPECT_EQ(dst.stDSTEnd.nMonth, 10);

    // A nested size that claims more than the container leaves is bounded by it.
    AV_CFG_Locales shortOuter{};
    shortOuter.nStructSize = static_cast<int32_t>(offsetof(AV_CFG_Locales, stDSTStart) + 10);
    shortOuter.stDSTStart.nStructSize = sizeof(AV_CFG_DSTTime);
    shortOuter.stDSTStart.nMonth = -1;
    shortOuter.stDSTEnd.nStructSize = sizeof(AV_CFG_DSTTime);
    InterfaceParamConvert(&src, &shortOuter);
    EXPECT_EQ(shortOuter.stDSTStart.nYear, 2024);
    EXPECT_EQ(shortOuter.stDSTStart.nMonth, -1);
    EXPECT_EQ(shortOuter.stDSTEnd.nYear, 0);
}

AV_CFG_ChannelVideoColor makeColors()
{
    AV_CFG_ChannelVideoColor c{};
    c.nStructSize = sizeof(c);
    c.nColorNum = 24;
    for (int i = 0; i < 24; ++i) {
        AV_CFG_VideoColor& e = c.stuColor[i];
        e.nStructSize = sizeof(e);
        e.stuTimeSection.nStructSize = sizeof(AV_CFG_TimeSection);
        e.stuTimeSection.nMask = i + 1;
        e.nBrightness = 100 + i;
        e.nGamma = 200 + i;
    }
    return c;
}

// A caller with an older element declaration lays the array out at its own
// stride; every element is copied under min(its size, the stride).
TEST(ParamCopy, ArraysAtAnOlderStride)
{
    const AV_CFG_ChannelVideoColor src = makeColors();
    constexpr uint32_t kStride = 4 + 32 + 4;  // size, time section, brightness
    std::vector<uint8_t> caller(8 + 24 * kStride, 0);
    const int32_t outer = static_cast<int32_t>(caller.size());
    std::memcpy(caller.data(), &outer, 4);
    for (int i = 0; i < 24; ++i) {
        uint8_t* e = caller.data() + 8 + i * kStride;
        const int32_t size = kStride;
        const int32_t ts = sizeof(AV_CFG_TimeSection);
        std::memcpy(e, &size, 4);
        std::memcpy(e + 4, &ts, 4);
    }
    ParamCopy::Copy(ParamCopy::kChannelVideoColor, &src, UINT32_MAX, caller.data(), caller.size());
    int32_t count = 0;
    std::memcpy(&count, caller.data() + 4, 4);
    EXPECT_EQ(count, 24);
    for (int i = 0; i < 24; ++i) {
        const uint8_t* e = caller.data() + 8 + i * kStride;
        int32_t mask = 0;
        int32_t brightness = 0;
        std::memcpy(&mask, e + 8, 4);
        std::memcpy(&brightness, e + 36, 4);
        EXPECT_EQ(mask, i + 1) << i;
        EXPECT_EQ(brightness, 100 + i) << i;
    }

    // And back: a zeroed working record receives the older caller's elements.
    AV_CFG_ChannelVideoColor work{};
    work.nStructSize = sizeof(work);
    for (AV_CFG_VideoColor& e : work.stuColor) {
        e.nStructSize = sizeof(e);
        e.stuTimeSection.nStructSize = sizeof(AV_CFG_TimeSection);
    }
    ParamCopy::Copy(ParamCopy::kChannelVideoColor, caller.data(), caller.size(), &work, sizeof(work));
    EXPECT_EQ(work.stuColor[23].nBrightness, 123);
    EXPECT_EQ(work.stuColor[23].nGamma, 0);
}

// Members behind an array are measured from the array's end on each side: a
// caller whose elements are older (shorter) holds them nearer its start, and
// they are read and written there, both ways.
TEST(ParamCopy, MembersBehindAnOlderArrayFollowItsEnd)
{
    tagCFG_MULTISCENE full{};
    full.nStructSize = sizeof(full);
    full.nMultiAlarmDelay = 7;
    full.nTourPathNum = 10;
    for (int i = 0; i < 10; ++i) {
        full.stuMultiTourPath[i] = {static_cast<int32_t>(sizeof(tagCFG_TOURPATH)), 100 + i, 200 + i};
    }
    full.emPriorMode = 2;

    // The caller's tour paths hold a size and the preset only: 8 bytes each.
    constexpr uint32_t kStride = 8;
    constexpr uint32_t kBehind = 12 + 10 * kStride;  // where its priority mode is
    std::vector<uint8_t> caller(kBehind + 4, 0);
    const int32_t outer = static_cast<int32_t>(caller.size());
    std::memcpy(caller.data(), &outer, 4);
    for (uint32_t i = 0; i < 10; ++i) {
        const int32_t size = kStride;
        std::memcpy(caller.data() + 12 + i * kStride, &size, 4);
    }
    ParamCopy::Copy(ParamCopy::kMultiScene, &full, sizeof(full), caller.data(), caller.size());
    int32_t preset = 0;
    int32_t mode = 0;
    std::memcpy(&preset, caller.data() + 12 + 9 * kStride + 4, 4);
    std::memcpy(&mode, caller.data() + kBehind, 4);
    EXPECT_EQ(preset, 109);
    EXPECT_EQ(mode, 2);

    // And back into a working record of the full declaration.
    tagCFG_MULTISCENE work{};
    work.nStructSize = sizeof(work);
    for (tagCFG_TOURPATH& t : work.stuMultiTourPath) {
        t.nStructSize = sizeof(t);
    }
    const int32_t otherMode = 1;
    std::memcpy(caller.data() + kBehind, &otherMode, 4);
    ParamCopy::Copy(ParamCopy::kMultiScene, caller.data(), caller.size(), &work, sizeof(work));
    EXPECT_EQ(work.stuMultiTourPath[9].nMultiPresetID, 109);
    EXPECT_EQ(work.stuMultiTourPath[9].nMultiDuration, 0);
    EXPECT_EQ(work.emPriorMode, 1);

    // A caller whose size stops before the member's end on its side keeps it.
    work.emPriorMode = 2;
    const int32_t shorter = static_cast<int32_t>(kBehind + 3);
    std::memcpy(caller.data(), &shorter, 4);
    ParamCopy::Copy(ParamCopy::kMultiScene, &work, sizeof(work), caller.data(), caller.size());
    std::memcpy(&mode, caller.data() + kBehind, 4);
    EXPECT_EQ(mode, 1);
}

// The last member of the linkage record is a byte array: copied whole, the
// bytes after a zero included.
TEST(ParamCopy, LinkageSummaryBytesAreCopiedWhole)
{
    auto src = std::make_unique<tagAV_CFG_EventHandler>();
    auto dst = std::make_unique<tagAV_CFG_EventHandler>();
    std::memset(src.get(), 0, sizeof(*src));
    std::memset(dst.get(), 0x77, sizeof(*dst));
    ParamCopy::Prepare(ParamCopy::kEventHandler, src.get());
    ParamCopy::Prepare(ParamCopy::kEventHandler, dst.get());
    for (std::size_t i = 0; i < sizeof(src->szJpegSummary); ++i) {
        src->szJpegSummary[i] = static_cast<char>(i % 3 == 0 ? 0 : i);
    }
    InterfaceParamConvert(src.get(), dst.get());
    EXPECT_EQ(std::memcmp(dst->szJpegSummary, src->szJpegSummary, sizeof(src->szJpegSummary)), 0);
}

TEST(ParamCopy, ElementsWithoutASizeAreSkippedAndTheRestCopied)
{
    AV_CFG_ChannelVideoColor src = makeColors();
    AV_CFG_ChannelVideoColor dst = makeColors();
    for (AV_CFG_VideoColor& e : dst.stuColor) {
        e.nBrightness = -1;
    }
    src.stuColor[3].nStructSize = 0;
    dst.stuColor[5].nStructSize = 0;
    InterfaceParamConvert(&src, &dst);
    EXPECT_EQ(dst.stuColor[2].nBrightness, 102);
    EXPECT_EQ(dst.stuColor[3].nBrightness, -1);
    EXPECT_EQ(dst.stuColor[5].nBrightness, -1);
    EXPECT_EQ(dst.stuColor[6].nBrightness, 106);

    // A first element without a size: no element is copied, the count is.
    AV_CFG_ChannelVideoColor src2 = makeColors();
    AV_CFG_ChannelVideoColor dst2 = makeColors();
    src2.nColorNum = 9;
    for (AV_CFG_VideoColor& e : dst2.stuColor) {
        e.nBrightness = -1;
    }
    for (int32_t bad : {0, -1, INT32_MIN}) {
        src2.stuColor[0].nStructSize = bad;
        InterfaceParamConvert(&src2, &dst2);
        EXPECT_EQ(dst2.nColorNum, 9);
        EXPECT_EQ(dst2.stuColor[1].nBrightness, -1);
    }
}

// Sizes and strides a caller made up: the copy stays inside the bytes it was
// given (exact heap blocks, so the sanitizer sees any byte beyond).
TEST(ParamCopy, HostileSizesAndStridesStayInsideTheCallersBytes)
{
    const AV_CFG_ChannelVideoColor full = makeColors();
    const int32_t strides[] = {1, 2, 3, 4, 5, 7, 36, 55, 57, 1000, INT32_MAX, -5};
    const uint32_t lengths[] = {4, 8, 12, 64, 100, sizeof(AV_CFG_ChannelVideoColor)};
    for (int32_t stride : strides) {
        for (uint32_t len : lengths) {
            SCOPED_TRACE(testing::Message() << "stride " << stride << " length " << len);
            auto buf = std::make_unique<uint8_t[]>(len);
            std::memset(buf.get(), 0x5A, len);
            const int32_t lie = INT32_MAX;  // claims far more than the block holds
            std::memcpy(buf.get(), &lie, 4);
            if (len >= 12) {
                std::memcpy(buf.get() + 8, &stride, 4);
            }
            ParamCopy::Copy(ParamCopy::kChannelVideoColor, full.stuColor, 0, buf.get(), len);  // a zero cap: nothing
            ParamCopy::Copy(ParamCopy::kChannelVideoColor, &full, sizeof(full), buf.get(), len);
            auto back = std::make_unique<AV_CFG_ChannelVideoColor>(makeColors());
            ParamCopy::Copy(ParamCopy::kChannelVideoColor, buf.get(), len, back.get(), sizeof(full));
            int32_t after = 0;
            std::memcpy(&after, buf.get(), 4);
            EXPECT_EQ(after, lie);
        }
    }
}

}  // namespace
