// The alarm linkage between the device's record (tagEVENT_HANDLER, 248 wire
// bytes inside the raw alarm blocks) and the SDK's (ALARM_MSG_HANDLE): the
// action switches as flag bits, the channel and output masks as one byte per
// entry. A write changes only what the SDK record carries: mask bits 16-31,
// which it has no entries for, and the unused bytes stay the device's.
#include <algorithm>
#include <cstring>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/DevConfig.h"

using namespace devconfig;

namespace {

// One bit for each row of kSwitches, 0x1 up to 0x400. An action added to the table needs its bit
// here too, or HandlerToMessage reports it as unsupported.
constexpr unsigned kAllActions = 0x7FF;  // the eleven action bits
// Both type ranges include their ends; the types 260 to 263 between them get no mask.
constexpr int kFirstAlarmType = 250;
constexpr int kLastAlarmType = 259;
constexpr int kFirstEventType = 264;
constexpr int kLastEventType = 270;
constexpr int kEntries = 16;  // entries per channel or output array of the SDK record
// 0xFFFF, the part of a wire mask that the SDK entries replace; its complement selects the bits
// kept for the device.
constexpr uint32_t kEntryBits = (1u << kEntries) - 1u;

// The rows use this one number both as wire offset and as member offset, so the struct's layout
// has to match the wire layout byte for byte.
#define EH(member) static_cast<uint32_t>(offsetof(tagEVENT_HANDLER, member))

// The switch of each action bit, with its wire offset.
struct ActionSwitch {
    // The bit is the value in dwActionFlag. The member pointer serves the two flag functions, the
    // offset only the row table.
    unsigned bit;
    uint32_t tagEVENT_HANDLER::*member;
    uint32_t offset;
};
#define SWITCH(bit, member) ActionSwitch{bit, &tagEVENT_HANDLER::member, EH(member)}
constexpr ActionSwitch kSwitches[] = {
    SWITCH(0x1, bFlag0En),     SWITCH(0x2, bRecordEn), SWITCH(0x4, bPtzLinkEn), SWITCH(0x8, bMailEn),
    SWITCH(0x10, bTourEn),     SWITCH(0x20, bTipEn),   SWITCH(0x40, bAlarmOutEn), SWITCH(0x80, bFlag7En),
    SWITCH(0x100, bBeepEn),    SWITCH(0x200, bVoiceEn), SWITCH(0x400, bSnapshotEn),
};

// The wire record's named fields (the record names their offsets).
const std::vector<FieldRow>& handlerRows()
{
    // Built on first use and shared by both directions. A member without a row here stays zero
    // after decoding and is not written back.
    static const std::vector<FieldRow> rows = [] {
        std::vector<FieldRow> r;
        for (uint32_t at : {EH(dwRecordMask), EH(dwRecordLatch), EH(dwTourMask), EH(dwSnapshotMask), EH(dwAlarmOutMask),
                            EH(dwAlarmOutLatch), EH(dwMatrixMask), EH(dwMatrixEnable), EH(dwLogEnable), EH(dwDejitter),
                            EH(dwMessageEnable), EH(dwAlarmOutExMask)})
            AddRow(r, static_cast<int>(at), 4, at);
        for (int j = 0; j < kEntries; ++j) {
            // Each link takes two 4-byte rows; sizeof gives only the stride from one entry to the
            // next.
            const std::size_t ptz = offsetof(tagEVENT_HANDLER, stPtzLink) + static_cast<std::size_t>(j) * sizeof(QX_PTZ_LINK_WIRE);
            AddRow(r, static_cast<int>(ptz), 4, ptz);
            AddRow(r, static_cast<int>(ptz + 4), 4, ptz + 4);
        }
        // The switches are full 32-bit values on the wire, so they need 4-byte rows although they
        // carry only on or off.
        for (const ActionSwitch& s : kSwitches) AddRow(r, static_cast<int>(s.offset), 4, s.offset);
        // These members are single bytes; a wider row would also overwrite their neighbours.
        for (uint32_t at : {EH(byMMSEnable), EH(byLinkExtra), EH(bySnapshotPeriod), EH(byMailAttachType),
                            EH(byMailMaxSize), EH(byMailMaxTime)})
            AddRow(r, static_cast<int>(at), 1, at);
        return r;
    }();
    return rows;
}

}  // namespace

namespace devconfig {

void MaskToEntries(uint32_t mask, uint8_t (&entries)[16])
{
    // The shift binds tighter than the and, so this tests bit j: a mask of 0x5 sets entries 0 and
    // 2 and clears the other fourteen.
    for (int j = 0; j < kEntries; ++j) entries[j] = (mask >> j & 1u) != 0 ? 1 : 0;
}

uint32_t EntriesIntoMask(const uint8_t (&entries)[16], uint32_t mask)
{
    // With mask 0x00030001 and only entry 1 set, bits becomes 0x2 and the result is 0x00030002:
    // the low half is replaced, the high half kept. Any non-zero entry counts as set.
    uint32_t bits = 0;
    for (int j = 0; j < kEntries; ++j) bits |= entries[j] != 0 ? 1u << j : 0u;
    return (mask & ~kEntryBits) | bits;
}

void GetAlmActionMsk(int type, unsigned* mask)
{
    if (mask == nullptr) return;
    // For a type outside both ranges nothing is stored, so the caller has to give the mask a value
    // beforehand.
    if ((type >= kFirstAlarmType && type <= kLastAlarmType) || (type >= kFirstEventType && type <= kLastEventType))
        *mask = kAllActions;
}

void GetAlmActionFlag(const tagEVENT_HANDLER& handler, unsigned* flag)
{
    if (flag == nullptr) return;
    // Bits are only added, so the caller clears the flag first if it wants just this record's
    // switches.
    for (const ActionSwitch& s : kSwitches)
        if (handler.*s.member != 0) *flag |= s.bit;
}

void SetAlmActionFlag(tagEVENT_HANDLER* handler, unsigned flag)
{
    if (handler == nullptr) return;
    // Every switch is written, not only those named: a flag of 0x3 turns the first two on and the
    // other nine off. Bits above 0x400 have no row and are ignored.
    for (const ActionSwitch& s : kSwitches) handler->*s.member = (flag & s.bit) != 0 ? 1 : 0;
}

void HandlerToMessage(std::span<const unsigned char> wire, ALARM_MSG_HANDLE& m, bool alarmInput)
{
    // Zeroed because DecodeFields skips rows that reach past the wire bytes; members of a short
    // record then read as 0.
    tagEVENT_HANDLER h{};
    DecodeFields(handlerRows(), wire, &h);
    m.dwActionMask = kAllActions;
    // GetAlmActionFlag only ORs bits in, so a value left from an earlier use would otherwise show
    // through.
    m.dwActionFlag = 0;
    GetAlmActionFlag(h, &m.dwActionFlag);
    MaskToEntries(h.dwAlarmOutMask, m.byAlarmOut);
    MaskToEntries(h.dwRecordMask, m.byRecord);
    MaskToEntries(h.dwSnapshotMask, m.bySnapshot);
    MaskToEntries(h.dwTourMask, m.byTour);
    MaskToEntries(h.dwAlarmOutExMask, m.byAlarmOutEx);
    for (int j = 0; j < kEntries; ++j) {
        m.stPtzLink[j].nType = static_cast<int32_t>(h.stPtzLink[j].dwType);
        m.stPtzLink[j].nValue = static_cast<int32_t>(h.stPtzLink[j].dwValue);
    }
    m.dwAlarmOutLatch = h.dwAlarmOutLatch;
    m.dwRecordLatch = h.dwRecordLatch;
    m.dwDejitter = h.dwDejitter;
    // Carried over as the whole 32-bit value, not split into entries, so a write puts all 32 bits
    // back from the SDK record.
    m.dwMatrixExtra = h.dwMatrixMask;
    m.bMessageEnable = static_cast<uint8_t>(h.dwMessageEnable);
    m.bMMSEnable = h.byMMSEnable;
    m.byLinkExtra = h.byLinkExtra;
    m.bySnapshotPeriod = h.bySnapshotPeriod;
    m.byMailAttachType = h.byMailAttachType;
    m.byMailMaxSize = h.byMailMaxSize;
    m.byMailMaxTime = h.byMailMaxTime;
    // The two forms differ for values whose low byte is zero: 0x100 becomes 1 for an alarm input
    // and 0 for the other kinds.
    m.bMatrixEnable = alarmInput ? (h.dwMatrixEnable != 0 ? 1 : 0) : static_cast<uint8_t>(h.dwMatrixEnable);
    m.bLogEnable = alarmInput ? (h.dwLogEnable != 0 ? 1 : 0) : static_cast<uint8_t>(h.dwLogEnable);
}

void MessageIntoHandler(const ALARM_MSG_HANDLE& m, std::span<unsigned char> wire)
{
    tagEVENT_HANDLER h{};
    // The current record is decoded first because EntriesIntoMask needs the device's own mask bits
    // 16-31; wire must therefore already hold the block as read from the device.
    DecodeFields(handlerRows(), wire, &h);
    SetAlmActionFlag(&h, m.dwActionFlag);
    h.dwAlarmOutMask = EntriesIntoMask(m.byAlarmOut, h.dwAlarmOutMask);
    h.dwRecordMask = EntriesIntoMask(m.byRecord, h.dwRecordMask);
    h.dwSnapshotMask = EntriesIntoMask(m.bySnapshot, h.dwSnapshotMask);
    h.dwTourMask = EntriesIntoMask(m.byTour, h.dwTourMask);
    h.dwAlarmOutExMask = EntriesIntoMask(m.byAlarmOutEx, h.dwAlarmOutExMask);
    for (int j = 0; j < kEntries; ++j) {
        h.stPtzLink[j].dwType = static_cast<uint32_t>(m.stPtzLink[j].nType);
        h.stPtzLink[j].dwValue = static_cast<uint32_t>(m.stPtzLink[j].nValue);
    }
    h.dwAlarmOutLatch = m.dwAlarmOutLatch;
    h.dwRecordLatch = m.dwRecordLatch;
    h.dwDejitter = m.dwDejitter;
    h.dwMatrixMask = m.dwMatrixExtra;
    // These three switches go out as 0 or 1 for all kinds; a member value of 5 is written as 1.
    h.dwMessageEnable = m.bMessageEnable != 0 ? 1 : 0;
    h.dwLogEnable = m.bLogEnable != 0 ? 1 : 0;
    h.dwMatrixEnable = m.bMatrixEnable != 0 ? 1 : 0;
    h.byMMSEnable = m.bMMSEnable;
    h.byLinkExtra = m.byLinkExtra;
    h.bySnapshotPeriod = m.bySnapshotPeriod;
    h.byMailAttachType = m.byMailAttachType;
    h.byMailMaxSize = m.byMailMaxSize;
    h.byMailMaxTime = m.byMailMaxTime;
    // The same rows lead back into the same bytes, so what no row names is left as it was read.
    EncodeFields(handlerRows(), &h, wire);
}

}  // namespace devconfig
