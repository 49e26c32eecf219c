// The alarm linkage between the device's record and the SDK's: golden wire
// bytes into the record, the action bits both ways, and a write that keeps
// what the SDK record does not carry (0xA5 everywhere else).
#include "netsdk/config/ConfigBlocks.h"

#include "netsdk/config/tests/ConfigTestUtil.h"

#include <array>

namespace {

using Wire = std::array<unsigned char, sizeof(tagEVENT_HANDLER)>;

void put32(Wire& w, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) w[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

Wire golden()
{
    Wire w;
    w.fill(0xA5);
    put32(w, 0, 0x80010005);    // record channels 0, 2 (bits 16 and 31 beyond the SDK's entries)
    put32(w, 4, 11);            // record latch
    put32(w, 8, 0x00020002);    // tour channel 1 (bit 17 beyond)
    put32(w, 12, 0x8000);       // snapshot channel 15
    put32(w, 16, 0x3);          // alarm outputs 0, 1
    put32(w, 20, 22);           // output latch
    for (int j = 0; j < 16; ++j) {
        put32(w, 24 + 8 * static_cast<std::size_t>(j), static_cast<uint32_t>(j));
        put32(w, 28 + 8 * static_cast<std::size_t>(j), static_cast<uint32_t>(100 + j));
    }
    const uint32_t switches[] = {1, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1};  // record, tour, snapshot, out, ptz, tip, mail, 0, beep, voice, 7
    for (std::size_t i = 0; i < std::size(switches); ++i) put32(w, 152 + 4 * i, switches[i]);
    put32(w, 200, 0x44);        // matrix
    put32(w, 204, 2);           // matrix switch
    put32(w, 208, 3);           // log switch
    put32(w, 212, 9);           // dejitter
    put32(w, 216, 0x101);       // message switch
    put32(w, 220, 0x10004);     // second outputs 2 (bit 16 beyond)
    w[224] = 1;
    w[225] = 6;
    w[226] = 7;
    w[232] = 2;
    w[233] = 3;
    w[234] = 4;
    return w;
}

}  // namespace

TEST(AlarmLinkage, ActionBits)
{
    unsigned mask = 5;
    devconfig::GetAlmActionMsk(260, &mask);
    EXPECT_EQ(mask, 5u);
    devconfig::GetAlmActionMsk(270, &mask);
    EXPECT_EQ(mask, 2047u);
    devconfig::GetAlmActionMsk(250, &mask);
    EXPECT_EQ(mask, 2047u);

    tagEVENT_HANDLER h{};
    h.bFlag7En = 1;
    h.bRecordEn = 1;
    unsigned flag = 0x400;
    devconfig::GetAlmActionFlag(h, &flag);
    EXPECT_EQ(flag, 0x482u);
    h = {};
    h.bTourEn = 5;
    h.dwRecordMask = 77;
    devconfig::SetAlmActionFlag(&h, 0x401);
    EXPECT_EQ(h.bSnapshotEn, 1u);
    EXPECT_EQ(h.bFlag0En, 1u);
    EXPECT_EQ(h.bTourEn, 0u);
    EXPECT_EQ(h.bRecordEn + h.bPtzLinkEn + h.bMailEn + h.bTipEn + h.bAlarmOutEn + h.bFlag7En + h.bBeepEn + h.bVoiceEn, 0u);
    EXPECT_EQ(h.dwRecordMask, 77u);
}

TEST(AlarmLinkage, GoldenBytesBothWaysKeepingWhatTheRecordLacks)
{
    const Wire w = golden();
    ALARM_MSG_HANDLE m{};
    devconfig::HandlerToMessage(w, m, false);
    EXPECT_EQ(m.dwActionMask, 2047u);
    EXPECT_EQ(m.dwActionFlag, 0x2u | 0x400 | 0x40 | 0x8 | 0x100 | 0x80);
    EXPECT_EQ(m.byRecord[0], 1);
    EXPECT_EQ(m.byRecord[1], 0);
    EXPECT_EQ(m.byRecord[2], 1);
    EXPECT_EQ(m.byTour[1], 1);
    EXPECT_EQ(m.bySnapshot[15], 1);
    EXPECT_EQ(m.byAlarmOut[1], 1);
    EXPECT_EQ(m.byAlarmOutEx[2], 1);
    EXPECT_EQ(m.dwRecordLatch, 11u);
    EXPECT_EQ(m.dwAlarmOutLatch, 22u);
    EXPECT_EQ(m.stPtzLink[15].nType, 15);
    EXPECT_EQ(m.stPtzLink[15].nValue, 115);
    EXPECT_EQ(m.dwMatrixExtra, 0x44u);
    EXPECT_EQ(m.bMatrixEnable, 2);  // the low byte for other kinds
    EXPECT_EQ(m.bLogEnable, 3);
    EXPECT_EQ(m.bMessageEnable, 1);
    EXPECT_EQ(m.dwDejitter, 9u);
    EXPECT_EQ(m.bMMSEnable, 1);
    EXPECT_EQ(m.byLinkExtra, 6);
    EXPECT_EQ(m.bySnapshotPeriod, 7);
    EXPECT_EQ(m.byMailMaxTime, 4);
    ALARM_MSG_HANDLE in{};
    devconfig::HandlerToMessage(w, in, true);
    EXPECT_EQ(in.bMatrixEnable, 1);
    EXPECT_EQ(in.bLogEnable, 1);

    // Unchanged: the switch words become 0/1, everything else stays.
    Wire back = w;
    devconfig::MessageIntoHandler(in, back);
    Wire want = w;
    put32(want, 204, 1);
    put32(want, 208, 1);
    put32(want, 216, 1);
    EXPECT_EQ(back, want);
    // Changed entries change bits 0-15 only.
    in.byRecord[2] = 0;
    in.byTour[3] = 1;
    in.dwActionFlag = 0x10;
    devconfig::MessageIntoHandler(in, back);
    put32(want, 0, 0x80010001);
    put32(want, 8, 0x0002000A);
    for (std::size_t i = 0; i < 11; ++i) put32(want, 152 + 4 * i, i == 1 ? 1 : 0);
    EXPECT_EQ(back, want);
}
