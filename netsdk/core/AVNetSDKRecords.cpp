// The bridge's record sets: access-control cards, passwords, card records,
// holidays and announcements go to the library in its own record layouts
// and come back from them. The caller's record is first copied by its
// dwSize into a full-size record, so an older, shorter record is never read
// or written past its end.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/Manager.h"
#include "netsdk/requests/ReqIntelliOperateList.h"
#include "netsdk/requests/ReqRecordUpdater.h"

namespace {

using namespace AV_NETSDK;
using FnRecControlCall = int (*)(void*, const void*, void*, int);
using FnRecQueryCall = int (*)(void*, const void*, void*, int);

// Goes through intptr_t so that the integer has the width of a pointer before it becomes one.
void* recHandle(LLONG h) { return reinterpret_cast<void*>(static_cast<intptr_t>(h)); }

// One member of a record: its place in the SDK record and in the library's.
enum class RecKind : uint8_t {
    // The same byte count is copied both ways, so both members must have the same size; REC_RAW
    // takes that size from the SDK member alone. A pointer is carried as its value, without the
    // data it points to.
    Raw,      // bytes as they are (numbers, number arrays, pointers)
    // The SDK side is 24 bytes, six 32-bit parts with no size in front. In the library's block
    // they start at byte 4, after its dwSize.
    Time,     // NET_TIME <-> a 32-byte block {dwSize 32, six parts}
    Text,     // texts: cut to the receiving field less one, terminated
    // A text that fills the field with no terminator reaches the library whole; on the way back
    // its last byte gives way to the terminator.
    RawText,  // towards the library the whole field; back as a text
    Flag,     // one-byte boolean <-> 32-bit value (non-zero: true)
};

// One row of a conversion table. Offsets count from the start of each record, and recTrans works
// on bytes alone, so a row must name members whose form fits its kind.
struct RecRow {
    uint32_t sdkOffset;
    uint32_t libOffset;
    RecKind kind;
    uint32_t sdkSize;
    uint32_t libSize;
};

// Ties a record kind of the SDK to the library's kind number, both full sizes and the member rows.
// The two numberings differ, so a kind must pass through this table before it is sent.
struct RecLayout {
    int sdkKind;
    int libKind;
    uint32_t sdkSize;
    uint32_t libSize;
    const RecRow* rows;
    std::size_t rowCount;
    uint32_t libPacketOffset;  // fingerprint block to size (0: none)
};

// A member of SDK record T at member `lm` of library record L.
#define REC_RAW(T, m, L, lm) RecRow{offsetof(T, m), offsetof(L, lm), RecKind::Raw, sizeof(T::m), sizeof(T::m)}
// The 24 is fixed, not taken from the member: recTrans moves exactly that many bytes for a time.
#define REC_TIME(T, m, L, lm) RecRow{offsetof(T, m), offsetof(L, lm), RecKind::Time, 24, sizeof(tagAV_Time)}
// Keeps both field sizes, since each direction cuts to the size of the field it writes.
#define REC_TEXT(T, m, L, lm) RecRow{offsetof(T, m), offsetof(L, lm), RecKind::Text, sizeof(T::m), sizeof(L::lm)}
#define REC_FLAG(T, m, L, lm) RecRow{offsetof(T, m), offsetof(L, lm), RecKind::Flag, 1, 4}
// A 32-bit or 64-bit piece `size` bytes long at `at` bytes into both members.
#define REC_PART(T, m, at, L, lm, lat, size) \
    RecRow{offsetof(T, m) + (at), offsetof(L, lm) + (lat), RecKind::Raw, size, size}

using RecCard = tagNET_RECORDSET_ACCESS_CTL_CARD;
using LibCard = tagAV_RecordSet_AccessCtlCard;
// dwSize has no row here or in the other tables: each record keeps the size of its own layout. Of
// the fingerprint, the two numbers and the data pointer are carried, not the data, so the caller's
// fingerprint buffer must stay valid during the call. Of byExtension only bytes 0 to 7 and 20 to
// 23 are carried; bytes 8 to 19 are input of the extended query, and GetRecord copies them itself.
const RecRow kRecCardRows[] = {
    REC_RAW(RecCard, nRecNo, LibCard, nRecNo),
    REC_TIME(RecCard, stuCreateTime, LibCard, stuCreateTime),
    REC_TEXT(RecCard, szCardNo, LibCard, szCardNo),
    REC_TEXT(RecCard, szUserID, LibCard, szUserID),
    REC_RAW(RecCard, emStatus, LibCard, emStatus),
    REC_RAW(RecCard, emCardType, LibCard, emCardType),
    REC_TEXT(RecCard, szPassword, LibCard, szPassword),
    REC_RAW(RecCard, nDoorNum, LibCard, nDoorNum),
    REC_RAW(RecCard, nDoors, LibCard, nDoors),
    REC_RAW(RecCard, nTimeSectionNum, LibCard, nTimeSectionNum),
    REC_RAW(RecCard, nTimeSections, LibCard, nTimeSections),
    REC_RAW(RecCard, nUseTime, LibCard, nUseTime),
    REC_TIME(RecCard, stuValidDateStart, LibCard, stuValidDateStart),
    REC_TIME(RecCard, stuValidDateEnd, LibCard, stuValidDateEnd),
    REC_FLAG(RecCard, bIsValid, LibCard, bIsValid),
    REC_PART(RecCard, stuFingerprint, 4, LibCard, stuFingerPrint, offsetof(tagAV_FingerPrintBlock, nParam1), 4),
    REC_PART(RecCard, stuFingerprint, 8, LibCard, stuFingerPrint, offsetof(tagAV_FingerPrintBlock, nParam2), 4),
    REC_PART(RecCard, stuFingerprint, 16, LibCard, stuFingerPrint, offsetof(tagAV_FingerPrintBlock, pData), 8),
    REC_FLAG(RecCard, bFirstEnter, LibCard, bFirstEnter),
    REC_FLAG(RecCard, bHandicap, LibCard, bHandicap),
    REC_FLAG(RecCard, bExtraFlag, LibCard, bExtraFlag),
    REC_PART(RecCard, byExtension, 0, LibCard, byExtension, 0, 4),
    REC_PART(RecCard, byExtension, 4, LibCard, byExtension, 4, 4),
    REC_PART(RecCard, byExtension, 20, LibCard, byExtension, 20, 4),
};

using RecPwd = tagNET_RECORDSET_ACCESS_CTL_PWD;
using LibPwd = tagAV_RecordSet_AccessCtlPwd;
const RecRow kRecPwdRows[] = {
    REC_RAW(RecPwd, nRecNo, LibPwd, nRecNo),
    REC_TIME(RecPwd, stuCreateTime, LibPwd, stuCreateTime),
    REC_TEXT(RecPwd, szUserID, LibPwd, szUserID),
    REC_TEXT(RecPwd, szDoorOpenPwd, LibPwd, szDoorOpenPwd),
    REC_TEXT(RecPwd, szAlarmPwd, LibPwd, szAlarmPwd),
    REC_RAW(RecPwd, nDoorNum, LibPwd, nDoorNum),
    REC_RAW(RecPwd, nDoors, LibPwd, nDoors),
};

using RecCardRec = tagNET_RECORDSET_ACCESS_CTL_CARDREC;
using LibCardRec = tagAV_RecordSet_AccessCtlCardRec;
// szText5 has a hand-written row because it is the one RawText member; its 32 bytes go to the
// library whole, while the texts beside it are cut and terminated.
const RecRow kRecCardRecRows[] = {
    REC_RAW(RecCardRec, nRecNo, LibCardRec, nRecNo),
    REC_TEXT(RecCardRec, szText1, LibCardRec, szText1),
    REC_TEXT(RecCardRec, szText2, LibCardRec, szText2),
    REC_TIME(RecCardRec, stuTime, LibCardRec, stuTime),
    REC_FLAG(RecCardRec, bFlag, LibCardRec, bFlag),
    REC_RAW(RecCardRec, nValue1, LibCardRec, nValue1),
    REC_RAW(RecCardRec, nValue2, LibCardRec, nValue2),
    REC_TEXT(RecCardRec, szText3, LibCardRec, szText3),
    REC_TEXT(RecCardRec, szText4, LibCardRec, szText4),
    RecRow{offsetof(RecCardRec, szText5), offsetof(LibCardRec, szText5), RecKind::RawText, 32, 32},
    REC_RAW(RecCardRec, nValue4, LibCardRec, nValue4),
    REC_RAW(RecCardRec, nValue5, LibCardRec, nValue5),
};

using RecHoliday = tagNET_RECORDSET_HOLIDAY;
using LibHoliday = tagAV_RecordSet_Holiday;
const RecRow kRecHolidayRows[] = {
    REC_RAW(RecHoliday, nRecNo, LibHoliday, nRecNo),
    REC_RAW(RecHoliday, nListNum, LibHoliday, nListNum),
    REC_RAW(RecHoliday, nList, LibHoliday, nList),
    REC_TIME(RecHoliday, stuTime1, LibHoliday, stuTime1),
    REC_TIME(RecHoliday, stuTime2, LibHoliday, stuTime2),
    REC_FLAG(RecHoliday, bFlag, LibHoliday, bFlag),
    REC_TEXT(RecHoliday, szText, LibHoliday, szText),
};

using RecNotice = tagNET_RECORD_ANNOUNCEMENT_INFO;
using LibNotice = tagAV_RecordSet_Announcement_Info;
const RecRow kRecNoticeRows[] = {
    REC_RAW(RecNotice, nRecNo, LibNotice, nRecNo),
    REC_TIME(RecNotice, stuTime1, LibNotice, stuTime1),
    REC_TIME(RecNotice, stuTime2, LibNotice, stuTime2),
    REC_TEXT(RecNotice, szText1, LibNotice, szText1),
    REC_TEXT(RecNotice, szText2, LibNotice, szText2),
    REC_TEXT(RecNotice, szText3, LibNotice, szText3),
    REC_TIME(RecNotice, stuTime3, LibNotice, stuTime3),
    REC_RAW(RecNotice, nValue1, LibNotice, nValue1),
    REC_RAW(RecNotice, nValue2, LibNotice, nValue2),
};

// Takes the row count from the array itself, so `rows` must be an array and not a pointer. A row
// added to a table is then picked up without another change.
#define REC_LAYOUT(sdk, lib, T, L, rows, packet) \
    RecLayout{sdk, lib, sizeof(T), sizeof(L), rows, sizeof(rows) / sizeof(rows[0]), packet}

// Example: SDK kind 12 goes out as library kind 8, with the announcement rows. Only the card
// layout has a fingerprint block; 0 can mean "none" because offset 0 of a record is its dwSize.
const RecLayout kRecLayouts[] = {
    REC_LAYOUT(4, 1, RecCard, LibCard, kRecCardRows, offsetof(LibCard, stuFingerPrint)),
    REC_LAYOUT(5, 2, RecPwd, LibPwd, kRecPwdRows, 0),
    REC_LAYOUT(6, 3, RecCardRec, LibCardRec, kRecCardRecRows, 0),
    REC_LAYOUT(7, 4, RecHoliday, LibHoliday, kRecHolidayRows, 0),
    REC_LAYOUT(12, 8, RecNotice, LibNotice, kRecNoticeRows, 0),
};

// Gives null for a kind without a layout, 8 for example. Callers must test for that or, like
// QueryRecordSet, limit the kind first.
const RecLayout* recLayoutOf(int sdkKind)
{
    for (const RecLayout& l : kRecLayouts)
        if (l.sdkKind == sdkKind) return &l;
    return nullptr;
}

// For the remove and clear controls, which need the library's kind number but no converted record;
// 0 when the kind has no layout.
int recLibKind(int sdkKind)
{
    const RecLayout* l = recLayoutOf(sdkKind);
    return l != nullptr ? l->libKind : 0;
}

void recPut32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// `room` must be at least 1, or room - 1 would wrap round. The source needs no terminator, as
// strnlen stops at its field size: 32 characters without one into a 32-byte field give 31
// characters and a zero. Bytes after the terminator keep what they held.
void recText(char* to, std::size_t room, const char* from, std::size_t fromSize)
{
    std::size_t n = strnlen(from, fromSize);
    if (n >= room) n = room - 1;
    std::memcpy(to, from, n);
    to[n] = 0;
}

// A cleared library record of the layout: its dwSize, the sizes of its time
// blocks and of its fingerprint block set.
std::vector<uint8_t> recLibRecord(const RecLayout& l)
{
    std::vector<uint8_t> lib(l.libSize, 0);
    recPut32(lib.data(), l.libSize);
    // Each time block carries its own dwSize, which recTrans skips and never writes, so it has to
    // be set here.
    for (std::size_t i = 0; i < l.rowCount; ++i)
        if (l.rows[i].kind == RecKind::Time) recPut32(&lib[l.rows[i].libOffset], 32);
    if (l.libPacketOffset != 0) recPut32(&lib[l.libPacketOffset], sizeof(tagAV_FingerPrintBlock));
    return lib;
}

// Between a full-size SDK record and a library record of the layout.
void recTrans(const RecLayout& l, uint8_t* sdk, uint8_t* lib, bool toLibrary)
{
    // The rows alone decide what moves; bytes that no row names stay as they were in the receiving
    // record. Both buffers must have the full sizes of the layout, as nothing is checked against
    // dwSize here.
    for (std::size_t i = 0; i < l.rowCount; ++i) {
        const RecRow& r = l.rows[i];
        uint8_t* s = sdk + r.sdkOffset;
        uint8_t* b = lib + r.libOffset;
        switch (r.kind) {
        case RecKind::Raw:
            if (toLibrary) std::memcpy(b, s, r.sdkSize);
            else std::memcpy(s, b, r.sdkSize);
            break;
        case RecKind::Time:
            // Skips the block's dwSize: 4 + 24 = 28 bytes are used, and the last 4 of the 32 keep
            // the zeros of the cleared record.
            if (toLibrary) std::memcpy(b + 4, s, 24);
            else std::memcpy(s, b + 4, 24);
            break;
        case RecKind::Text:
            if (toLibrary) recText(reinterpret_cast<char*>(b), r.libSize, reinterpret_cast<const char*>(s), r.sdkSize);
            else recText(reinterpret_cast<char*>(s), r.sdkSize, reinterpret_cast<const char*>(b), r.libSize);
            break;
        case RecKind::RawText:
            if (toLibrary) std::memcpy(b, s, r.libSize);
            else recText(reinterpret_cast<char*>(s), r.sdkSize, reinterpret_cast<const char*>(b), r.libSize);
            break;
        case RecKind::Flag:
            // Becomes exactly 0 or 1 in both directions; a flag byte of 2, for example, reaches
            // the library as 1.
            if (toLibrary) {
                recPut32(b, *s != 0 ? 1u : 0u);
            } else {
                // Read as a whole 32-bit value before the test, so that a value such as 256, whose
                // low byte is zero, still counts as true.
                int32_t v;
                std::memcpy(&v, b, 4);
                *s = v != 0 ? 1 : 0;
            }
            break;
        }
    }
}

// The caller's record of a kind into a cleared full-size one (and back).
void recCopy(int sdkKind, const void* from, void* to)
{
    // Picks the overload by the record's type, since the pointers come in untyped. The destination
    // must have its dwSize set beforehand; a kind not listed copies nothing. These are the kinds
    // of kRecLayouts, so a layout added there needs a case here too.
    switch (sdkKind) {
    case 4:
        CReqIntelliOperateList::InterfaceParamConvert(static_cast<const RecCard*>(from), static_cast<RecCard*>(to));
        break;
    case 5:
        CReqIntelliOperateList::InterfaceParamConvert(static_cast<const RecPwd*>(from), static_cast<RecPwd*>(to));
        break;
    case 6:
        CReqIntelliOperateList::InterfaceParamConvert(static_cast<const RecCardRec*>(from), static_cast<RecCardRec*>(to));
        break;
    case 7:
        CReqIntelliOperateList::InterfaceParamConvert(static_cast<const RecHoliday*>(from), static_cast<RecHoliday*>(to));
        break;
    case 12:
        CReqIntelliOperateList::InterfaceParamConvert(static_cast<const RecNotice*>(from), static_cast<RecNotice*>(to));
        break;
    default: break;
    }
}

// Null when there is no memory, so callers test the result instead of catching an exception.
// dwSize is set here because the record is next the destination of recCopy. `presetPacket` also
// sets the size of the fingerprint packet inside a card; the other kinds have none.
std::unique_ptr<uint8_t[]> recFullRecord(const RecLayout& l, bool presetPacket)
{
    std::unique_ptr<uint8_t[]> full(new (std::nothrow) uint8_t[l.sdkSize]);
    if (full == nullptr) return nullptr;
    std::memset(full.get(), 0, l.sdkSize);
    recPut32(full.get(), l.sdkSize);
    if (presetPacket && l.sdkKind == 4)
        recPut32(full.get() + offsetof(RecCard, stuFingerprint), sizeof(tagNET_ACCESSCTLCARD_FINGERPRINT_PACKET));
    return full;
}

// The library's input block for a state query: 4 + 4 + 8 = 16 bytes with 64-bit pointers, the size
// GetRecord writes into dwSize.
struct AVInState {
    uint32_t dwSize;
    int32_t emType;
    const void* pParam;
};
// The matching output block: 4 + 4 + 8 + 4 + 4 = 24 bytes. `reserved` keeps pBuf at offset 8.
struct AVOutState {
    uint32_t dwSize;
    uint32_t reserved;
    void* pBuf;
    int32_t nBufLen;
    int32_t nRetLen;
};

// Null reads as size 0, so one test for 0 refuses both a missing structure and one whose dwSize
// was not filled in. Reading by memcpy asks no alignment of the caller's pointer.
uint32_t recSize(const void* p)
{
    uint32_t size = 0;
    if (p != nullptr) std::memcpy(&size, p, 4);
    return size;
}

// One record control with `set` as its parameter; true when the library
// answered with bit 0 set.
bool sendRecordSet(FnRecControlCall fn, LLONG handle, tagAV_IN_ControlDevice& in, tagAV_OUT_ControlDevice& out,
                   tagAV_RecordSetParam& set, int waitTime)
{
    // `set` is a local of the calling method, so the pointer to it is put in only for the call and
    // taken out again; `in` never keeps it past its life.
    in.pParam = &set;
    const bool ok = (fn(recHandle(handle), &in, &out, waitTime) & 1) != 0;
    in.pParam = nullptr;
    return ok;
}

// The caller's record-set parameter through its versioned copy.
tagNET_CTRL_RECORDSET_PARAM fullRecordSetParam(const tagNET_CTRL_RECORDSET_PARAM* param)
{
    // Zeroed first, so members that a shorter caller structure lacks read as 0 or null, and the
    // tests on pBuf can rely on that.
    tagNET_CTRL_RECORDSET_PARAM p{};
    p.dwSize = sizeof p;
    CReqIntelliOperateList::InterfaceParamConvert(param, &p);
    return p;
}

}  // namespace

// Entry point of the record controls. It checks the library slot once for all of them; the methods
// it calls fetch the slot again without a test, so they must be reached only after this check.
int CAVNetSDKMgr::RecordControl(LLONG handle, int type, int libType, void* param, int waitTime)
{
    auto fn = m_api.As<FnRecControlCall>(AVSlot::ControlDevice);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    if (param == nullptr || recSize(param) == 0) return Fail(NET_ILLEGAL_PARAM);
    tagAV_IN_ControlDevice in{sizeof(tagAV_IN_ControlDevice), libType, nullptr};
    // make_unique clears the structure, so out.nRecNo is 0 until the library fills it.
    auto out = std::make_unique<tagAV_OUT_ControlDevice>();
    out->dwSize = sizeof *out;
    // These two need no converted record, so they branch off before the copies for insert and
    // update are made. They also use the caller's waitTime, where insert and update always wait
    // 3000.
    if (type == NET_CTRL_RECORDSET_REMOVE || type == NET_CTRL_RECORDSET_CLEAR) {
        auto* p = static_cast<tagNET_CTRL_RECORDSET_PARAM*>(param);
        return type == NET_CTRL_RECORDSET_REMOVE ? RecordSetRemove(handle, in, *out, p, waitTime)
                                                 : RecordSetClear(handle, in, *out, p, waitTime);
    }
    if (GetDeviceInfo(handle) == nullptr) return Fail(NET_INVALID_HANDLE);
    // The caller's structure through its versioned copy into a full one, and
    // back after an insert (with the new record's number).
    if (type == NET_CTRL_RECORDSET_INSERT || type == NET_CTRL_RECORDSET_INSERTEX) {
        // The two inner structures carry sizes of their own, and all three must be set before the
        // conversion.
        tagNET_CTRL_RECORDSET_INSERT_PARAM ins{};
        ins.dwSize = sizeof ins;
        ins.stuInsertInput.dwSize = sizeof ins.stuInsertInput;
        ins.stuInsertResult.dwSize = sizeof ins.stuInsertResult;
        auto* caller = static_cast<tagNET_CTRL_RECORDSET_INSERT_PARAM*>(param);
        CReqRcordUpdaterInsert::InterfaceParamConvert(caller, &ins);
        // On failure the last error is already set and the caller's structure is left untouched.
        if (InsertRecord(handle, in, *out, ins, 3000) == 0) return 0;
        CReqRcordUpdaterInsert::InterfaceParamConvert(&ins, caller);
        return 1;
    }
    // Each type that is not a remove, clear or insert ends here and is treated as an update.
    tagNET_CTRL_RECORDSET_PARAM upd = fullRecordSetParam(static_cast<const tagNET_CTRL_RECORDSET_PARAM*>(param));
    return UpdateRecord(handle, in, *out, upd, 3000);
}

// Shared by insert and update: the caller's record goes into a full-size SDK record (recCopy),
// from there into the library's layout (recTrans), and is sent with the library's kind and size.
// Both buffers are locals, so the library can use them only during the call.
int CAVNetSDKMgr::SendRecord(LLONG handle, tagAV_IN_ControlDevice& in, tagAV_OUT_ControlDevice& out, int kind,
                             const void* record, int waitTime)
{
    const RecLayout* layout = recLayoutOf(kind);
    // Kinds without a library layout are not carried.
    if (layout == nullptr) return Fail(NET_NOT_SUPPORTED);
    if (record == nullptr || recSize(record) == 0) return Fail(NET_ILLEGAL_PARAM);
    std::unique_ptr<uint8_t[]> full = recFullRecord(*layout, true);
    std::vector<uint8_t> lib;
    // The vector reports lack of memory by throwing, recFullRecord by null; both end as
    // NET_SYSTEM_ERROR and no exception leaves this method.
    try {
        lib = recLibRecord(*layout);
    } catch (const std::bad_alloc&) {
        return Fail(NET_SYSTEM_ERROR);
    }
    if (full == nullptr) return Fail(NET_SYSTEM_ERROR);
    recCopy(kind, record, full.get());
    recTrans(*layout, full.get(), lib.data(), true);
    tagAV_RecordSetParam set{sizeof(tagAV_RecordSetParam), layout->libKind, lib.data(),
                             static_cast<int32_t>(layout->libSize)};
    return sendRecordSet(m_api.As<FnRecControlCall>(AVSlot::ControlDevice), handle, in, out, set, waitTime)
               ? 1
               : FailFromLibrary();
}

int CAVNetSDKMgr::InsertRecord(LLONG handle, tagAV_IN_ControlDevice& in, tagAV_OUT_ControlDevice& out,
                               tagNET_CTRL_RECORDSET_INSERT_PARAM& param, int waitTime)
{
    if (GetDeviceInfo(handle) == nullptr) return Fail(NET_INVALID_HANDLE);
    if (SendRecord(handle, in, out, param.stuInsertInput.emType, param.stuInsertInput.pRecord, waitTime) == 0)
        return 0;
    // Taken only after a successful send. RecordControl then carries it back into the caller's own
    // structure.
    param.stuInsertResult.nRecNo = out.nRecNo;
    return 1;
}

int CAVNetSDKMgr::UpdateRecord(LLONG handle, tagAV_IN_ControlDevice& in, tagAV_OUT_ControlDevice& out,
                               tagNET_CTRL_RECORDSET_PARAM& param, int waitTime)
{
    if (GetDeviceInfo(handle) == nullptr) return Fail(NET_INVALID_HANDLE);
    // The record to change is named by the nRecNo inside the caller's record, which the layout
    // rows carry over; no number comes back.
    return SendRecord(handle, in, out, param.emType, param.pBuf, waitTime);
}

int CAVNetSDKMgr::RecordSetRemove(LLONG handle, tagAV_IN_ControlDevice& in, tagAV_OUT_ControlDevice& out,
                                  const tagNET_CTRL_RECORDSET_PARAM* param, int waitTime)
{
    if (param == nullptr || recSize(param) == 0) return Fail(NET_ILLEGAL_PARAM);
    const tagNET_CTRL_RECORDSET_PARAM p = fullRecordSetParam(param);
    // Only the record number, the member after dwSize, matters.
    if (p.pBuf == nullptr) return Fail(NET_ILLEGAL_PARAM);
    // The caller's buffer goes to the library directly, without recCopy or recTrans, and with a
    // length of 4.
    tagAV_RecordSetParam set{sizeof(tagAV_RecordSetParam), recLibKind(p.emType), p.pBuf, 4};
    return sendRecordSet(m_api.As<FnRecControlCall>(AVSlot::ControlDevice), handle, in, out, set, waitTime)
               ? 1
               : FailFromLibrary();
}

int CAVNetSDKMgr::RecordSetClear(LLONG handle, tagAV_IN_ControlDevice& in, tagAV_OUT_ControlDevice& out,
                                 const tagNET_CTRL_RECORDSET_PARAM* param, int waitTime)
{
    if (param == nullptr || recSize(param) == 0) return Fail(NET_ILLEGAL_PARAM);
    const tagNET_CTRL_RECORDSET_PARAM p = fullRecordSetParam(param);
    // A clear concerns the whole set, so only the kind is sent; the caller's pBuf is neither
    // needed nor looked at.
    tagAV_RecordSetParam set{sizeof(tagAV_RecordSetParam), recLibKind(p.emType), nullptr, 0};
    return sendRecordSet(m_api.As<FnRecControlCall>(AVSlot::ControlDevice), handle, in, out, set, waitTime)
               ? 1
               : FailFromLibrary();
}

// Reads one record by its number. `record` must be a full-size SDK record, as QueryRecordSet
// prepares it: it supplies the number and receives the answer. `extended` may be set only for
// cards (kind 4), because the offsets used for it are those of the card layouts.
int CAVNetSDKMgr::GetRecord(LLONG handle, int kind, void* record, bool extended, int waitTime)
{
    auto fn = m_api.As<FnRecQueryCall>(AVSlot::QueryState);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    const RecLayout* layout = recLayoutOf(kind);
    // Announcements (12) have a layout for the record controls but are refused here.
    if (layout == nullptr || kind == 12) return Fail(NET_ILLEGAL_PARAM);
    std::vector<uint8_t> lib = recLibRecord(*layout);
    auto* sdk = static_cast<uint8_t*>(record);
    // The number is the member right after dwSize, at offset 4, in the SDK records and the
    // library's alike, so one copy serves every kind.
    std::memcpy(&lib[4], sdk + 4, 4);  // the record number asked for
    // The extended question also sends the card's flag and bytes 8 to 19 of its extension. The
    // rows do not cover those bytes, so the answer leaves them in the SDK record as the caller
    // gave them.
    if (extended) {
        recPut32(&lib[offsetof(LibCard, bExtraFlag)], sdk[offsetof(RecCard, bExtraFlag)] != 0 ? 1u : 0u);
        std::memcpy(&lib[offsetof(LibCard, byExtension) + 8], sdk + offsetof(RecCard, byExtension) + 8, 8);
        std::memcpy(&lib[offsetof(LibCard, byExtension) + 16], sdk + offsetof(RecCard, byExtension) + 16, 4);
    }
    // `set` is passed as the output buffer, not as the input parameter: it points at `lib`, which
    // holds the question before the call and the answer after it.
    tagAV_RecordSetParam set{sizeof(tagAV_RecordSetParam), layout->libKind, lib.data(), extended ? 8 : 0};
    AVInState in{16, extended ? 33 : 24, nullptr};
    AVOutState out{24, 0, &set, 24, 0};
    // Any non-zero answer is a success here, while the record controls test bit 0 only. On failure
    // the SDK record stays unchanged.
    if (fn(recHandle(handle), &in, &out, waitTime) == 0) return FailFromLibrary();
    recTrans(*layout, sdk, lib.data(), false);
    return 1;
}

int CAVNetSDKMgr::QueryRecordSet(LLONG handle, int type, char* buf, int bufLen, int* retLen, int waitTime)
{
    using Param = tagNET_CTRL_RECORDSET_PARAM;
    // Any buffer that holds the caller's dwSize serves (an older, shorter
    // record too); a record beyond its buffer is refused, or its copy would
    // read and write past the buffer.
    if (bufLen < 4 || recSize(buf) == 0 || recSize(buf) > static_cast<uint32_t>(bufLen)) return Fail(NET_ILLEGAL_PARAM);
    // The size is set before the conversion into the copy; from here on the kind and the record
    // pointer are read from `p`, not from the caller's buffer.
    Param p{};
    p.dwSize = sizeof p;
    CReqIntelliOperateList::InterfaceParamConvert(reinterpret_cast<const Param*>(buf), &p);
    *retLen = sizeof(Param);
    // The extended query takes cards only, the plain one kinds 4 to 7. Each of these has a layout,
    // which is why the result of recLayoutOf below is used without a null test.
    const bool extended = type == 5490;
    if (extended ? p.emType != 4 : (p.emType < 4 || p.emType > 7)) return 0;
    if (p.pBuf == nullptr) return Fail(NET_ILLEGAL_PARAM);
    const RecLayout* layout = recLayoutOf(p.emType);
    // For the extended query the fingerprint packet's size is not preset, because it depends on
    // bExtraFlag, known only once the caller's record has been copied in.
    std::unique_ptr<uint8_t[]> full = recFullRecord(*layout, !extended);
    if (full == nullptr) return Fail(NET_SYSTEM_ERROR);
    recCopy(p.emType, p.pBuf, full.get());
    // Must come after recCopy, which brings in the flag. With the flag at 0 the packet gets its
    // full size; otherwise its size stays as the copy left it.
    if (extended && full[offsetof(RecCard, bExtraFlag)] == 0)
        recPut32(full.get() + offsetof(RecCard, stuFingerprint), sizeof(tagNET_ACCESSCTLCARD_FINGERPRINT_PACKET));
    int ok = GetRecord(handle, p.emType, full.get(), extended, waitTime);
    // Copied back only on success, so a failed query leaves the caller's record as it was. The
    // parameter structure is converted back in either case.
    if (ok != 0) recCopy(p.emType, full.get(), p.pBuf);
    CReqIntelliOperateList::InterfaceParamConvert(&p, reinterpret_cast<Param*>(buf));
    return ok;
}
