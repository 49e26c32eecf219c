// The bridge's device-state queries: each SDK state type becomes one state
// query of the library with an answer buffer in the library's layout, read
// back into the caller's structure. Counts and lengths from the library are
// capped at the caller's capacities; texts are cut and terminated.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/Manager.h"
#include "netsdk/include/qxnetsdk_alarmhost.h"
#include "netsdk/include/qxnetsdk_matrix.h"
#include "netsdk/include/qxnetsdk_recordset.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/include/qxnetsdk_state_ext.h"
#include "netsdk/requests/ReqNetApp.h"
#include "netsdk/requests/ParamConvert.h"

using namespace AV_NETSDK;

namespace {

namespace pc = ParamConvert;

using FnQueryStateCall = int (*)(void*, const void*, void*, int);
using FnMatrixStatusCall = int (*)(void*, const int32_t*, void*);

// The handle goes to the library as a pointer-sized value; nothing on the bridge's side
// dereferences it.
void* stateHandle(LLONG h) { return reinterpret_cast<void*>(static_cast<intptr_t>(h)); }

// Reads through memcpy because the answer buffers are plain bytes: a cast pointer would break the
// aliasing rules, and an offset need not be aligned. The value is taken in the host's byte order.
int32_t stI32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
// The eight-byte counterpart of stI32, used for the disk volumes. The caller must know that eight
// bytes lie at p.
int64_t stI64(const uint8_t* p)
{
    int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
void stPut32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Brings a count reported by the library or given by a caller into 0..most, so that it can bound a
// loop or a memcpy. With most at 128, a count of -1 becomes 0 and 200 becomes 128.
int stCap(int32_t n, int most) { return n < 0 ? 0 : (n > most ? most : n); }

// A text of the library's answer into a caller's field: at most `most`
// characters, terminated.
void stText(char* to, std::size_t room, const uint8_t* from, std::size_t fromSize, std::size_t most)
{
    // The length search stops at fromSize, so a field that fills its whole width without a
    // terminator isn't read past its end.
    std::size_t n = strnlen(reinterpret_cast<const char*>(from), fromSize);
    if (n > most) n = most;
    // The last byte of the target is kept for the terminator, which needs a room of at least 1. A
    // 64-character source with most at 47 and enough room ends up as 47 characters and a zero.
    if (n >= room) n = room - 1;
    std::memcpy(to, from, n);
    to[n] = 0;
}

// An answer buffer of the bridge's own: cleared, its dwSize its length.
std::vector<uint8_t> stAnswer(std::size_t size, bool sized = true)
{
    // The zero fill matters beyond tidiness: members that the library leaves alone read back as 0,
    // so an untouched count means no entries. The size is written into the first four bytes, where
    // the structures keep dwSize.
    std::vector<uint8_t> b(size, 0);
    if (sized && size >= 4) stPut32(b.data(), static_cast<uint32_t>(size));
    return b;
}

// Reads dwSize as the first four bytes of the caller's record. The buffer must hold those four
// bytes, so length checks belong before this call.
uint32_t stCallerSize(const void* p)
{
    uint32_t size = 0;
    std::memcpy(&size, p, 4);
    return size;
}

// Member tables of the versioned copies the state queries use.
#define ST_BLOCK(T, m) pc::block(static_cast<uint32_t>(offsetof(T, m)), sizeof(T::m))
// Offset and width both come from the bridge's own declaration of T, so a row follows its member
// when the structure changes. Text rows are kept apart from block rows so that the converter knows
// which members are strings.
#define ST_TEXT(T, m) pc::text(static_cast<uint32_t>(offsetof(T, m)), sizeof(T::m))

// The two parts are copied as whole blocks here, unlike those of the fault and defence records,
// which are converted member by member through nested tables.
const pc::Member kStLockVerRows[] = {
    ST_BLOCK(tagNET_ACCESS_LOCK_VER, stuIn),
    ST_BLOCK(tagNET_ACCESS_LOCK_VER, stuOut),
};

}  // namespace

// ---------------------------------------------------------------------------
// Versioned copies of the state structures

void CAVNetSDKMgr::ConvertParam(const tagNET_ALARM_SUBSYSTEM_STATE* src, tagNET_ALARM_SUBSYSTEM_STATE* dst)
{
    // The table leaves dwSize out. Callers in this code set dwSize of their local full-size copy
    // before converting into it or out of it, and a new caller must do the same.
    static const pc::Member rows[] = {ST_BLOCK(tagNET_ALARM_SUBSYSTEM_STATE, nStateCount),
                                      ST_BLOCK(tagNET_ALARM_SUBSYSTEM_STATE, emState)};
    if (src != nullptr && dst != nullptr) pc::Convert(src, dst, rows);
}

// Each list is preceded by its count in the table, and both must be listed: a count without its
// values would describe entries that never reached the target. The fault record's nested row for
// stuOut also runs through this overload.
void CAVNetSDKMgr::ConvertParam(const tagNET_OUT_ALARM_FAULT_STATE* src, tagNET_OUT_ALARM_FAULT_STATE* dst)
{
    using T = tagNET_OUT_ALARM_FAULT_STATE;
    static const pc::Member rows[] = {ST_BLOCK(T, nValue),      ST_BLOCK(T, nList1Count), ST_BLOCK(T, nList1),
                                      ST_BLOCK(T, nList2Count), ST_BLOCK(T, nList2),      ST_BLOCK(T, nList3Count),
                                      ST_BLOCK(T, nList3),      ST_BLOCK(T, nList4Count), ST_BLOCK(T, nList4),
                                      ST_BLOCK(T, nList5Count), ST_BLOCK(T, nList5)};
    if (src != nullptr && dst != nullptr) pc::Convert(src, dst, rows);
}

void CAVNetSDKMgr::ConvertParam(const tagNET_ALARM_FAULT_STATE_INFO* src, tagNET_ALARM_FAULT_STATE_INFO* dst)
{
    using T = tagNET_ALARM_FAULT_STATE_INFO;
    // Each part is a versioned record of its own, so it gets a nested row with its own conversion
    // and its full size, and not a block copy. The lambdas capture nothing; the second one hands
    // the output part to the overload above.
    static const pc::Member rows[] = {
        pc::nested(offsetof(T, stuIn),
                   [](const void* f, void* t) {
                       static const pc::Member in[] = {ST_BLOCK(tagNET_IN_ALARM_FAULT_STATE, nValue)};
                       pc::Convert(f, t, in);
                   },
                   sizeof(tagNET_IN_ALARM_FAULT_STATE)),
        pc::nested(offsetof(T, stuOut),
                   [](const void* f, void* t) {
                       ConvertParam(static_cast<const tagNET_OUT_ALARM_FAULT_STATE*>(f),
                                    static_cast<tagNET_OUT_ALARM_FAULT_STATE*>(t));
                   },
                   sizeof(tagNET_OUT_ALARM_FAULT_STATE)),
    };
    if (src != nullptr && dst != nullptr) pc::Convert(src, dst, rows);
}

void CAVNetSDKMgr::ConvertParam(const tagNET_DEFENCE_STATE_INFO* src, tagNET_DEFENCE_STATE_INFO* dst)
{
    using T = tagNET_DEFENCE_STATE_INFO;
    // The input and output parts share one layout: a count and 128 values.
    auto part = [](const void* f, void* t) {
        // The rows use the offsets of the input type but are applied to the output part too. A
        // change to the layout of either type therefore has to be made in both, or the output part
        // needs a table of its own.
        static const pc::Member rows[] = {ST_BLOCK(tagNET_IN_DEFENCE_STATE_INFO, nDefenceCount),
                                          ST_BLOCK(tagNET_IN_DEFENCE_STATE_INFO, nDefence)};
        pc::Convert(f, t, rows);
    };
    static const pc::Member rows[] = {pc::nested(offsetof(T, stuIn), part, sizeof(tagNET_IN_DEFENCE_STATE_INFO)),
                                      pc::nested(offsetof(T, stuOut), part, sizeof(tagNET_OUT_DEFENCE_STATE_INFO))};
    if (src != nullptr && dst != nullptr) pc::Convert(src, dst, rows);
}

void CAVNetSDKMgr::ConvertParam(const tagNET_GET_CODEID_LIST* src, tagNET_GET_CODEID_LIST* dst)
{
    // pList is copied as a pointer, so after a conversion both records refer to the same caller
    // array. The entries themselves are converted one at a time in QueryCodeIDList.
    static const pc::Member rows[] = {ST_BLOCK(tagNET_GET_CODEID_LIST, nStart), ST_BLOCK(tagNET_GET_CODEID_LIST, nQueryCount),
                                      ST_BLOCK(tagNET_GET_CODEID_LIST, nRetCount), ST_BLOCK(tagNET_GET_CODEID_LIST, pList)};
    if (src != nullptr && dst != nullptr) pc::Convert(src, dst, rows);
}

void CAVNetSDKMgr::ConvertParam(const tagNET_TALK_TRANSFER_PARAM* src, tagNET_TALK_TRANSFER_PARAM* dst)
{
    static const pc::Member rows[] = {ST_BLOCK(tagNET_TALK_TRANSFER_PARAM, bTransfer)};
    if (src != nullptr && dst != nullptr) pc::Convert(src, dst, rows);
}

void CAVNetSDKMgr::ConvertParam(const tagNET_ACCESS_LOCK_VER* src, tagNET_ACCESS_LOCK_VER* dst)
{
    if (src != nullptr && dst != nullptr) pc::Convert(src, dst, kStLockVerRows);
}

void CAVNetSDKMgr::ConvertParam(const tagNET_CODEID_INFO* src, tagNET_CODEID_INFO* dst)
{
    // szCode is a text row while the values beside it are blocks. QueryCodeIDList runs this
    // conversion once for each entry it hands back.
    static const pc::Member rows[] = {ST_BLOCK(tagNET_CODEID_INFO, nValueA), ST_BLOCK(tagNET_CODEID_INFO, nValueB),
                                      ST_TEXT(tagNET_CODEID_INFO, szCode), ST_BLOCK(tagNET_CODEID_INFO, bCodeFlag)};
    if (src != nullptr && dst != nullptr) pc::Convert(src, dst, rows);
}

// ---------------------------------------------------------------------------
// The library call

int CAVNetSDKMgr::CallQueryState(LLONG handle, int libType, const void* param, void* buf, int bufLen, int* retLen,
                                 int waitTime)
{
    // The single route from the state queries to the library's QueryState function. The parameters
    // are wrapped in an input and an output record that each start with their own size, and the
    // library's answer lands directly in buf.
    auto fn = m_api.As<FnQueryStateCall>(AVSlot::QueryState);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    tagAV_IN_QueryState in{sizeof(tagAV_IN_QueryState), libType, param};
    tagAV_OUT_QueryState out{sizeof(tagAV_OUT_QueryState), 0, buf, bufLen, 0};
    // The library signals failure with 0. In that case retLen is not written, so a caller that
    // needs a defined length must set it beforehand, as QueryState does.
    if (fn(stateHandle(handle), &in, &out, waitTime) == 0) return FailFromLibrary();
    // The library's returned length, never more than the buffer it was given.
    if (retLen != nullptr) *retLen = out.nRetLen < 0 ? 0 : (out.nRetLen > bufLen ? bufLen : out.nRetLen);
    return 1;
}

// ---------------------------------------------------------------------------
// The state types

int CAVNetSDKMgr::QueryState(LLONG handle, int type, char* buf, int bufLen, int* retLen, int waitTime)
{
    // Maps the caller's state type to a library query type and translates the answer. The length
    // is reset at once so that a failure further down doesn't leave an old value in it.
    if (buf == nullptr || retLen == nullptr) return Fail(NET_ILLEGAL_PARAM);
    *retLen = 0;
    auto* out = reinterpret_cast<uint8_t*>(buf);
    // The sign is tested before the cast, because a negative bufLen turned into size_t would
    // become a huge number and pass the comparison.
    auto fits = [&](std::size_t size) { return bufLen >= 0 && static_cast<std::size_t>(bufLen) >= size; };
    // The order of the two tests counts: the first four bytes may be read only once the buffer is
    // known to be long enough.
    auto needSized = [&](std::size_t size) { return fits(size) && stCallerSize(buf) != 0; };
    // Tested before a case clears the caller's buffer, so that a library without this function
    // leaves the caller's data as it was. CallQueryState would find the gap too, but only after
    // the clearing.
    auto slot = [&] { return m_api.Slot(AVSlot::QueryState) != nullptr; };

    switch (type) {
    // No translation takes place: the library writes straight into the caller's buffer, and the
    // length reported is the library's, capped at bufLen.
    case 3: {  // the caller's buffer as the library fills it
        if (bufLen <= 0) return Fail(NET_ILLEGAL_PARAM);
        int got = 0;
        if (CallQueryState(handle, 4, nullptr, buf, bufLen, &got, waitTime) == 0) return 0;
        *retLen = got;
        return 1;
    }
    case 4:
    case 10: {
        if (!fits(sizeof(QX_HARDDISK_STATE))) return Fail(NET_ILLEGAL_PARAM);
        if (!slot()) return Fail(NET_NOT_SUPPORTED);
        // The answer is an 8-byte head with size and count, followed by 32 groups: 8 + 32 * 8056 =
        // 257800. The three constants must be changed together.
        constexpr std::size_t kAnswer = 257800, kGroup = 8056, kGroups = 32;
        std::vector<uint8_t> answer;
        // The answer takes about a quarter of a megabyte, so a failed allocation is turned into an
        // error code and does not leave the method as an exception.
        try {
            answer = stAnswer(kAnswer);
        } catch (const std::bad_alloc&) {
            return Fail(NET_SYSTEM_ERROR);
        }
        // Besides the outer size, each group and each of its 32 inner records of 176 bytes, which
        // begin 360 bytes into the group, carries its own size. All are filled in before the call.
        for (std::size_t g = 0; g < kGroups; ++g) {
            uint8_t* group = &answer[8 + kGroup * g];
            stPut32(group, kGroup);
            for (std::size_t s = 0; s < 32; ++s) stPut32(group + 360 + 176 * s, 176);
        }
        auto* state = reinterpret_cast<QX_HARDDISK_STATE*>(buf);
        // Cleared before the query, so after a failed call the caller finds a record of zeros and
        // not its former content.
        std::memset(state, 0, sizeof *state);
        int ok = CallQueryState(handle, 5, nullptr, answer.data(), static_cast<int>(kAnswer), nullptr, waitTime);
        // Must run before the early return, since a failure also changes the cache: the stored
        // answer keeps its bytes but loses its count.
        KeepStateCache(handle, ok != 0 ? &answer : nullptr);
        if (ok == 0) return 0;
        int n = stCap(stI32(&answer[4]), static_cast<int>(kGroups));
        state->dwDiskNum = static_cast<uint32_t>(n);
        for (int i = 0; i < n; ++i) {
            const uint8_t* group = &answer[8 + kGroup * static_cast<std::size_t>(i)];
            // Shifting by 20 divides by 1048576, so 1073741824 becomes 1024. The cast to unsigned
            // comes first so that the shift brings in zeros, and the result is cut to 32 bits.
            state->stDisks[i].dwVolume = static_cast<uint32_t>(static_cast<uint64_t>(stI64(group + 72)) >> 20);
            state->stDisks[i].dwFreeSpace = static_cast<uint32_t>(static_cast<uint64_t>(stI64(group + 80)) >> 20);
            // The number is the position in the library's list, not a value read from the group,
            // and the byte is wide enough because the count is at most 32.
            state->stDisks[i].bDiskNum = static_cast<uint8_t>(i);
        }
        *retLen = sizeof *state;
        return 1;
    }
    case 8: {  // a 32-bit value in the caller's buffer
        if (!fits(4)) return Fail(NET_ILLEGAL_PARAM);
        int got = 0;
        if (CallQueryState(handle, 3, nullptr, buf, bufLen, &got, waitTime) == 0) return 0;
        int32_t v = stI32(out);
        // The library's number is moved up by 100, so 5 is reported as 105; dwProtocolVersion in
        // case 15 gets the same offset. Adding as unsigned avoids signed overflow for values close
        // to the maximum.
        v = static_cast<int32_t>(static_cast<uint32_t>(v) + 100u);
        std::memcpy(out, &v, 4);
        *retLen = got;
        return 1;
    }
    case 9: {
        if (!fits(sizeof(QXDEV_TALKFORMAT_LIST))) return Fail(NET_ILLEGAL_PARAM);
        if (!slot()) return Fail(NET_NOT_SUPPORTED);
        // Head and entries add up to 8 + 64 * 28 = 1800 bytes. The loop below gives each 28-byte
        // entry its own size as well.
        std::vector<uint8_t> answer = stAnswer(1800);
        for (std::size_t i = 0; i < 64; ++i) stPut32(&answer[8 + 28 * i], 28);
        auto* list = reinterpret_cast<QXDEV_TALKFORMAT_LIST*>(buf);
        std::memset(list, 0, sizeof *list);
        if (CallQueryState(handle, 2, nullptr, answer.data(), 1800, nullptr, waitTime) == 0) return 0;
        // Indexed by the library's format number, yielding the caller's: 0 becomes 1, 1 becomes 0,
        // 7 becomes 3, and 2 and 8 stay as they are. The table is no plain shift, so a new format
        // needs an entry and a wider range check below.
        static constexpr int32_t kKinds[9] = {1, 0, 2, 4, 5, 6, 7, 3, 8};
        int n = stCap(stI32(&answer[4]), 64);
        list->nFormatNum = n;
        for (int i = 0; i < n; ++i) {
            const uint8_t* e = &answer[8 + 28 * static_cast<std::size_t>(i)];
            int32_t kind = stI32(e + 4);
            // The words at 8 and 12 change places between the two layouts, hence the order 12, 8,
            // 16. A format outside 0..8 is reported as 0, which is also what the library's 1 turns
            // into. The rest of the entry keeps the zeros from the memset.
            int32_t words[4] = {kind >= 0 && kind <= 8 ? kKinds[kind] : 0, stI32(e + 12), stI32(e + 8), stI32(e + 16)};
            std::memcpy(&list->type[i], words, sizeof words);
        }
        *retLen = sizeof *list;
        return 1;
    }
    case 15: {
        if (!fits(sizeof(QXDEV_SOFTWARE_VERSION))) return Fail(NET_ILLEGAL_PARAM);
        if (!slot()) return Fail(NET_NOT_SUPPORTED);
        std::vector<uint8_t> answer = stAnswer(420);
        // The answer ends in an inner record of 32 bytes at offset 388, which needs its own size.
        // Before it lie six text fields of 64 bytes each, starting at 4: 4 + 6 * 64 = 388.
        stPut32(&answer[388], 32);
        auto* v = reinterpret_cast<QXDEV_SOFTWARE_VERSION*>(buf);
        std::memset(v, 0, sizeof *v);
        if (CallQueryState(handle, 1, nullptr, answer.data(), 420, nullptr, waitTime) == 0) return 0;
        // The last argument limits the characters taken and is tighter here than the 64-byte
        // source: at most 47 for the serial number and 31 for the device type. The limits of 127
        // below never take effect, as their sources hold 64 bytes.
        stText(v->szSerialNo, sizeof v->szSerialNo, &answer[4], 64, 47);
        stText(v->szDeviceType, sizeof v->szDeviceType, &answer[68], 64, 31);
        // One byte longer than the field, so strtol finds a terminator even when all 64 bytes are
        // used. A text of 12 gives 112, and one without leading digits gives 100.
        char number[65] = {};
        std::memcpy(number, &answer[132], 64);
        v->dwProtocolVersion = static_cast<uint32_t>(std::strtol(number, nullptr, 10)) + 100u;
        stText(v->szSoftwareVersion, sizeof v->szSoftwareVersion, &answer[196], 64, 127);
        // Three words of the inner record are packed into one number, the first from bit 16 up,
        // the second from bit 8, the third at the bottom. The words 2024, 5 and 17 give
        // 0x07E80511.
        v->dwBuildDate = (static_cast<uint32_t>(stI32(&answer[392])) << 16) |
                         (static_cast<uint32_t>(stI32(&answer[396])) << 8) | static_cast<uint32_t>(stI32(&answer[400]));
        stText(v->szVersion101, sizeof v->szVersion101, &answer[260], 64, 127);
        stText(v->szVersion102, sizeof v->szVersion102, &answer[324], 64, 127);
        *retLen = sizeof *v;
        return 1;
    }
    case 17: {
        if (!fits(sizeof(QXDEV_DSP_ENCODE_CAPS))) return Fail(NET_ILLEGAL_PARAM);
        if (!slot()) return Fail(NET_NOT_SUPPORTED);
        auto* caps = reinterpret_cast<QXDEV_DSP_ENCODE_CAPS*>(buf);
        std::memset(caps, 0, sizeof *caps);
        // These two queries answer with a bare 32-bit value, so there is no size member to
        // prepare. Both must succeed; if one fails, the caller keeps the cleared structure.
        int32_t first = 0, second = 0;
        if (CallQueryState(handle, 10, nullptr, &first, 4, nullptr, waitTime) == 0) return 0;
        if (CallQueryState(handle, 9, nullptr, &second, 4, nullptr, waitTime) == 0) return 0;
        uint32_t mask = 1;
        // Sets the bits 0 to first: a value of 2 gives the mask 7, and 0 or a negative value
        // leaves just bit 0. The limit of 32 is needed because shifting a 32-bit number by 32 or
        // more is undefined.
        for (int bit = 1; bit <= first && bit < 32; ++bit) mask |= 1u << bit;
        caps->dwStreamCap = mask;
        caps->dwVideoStandardMask = static_cast<uint32_t>(second);
        *retLen = sizeof *caps;
        return 1;
    }
    case 20: return QueryDevType(handle, buf, bufLen, retLen);
    case 28: {
        if (!fits(sizeof(QXDEV_ATM_TYPES))) return Fail(NET_ILLEGAL_PARAM);
        if (!slot()) return Fail(NET_NOT_SUPPORTED);
        // Room for a head of 8 bytes and 128 entries of 68: 8 + 128 * 68 = 8712. The text of an
        // entry starts after its first four bytes and is cut to 63 characters, which leaves space
        // for the terminator.
        std::vector<uint8_t> answer = stAnswer(8712);
        auto* types = reinterpret_cast<QXDEV_ATM_TYPES*>(buf);
        std::memset(types, 0, sizeof *types);
        if (CallQueryState(handle, 6, nullptr, answer.data(), 8712, nullptr, waitTime) == 0) return 0;
        int n = stCap(stI32(&answer[4]), 128);
        for (int i = 0; i < n; ++i)
            stText(types->szTradeTypes[i], 64, &answer[8 + 68 * static_cast<std::size_t>(i) + 4], 64, 63);
        types->dwTradeTypes = static_cast<uint32_t>(n);
        *retLen = sizeof *types;
        return 1;
    }
    case 53: return QueryDevOnline(handle, buf, bufLen, retLen);
    case 69: {
        if (!fits(4) || stCallerSize(buf) == 0) return Fail(NET_ILLEGAL_PARAM);
        if (!slot()) return Fail(NET_NOT_SUPPORTED);
        // The caller's record is converted into a full-size copy, the physical address is added
        // there, and the copy is converted back. Working on the copy lets the code address the
        // member by name whatever size the caller's record states.
        auto full = std::make_unique<tagQXDEV_NETINTERFACE_INFO>();
        std::memset(full.get(), 0, sizeof *full);
        full->dwSize = sizeof *full;
        // Only as much of the caller's record as its buffer holds.
        uint32_t size = stCallerSize(buf);
        // Has to come before the conversion, which goes by the stated size and would otherwise be
        // let loose on bytes beyond the buffer.
        if (size > static_cast<uint32_t>(bufLen)) return Fail(NET_ILLEGAL_PARAM);
        CReqNetInterfaces::InterfaceParamConvert(reinterpret_cast<const tagQXDEV_NETINTERFACE_INFO*>(buf), full.get());
        std::vector<uint8_t> answer = stAnswer(516);
        if (CallQueryState(handle, 11, nullptr, answer.data(), 516, nullptr, waitTime) == 0) return 0;
        std::memcpy(full->szPhysicalAddress, &answer[116], 32);
        // The 32 bytes are copied as they are and may hold no terminator, so the end of the field
        // is set to zero by hand.
        full->szPhysicalAddress[sizeof full->szPhysicalAddress - 1] = 0;
        CReqNetInterfaces::InterfaceParamConvert(full.get(), reinterpret_cast<tagQXDEV_NETINTERFACE_INFO*>(buf));
        *retLen = static_cast<int>(size);
        return 1;
    }
    case 338: {
        if (!fits(sizeof(tagQX_POWER_STATUS))) return Fail(NET_ILLEGAL_PARAM);
        if (!slot()) return Fail(NET_NOT_SUPPORTED);
        std::vector<uint8_t> answer = stAnswer(524);
        // The answer holds two lists, each with its count in front: 16 entries of 12 bytes from
        // offset 8, then the second count at 200, then 16 entries of 20 bytes from 204 to 524.
        // Both kinds of entry need their size set.
        for (std::size_t i = 0; i < 16; ++i) stPut32(&answer[8 + 12 * i], 12);
        for (std::size_t i = 0; i < 16; ++i) stPut32(&answer[204 + 20 * i], 20);
        auto* power = reinterpret_cast<tagQX_POWER_STATUS*>(buf);
        std::memset(power, 0, sizeof *power);
        // The caller's own dwSize is not consulted: the buffer was checked against the full
        // structure, which is cleared and given the current size even if the query then fails.
        power->dwSize = sizeof *power;
        if (CallQueryState(handle, 14, nullptr, answer.data(), 524, nullptr, waitTime) == 0) return 0;
        // Not taken from the answer; a successful query is what sets it.
        power->bEnable = true;
        // Counts no larger than the lists they describe: a device's count
        // above 16 sent a caller that walks its count past the 16 entries.
        power->nCount = stCap(stI32(&answer[4]), QX_MAX_POWER_NUM);
        power->nBatteryNum = stCap(stI32(&answer[200]), QX_MAX_BATTERY_NUM);
        // Loops over the capped count and not the library's, so neither the answer nor the
        // caller's array is left.
        for (int i = 0; i < power->nCount; ++i) {
            const uint8_t* e = &answer[8 + 12 * static_cast<std::size_t>(i)];
            power->stuPowers[i].dwSize = sizeof(tagQX_POWER_INFO);
            power->stuPowers[i].bPowerOn = stI32(e + 4) != 0;
            power->stuPowers[i].nReserved = stI32(e + 8);
        }
        for (int i = 0; i < power->nBatteryNum; ++i) {
            const uint8_t* e = &answer[204 + 20 * static_cast<std::size_t>(i)];
            power->stuBatteries[i].dwSize = sizeof(tagQX_BATTERY_INFO);
            power->stuBatteries[i].nPercent = stI32(e + 4);
            power->stuBatteries[i].bCharging = stI32(e + 8) != 0;
            power->stuBatteries[i].nReserved[0] = stI32(e + 12);
            power->stuBatteries[i].nReserved[1] = stI32(e + 16);
        }
        *retLen = sizeof *power;
        return 1;
    }
    case 339:
    case 340:
    case 341:
    case 342: {
        // The library takes the caller's record in its own layout, array
        // pointers as they stand, and answers the returned counts.
        static constexpr std::size_t kSizes[4] = {sizeof(tagNET_CLIENT_ALARM_CHANNELS_STATE),
                                                  sizeof(tagNET_ALARMKEYBOARD_COUNT), sizeof(tagNET_EXALARMCHANNELS),
                                                  sizeof(tagNET_DEVSTATE_GET_BYPASS)};
        // Both tables are indexed by type - 339 and must stay in step: type 340 is the second
        // entry, with the keyboard count's size and library type 22. A further state type needs a
        // place in each.
        static constexpr int kLibTypes[4] = {19, 22, 20, 21};
        std::size_t full = kSizes[type - 339];
        if (!needSized(full)) return Fail(NET_ILLEGAL_PARAM);
        if (!slot()) return Fail(NET_NOT_SUPPORTED);
        uint32_t size = stCallerSize(buf);
        std::vector<uint8_t> answer = stAnswer(full);
        if (type != 340) std::memcpy(&answer[4], out + 4, (size < full ? size : full) - 4);
        // The record just copied may still hold returned counts from an earlier query. They are
        // cleared before the library sees it, so that old figures can't pass for this answer.
        if (type == 341) {
            stPut32(&answer[offsetof(tagNET_EXALARMCHANNELS, nRetExAlarmInCount)], 0);
            stPut32(&answer[offsetof(tagNET_EXALARMCHANNELS, nRetExAlarmOutCount)], 0);
        }
        if (CallQueryState(handle, kLibTypes[type - 339], nullptr, answer.data(), static_cast<int>(full), nullptr,
                           waitTime) == 0)
            return 0;
        // Writes back one 32-bit count, and only if it lies wholly inside the size the caller
        // stated. With a size of 12, a member at offset 8 is written and one at 12 is skipped.
        auto take = [&](std::size_t offset) {
            if (offset + 4 <= size) std::memcpy(out + offset, &answer[offset], 4);
        };
        switch (type) {
        case 339:
            take(offsetof(tagNET_CLIENT_ALARM_CHANNELS_STATE, nAlarmInRetCount));
            take(offsetof(tagNET_CLIENT_ALARM_CHANNELS_STATE, nAlarmOutRetCount));
            take(offsetof(tagNET_CLIENT_ALARM_CHANNELS_STATE, nAlarmBellRetCount));
            take(offsetof(tagNET_CLIENT_ALARM_CHANNELS_STATE, nExAlarmInRetCount));
            take(offsetof(tagNET_CLIENT_ALARM_CHANNELS_STATE, nExAlarmOutRetCount));
            break;
        case 340: take(offsetof(tagNET_ALARMKEYBOARD_COUNT, nAlarmKeyboardCount)); break;
        case 341:
            take(offsetof(tagNET_EXALARMCHANNELS, nRetExAlarmInCount));
            take(offsetof(tagNET_EXALARMCHANNELS, nRetExAlarmOutCount));
            break;
        default: break;
        }
        *retLen = static_cast<int>(full);
        return 1;
    }
    case 343: return QueryActivatedDefenceArea(handle, buf, bufLen, retLen, waitTime);
    case 344:
    case 5490: return QueryRecordSet(handle, type, buf, bufLen, retLen, waitTime);
    case 345: {
        // The length has to be checked here, because QueryDoorStatus receives only the record and
        // its dwSize, not bufLen.
        if (!fits(sizeof(tagNET_DOOR_STATUS_INFO))) return Fail(NET_ILLEGAL_PARAM);
        return QueryDoorStatus(handle, reinterpret_cast<tagNET_DOOR_STATUS_INFO*>(buf), retLen, waitTime);
    }
    case 768: return QueryMatrixStatus(handle, buf, bufLen, retLen);
    case 5475:
    case 5477:
    case 5478:
    case 5479: return QueryAlarmStates(handle, type, buf, bufLen, retLen, waitTime);
    case 5484: {
        auto* count = reinterpret_cast<tagNET_GET_CODEID_COUNT*>(buf);
        if (GetDeviceInfo(handle) == nullptr) return Fail(NET_INVALID_HANDLE);
        if (count->dwSize == 0) return Fail(NET_ERROR_INVALID_DWSIZE);
        if (!slot()) return Fail(NET_NOT_SUPPORTED);
        std::vector<uint8_t> answer = stAnswer(8);
        if (CallQueryState(handle, 31, nullptr, answer.data(), 8, nullptr, waitTime) == 0) return 0;
        // A caller's record too short for nCount still gets a successful return, but nothing is
        // written into it.
        if (count->dwSize >= sizeof *count) count->nCount = stI32(&answer[4]);
        *retLen = sizeof *count;
        return 1;
    }
    case 5485: return QueryCodeIDList(handle, reinterpret_cast<tagNET_GET_CODEID_LIST*>(buf), retLen, waitTime);
    case 5491: {
        if (bufLen <= 0 || !fits(4) || stCallerSize(buf) < 4) return Fail(NET_ILLEGAL_PARAM);
        // The stated size is checked against the buffer because the conversions in both directions
        // go by it.
        if (stCallerSize(buf) > static_cast<uint32_t>(bufLen)) return Fail(NET_ILLEGAL_PARAM);
        if (!slot()) return Fail(NET_NOT_SUPPORTED);
        tagNET_ACCESS_LOCK_VER full{};
        full.dwSize = sizeof full;
        ConvertParam(reinterpret_cast<const tagNET_ACCESS_LOCK_VER*>(buf), &full);
        // The query's parameter is a small record of two 32-bit words, its own size of 8 and the
        // channel from the caller's input part. It is used only during the call, so it can live on
        // the stack.
        struct {
            uint32_t dwSize;
            int32_t nChannel;
        } in{8, full.stuIn.nChannel};
        std::vector<uint8_t> answer = stAnswer(68);
        if (CallQueryState(handle, 34, &in, answer.data(), 68, nullptr, waitTime) == 0) return 0;
        // The version text occupies 32 bytes from offset 4, the values start at 40. Both go into
        // the full copy first, and the conversion after that decides what reaches the caller.
        stText(full.stuOut.szVersion, sizeof full.stuOut.szVersion, &answer[4], 32, 31);
        std::memcpy(full.stuOut.nValues, &answer[40], sizeof full.stuOut.nValues);
        ConvertParam(&full, reinterpret_cast<tagNET_ACCESS_LOCK_VER*>(buf));
        *retLen = static_cast<int>(stCallerSize(buf));
        return 1;
    }
    default: return Fail(NET_ILLEGAL_PARAM);
    }
}

// Stores the whole disk answer with the device's record, or marks the stored one as empty when
// answer is null. An unknown handle is simply ignored, as the query's own result already tells the
// caller what happened.
void CAVNetSDKMgr::KeepStateCache(LLONG handle, const std::vector<uint8_t>* answer)
{
    DevicePtr record = GetDeviceInfo(handle);
    if (record == nullptr) return;
    // The cache belongs to a record that other calls can reach, so it is changed under the table
    // lock. The lock is recursive, which lets a thread that already holds it come through here.
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    if (answer != nullptr) {
        record->stuStateCache = *answer;
    } else if (record->stuStateCache.size() >= 8) {
        // Offset 4 is the count of groups. Setting it to 0 makes a reader that goes by the count
        // find none, while the buffer keeps its size. A cache with fewer than 8 bytes has no such
        // word and is left alone.
        stPut32(&record->stuStateCache[4], 0);
    }
}

// Answers from the device facts the bridge already holds, so neither the library nor a wait time
// is involved. The facts are copied first, and the rest works on that copy.
int CAVNetSDKMgr::QueryDevType(LLONG handle, char* buf, int bufLen, int* retLen)
{
    COnlineDeviceFacts device;
    if (!CopyDeviceInfo(handle, device)) return Fail(NET_INVALID_HANDLE);
    // The comparison also refuses equality, to leave room for the terminator: a model name of 8
    // characters needs a buffer of 9 bytes. The length reported later is 8, without the
    // terminator.
    if (bufLen <= 0 || static_cast<std::size_t>(bufLen) <= device.strDeviceModel.size()) return Fail(NET_ILLEGAL_PARAM);
    // Clearing the whole buffer supplies the terminator, since the memcpy below copies just the
    // characters.
    std::memset(buf, 0, static_cast<std::size_t>(bufLen));
    std::memcpy(buf, device.strDeviceModel.data(), device.strDeviceModel.size());
    *retLen = static_cast<int>(device.strDeviceModel.size());
    return 1;
}

// Asks the library for a single 32-bit value with a wait time of 0. It is received in a local
// variable, so the caller's buffer changes only after success.
int CAVNetSDKMgr::QueryDevOnline(LLONG handle, char* buf, int bufLen, int* retLen)
{
    if (GetDeviceInfo(handle) == nullptr) return Fail(NET_INVALID_HANDLE);
    if (bufLen < 4) return Fail(NET_ILLEGAL_PARAM);
    if (m_api.Slot(AVSlot::QueryState) == nullptr) return Fail(NET_NOT_SUPPORTED);
    int32_t online = 0;
    int got = 0;
    if (CallQueryState(handle, 26, nullptr, &online, 4, &got, 0) == 0) return 0;
    std::memcpy(buf, &online, 4);
    *retLen = got;
    return 1;
}

int CAVNetSDKMgr::QueryDoorStatus(LLONG handle, tagNET_DOOR_STATUS_INFO* info, int* retLen, int waitTime)
{
    if (GetDeviceInfo(handle) == nullptr) return Fail(NET_INVALID_HANDLE);
    if (info == nullptr || info->dwSize == 0) return Fail(NET_ILLEGAL_PARAM);
    if (m_api.Slot(AVSlot::QueryState) == nullptr) return Fail(NET_NOT_SUPPORTED);
    // The answer record also carries the input: its size, the channel at offset 4 and, after the
    // call, the door state at offset 8. A caller's record too short to hold a channel leaves
    // channel 0 in the query.
    std::vector<uint8_t> answer = stAnswer(12);
    // The channel, the member after dwSize, when the caller's record holds it.
    if (info->dwSize >= 8) stPut32(&answer[4], static_cast<uint32_t>(info->nChannel));
    int got = 0;
    if (CallQueryState(handle, 25, nullptr, answer.data(), 12, &got, waitTime) == 0) return 0;
    // The state is the last thing written and needs the full record size. A shorter record gets no
    // state, although the call reports success.
    if (info->dwSize >= sizeof *info) info->emStateType = stI32(&answer[8]);
    if (retLen != nullptr) *retLen = got;
    return 1;
}

int CAVNetSDKMgr::QueryActivatedDefenceArea(LLONG handle, char* buf, int bufLen, int* retLen, int waitTime)
{
    using T = tagNET_ACTIVATEDEFENCEAREA;
    if (bufLen < static_cast<int>(sizeof(T)) || stCallerSize(buf) == 0) return Fail(NET_ILLEGAL_PARAM);
    if (m_api.Slot(AVSlot::QueryState) == nullptr) return Fail(NET_NOT_SUPPORTED);
    T caller{};
    uint32_t size = stCallerSize(buf);
    // Copies no more than the caller states and no more than the structure holds. Members beyond a
    // shorter record stay zero, so its counts and array pointers read as none.
    std::memcpy(&caller, buf, size < sizeof caller ? size : sizeof caller);
    constexpr std::size_t kEntry = 40;
    // INT32_MAX sets no real upper limit; the call only turns negative counts into 0. A count too
    // large for memory is caught as bad_alloc below.
    int localCount = stCap(caller.nAlarmInCount, INT32_MAX), extCount = stCap(caller.nExAlarmInCount, INT32_MAX);
    std::vector<uint8_t> local, ext;
    try {
        local.assign(kEntry * static_cast<std::size_t>(localCount), 0);
        ext.assign(kEntry * static_cast<std::size_t>(extCount), 0);
    } catch (const std::bad_alloc&) {
        return Fail(NET_SYSTEM_ERROR);
    }
    std::vector<uint8_t> answer = stAnswer(sizeof(T));
    T lib{};
    lib.dwSize = sizeof lib;
    lib.nAlarmInCount = localCount;
    lib.nExAlarmInCount = extCount;
    // The library is given the bridge's own arrays of 40-byte entries and not the caller's, whose
    // records may differ in size and layout. The two vectors must stay alive and must not be
    // resized until fill has read them.
    lib.pstuAlarmInDefenceAreaInfo = reinterpret_cast<tagNET_ACTIVATEDEFENCEAREA_INFO*>(local.data());
    lib.pstuExAlarmInDefenceAreaInfo = reinterpret_cast<tagNET_ACTIVATEDEFENCEAREA_INFO*>(ext.data());
    std::memcpy(answer.data(), &lib, sizeof lib);
    if (CallQueryState(handle, 23, nullptr, answer.data(), static_cast<int>(sizeof(T)), nullptr, waitTime) == 0)
        return 0;
    // The library has put its returned counts into the answer buffer, so the record is read back
    // from there before use.
    std::memcpy(&lib, answer.data(), sizeof lib);
    auto fill = [&](const std::vector<uint8_t>& entries, int capacity, int returned,
                    tagNET_ACTIVATEDEFENCEAREA_INFO* to) {
        if (to == nullptr) return;
        // The returned count is held to the number of entries allocated, which is also the number
        // of records the caller offered.
        int n = stCap(returned, capacity);
        auto* bytes = reinterpret_cast<uint8_t*>(to);
        // The caller's records at the stride of the first one's dwSize.
        uint32_t stride = stCallerSize(bytes);
        // The smallest useful record is its size plus the value at offset 4. Anything shorter is
        // left untouched, which also excludes a stride of 0, where the records would all fall on
        // one spot.
        if (stride < 8) return;
        for (int i = 0; i < n; ++i) {
            const uint8_t* e = &entries[kEntry * static_cast<std::size_t>(i)];
            // The step is the caller's record size, not sizeof, so callers built with a shorter
            // structure keep their spacing: with a stride of 8, the third record starts at byte
            // 16.
            uint8_t* r = bytes + static_cast<std::size_t>(stride) * i;
            std::memcpy(r + 4, e + 4, 4);
            // The layouts part after the first value: the entry's bytes 12 to 35 go to 8 to 31 of
            // the record, and the entry's word at 8 is passed over. Only a record of full size has
            // room for this block.
            if (stride >= sizeof(tagNET_ACTIVATEDEFENCEAREA_INFO)) std::memcpy(r + 8, e + 12, 24);
        }
    };
    fill(local, localCount, lib.nRetAlarmInCount, caller.pstuAlarmInDefenceAreaInfo);
    fill(ext, extCount, lib.nRetExAlarmInCount, caller.pstuExAlarmInDefenceAreaInfo);
    auto* to = reinterpret_cast<uint8_t*>(buf);
    // Each returned count is written by its own test against the stated size, so a record that
    // ends between the two gets the first and not the second.
    if (size >= offsetof(T, nRetAlarmInCount) + 4) std::memcpy(to + offsetof(T, nRetAlarmInCount), &lib.nRetAlarmInCount, 4);
    if (size >= offsetof(T, nRetExAlarmInCount) + 4)
        std::memcpy(to + offsetof(T, nRetExAlarmInCount), &lib.nRetExAlarmInCount, 4);
    *retLen = sizeof(T);
    return 1;
}

// Handles the four alarm types that QueryState routes here. The checks at the top are shared: by
// the time the switch is reached, the caller's record has a non-zero size and lies within the
// buffer, and the cases rely on that.
int CAVNetSDKMgr::QueryAlarmStates(LLONG handle, int type, char* buf, int bufLen, int* retLen, int waitTime)
{
    if (GetDeviceInfo(handle) == nullptr) return Fail(NET_INVALID_HANDLE);
    if (bufLen <= 0) return Fail(NET_ILLEGAL_PARAM);
    if (m_api.Slot(AVSlot::QueryState) == nullptr) return Fail(NET_NOT_SUPPORTED);
    if (bufLen < 4 || stCallerSize(buf) == 0) return Fail(NET_ILLEGAL_PARAM);
    // The caller's record must lie within the buffer it handed over.
    if (stCallerSize(buf) > static_cast<uint32_t>(bufLen)) return Fail(NET_ILLEGAL_PARAM);
    switch (type) {
    case 5475: {
        tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES st{};
        uint32_t size = stCallerSize(buf);
        std::memcpy(&st, buf, size < sizeof st ? size : sizeof st);
        std::vector<uint8_t> answer = stAnswer(12);
        // A record that ends before the channel asks for channel 0. The answer buffer doubles as
        // input here, with the channel at 4 and the reply at 8.
        stPut32(&answer[4], static_cast<uint32_t>(size >= 8 ? st.nChannelId : 0));
        if (CallQueryState(handle, 27, nullptr, answer.data(), 12, nullptr, waitTime) == 0) return 0;
        // One byte is written directly at its offset, provided the stated size reaches it. Any
        // non-zero reply becomes 1.
        if (size > offsetof(tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES, bActive))
            buf[offsetof(tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES, bActive)] = stI32(&answer[8]) != 0 ? 1 : 0;
        *retLen = sizeof st;
        return 1;
    }
    case 5477: {
        std::vector<uint8_t> answer = stAnswer(40);
        if (CallQueryState(handle, 28, nullptr, answer.data(), 40, nullptr, waitTime) == 0) return 0;
        tagNET_ALARM_SUBSYSTEM_STATE full{};
        full.dwSize = sizeof full;
        // The answer has room for 8 states after its head, 8 + 8 * 4 = 40. The capped count bounds
        // the copy below and is also the count the caller receives.
        full.nStateCount = stCap(stI32(&answer[4]), 8);
        std::memcpy(full.emState, &answer[8], 4 * static_cast<std::size_t>(full.nStateCount));
        ConvertParam(&full, reinterpret_cast<tagNET_ALARM_SUBSYSTEM_STATE*>(buf));
        *retLen = sizeof full;
        return 1;
    }
    case 5478: {
        auto full = std::make_unique<tagNET_ALARM_FAULT_STATE_INFO>();
        std::memset(full.get(), 0, sizeof *full);
        full->dwSize = sizeof *full;
        full->stuIn.dwSize = sizeof full->stuIn;
        full->stuOut.dwSize = sizeof full->stuOut;
        // The sizes of the record and of both parts are set before this call, because the nested
        // conversions go by the parts' own sizes. Afterwards the input value can be read from the
        // full copy.
        ConvertParam(reinterpret_cast<const tagNET_ALARM_FAULT_STATE_INFO*>(buf), full.get());
        struct {
            uint32_t dwSize;
            int32_t nValue;
        } in{8, full->stuIn.nValue};
        std::vector<uint8_t> answer = stAnswer(4140);
        if (CallQueryState(handle, 29, &in, answer.data(), 4140, nullptr, waitTime) == 0) return 0;
        tagNET_OUT_ALARM_FAULT_STATE& o = full->stuOut;
        o.nValue = stI32(&answer[4]);
        // Takes one list from the answer: the count stands at the given offset and the values
        // follow 4 bytes later. Capping the count first keeps the copy inside both the answer and
        // the target array.
        auto list = [&](std::size_t at, int32_t& count, int32_t* values, int capacity) {
            count = stCap(stI32(&answer[at]), capacity);
            std::memcpy(values, &answer[at + 4], 4 * static_cast<std::size_t>(count));
        };
        list(8, o.nList1Count, o.nList1, 4);
        // Each offset is the end of the list before it: 28 + 4 + 256 * 4 = 1056. The last two
        // lists also span 256 places each in the answer, 2084 to 3112 and 3112 to 4140, but at
        // most 128 values are taken from them.
        list(28, o.nList2Count, o.nList2, 256);
        list(1056, o.nList3Count, o.nList3, 256);
        list(2084, o.nList4Count, o.nList4, 128);
        list(3112, o.nList5Count, o.nList5, 128);
        ConvertParam(full.get(), reinterpret_cast<tagNET_ALARM_FAULT_STATE_INFO*>(buf));
        *retLen = sizeof *full;
        return 1;
    }
    default: {  // 5479
        auto full = std::make_unique<tagNET_DEFENCE_STATE_INFO>();
        std::memset(full.get(), 0, sizeof *full);
        full->dwSize = sizeof *full;
        full->stuIn.dwSize = sizeof full->stuIn;
        full->stuOut.dwSize = sizeof full->stuOut;
        ConvertParam(reinterpret_cast<const tagNET_DEFENCE_STATE_INFO*>(buf), full.get());
        // This query takes a full list as its parameter, in the same shape as the answer: size,
        // count, then values from offset 8. Both buffers are 1032 bytes, and at most 128 values of
        // each are used.
        std::vector<uint8_t> param = stAnswer(1032);
        int n = stCap(full->stuIn.nDefenceCount, 128);
        stPut32(&param[4], static_cast<uint32_t>(n));
        std::memcpy(&param[8], full->stuIn.nDefence, 4 * static_cast<std::size_t>(n));
        std::vector<uint8_t> answer = stAnswer(1032);
        if (CallQueryState(handle, 30, param.data(), answer.data(), 1032, nullptr, waitTime) == 0) return 0;
        full->stuOut.nDefenceStateCount = stCap(stI32(&answer[4]), 128);
        std::memcpy(full->stuOut.emDefenceState, &answer[8], 4 * static_cast<std::size_t>(full->stuOut.nDefenceStateCount));
        ConvertParam(full.get(), reinterpret_cast<tagNET_DEFENCE_STATE_INFO*>(buf));
        *retLen = sizeof *full;
        return 1;
    }
    }
}

// Fetches a page of entries into a buffer in the library's layout, converts them into the caller's
// array one by one, then converts the list head back so that the caller sees the returned count.
int CAVNetSDKMgr::QueryCodeIDList(LLONG handle, tagNET_GET_CODEID_LIST* list, int* retLen, int waitTime)
{
    if (GetDeviceInfo(handle) == nullptr) return Fail(NET_INVALID_HANDLE);
    if (list == nullptr) return Fail(NET_ILLEGAL_PARAM);
    if (list->dwSize == 0) return Fail(NET_ERROR_INVALID_DWSIZE);
    if (m_api.Slot(AVSlot::QueryState) == nullptr) return Fail(NET_NOT_SUPPORTED);
    tagNET_GET_CODEID_LIST full{};
    full.dwSize = sizeof full;
    ConvertParam(list, &full);
    // A negative request counts as 0 and then leads to a call without room for entries. The capped
    // value, not the caller's, is used for the allocation, the library's record and the loops.
    int query = stCap(full.nQueryCount, INT32_MAX);
    constexpr std::size_t kEntry = 24;
    std::vector<uint8_t> entries;
    try {
        entries.assign(kEntry * static_cast<std::size_t>(query), 0);
    } catch (const std::bad_alloc&) {
        return Fail(NET_SYSTEM_ERROR);
    }
    // Each entry announces its own size of 24 bytes to the library: size, two values, 8 bytes of
    // text and a flag.
    for (int i = 0; i < query; ++i) stPut32(&entries[kEntry * static_cast<std::size_t>(i)], kEntry);
    tagAV_CodeIDList lib{sizeof(tagAV_CodeIDList), full.nStart, query, 0,
                         reinterpret_cast<tagAV_CodeIDInfo*>(entries.data())};
    if (CallQueryState(handle, 32, nullptr, &lib, 24, nullptr, waitTime) == 0) return 0;
    // Limited to the entries allocated, so a larger count from the library can't lead the loop
    // past the buffer.
    int n = stCap(lib.nRetCount, query);
    // Without an array the caller still gets the count. The first entry's size is read only when
    // there is something to copy, since it is memory of the caller's.
    if (full.pList != nullptr && n > 0) {
        auto* to = reinterpret_cast<uint8_t*>(full.pList);
        uint32_t stride = stCallerSize(to);
        // A first entry's size below 4 takes no entry: at a stride of 1 to 3
        // each entry's size field overlapped the next entries and the last
        // one's lay past the caller's array.
        for (int i = 0; stride >= 4 && i < n; ++i) {
            const uint8_t* e = &entries[kEntry * static_cast<std::size_t>(i)];
            tagNET_CODEID_INFO code{};
            code.dwSize = sizeof code;
            code.nValueA = stI32(e + 4);
            code.nValueB = stI32(e + 8);
            // The text field is 8 bytes wide and may have no terminator; at most 7 characters are
            // taken.
            stText(code.szCode, sizeof code.szCode, e + 12, 8, 7);
            code.bCodeFlag = stI32(e + 20) != 0;
            ConvertParam(&code, reinterpret_cast<tagNET_CODEID_INFO*>(to + static_cast<std::size_t>(stride) * i));
        }
    }
    full.nRetCount = lib.nRetCount;
    // Writes the head back through the same table. nStart, nQueryCount and pList return with the
    // values they came in with, so only nRetCount is new to the caller.
    ConvertParam(&full, list);
    *retLen = sizeof full;
    return 1;
}

int CAVNetSDKMgr::QueryMatrixStatus(LLONG handle, char* buf, int bufLen, int* retLen)
{
    if (bufLen < static_cast<int>(sizeof(QXDEV_MATRIX_STATUS))) return Fail(NET_ILLEGAL_PARAM);
    auto fn = m_api.As<FnMatrixStatusCall>(AVSlot::MTX_QueryStatusInfo);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    // The status record has three parts, each with a word telling whether the library reported it,
    // at offsets 28, 52 and 100. The first two also need a size and a pointer to an array, set
    // below; the third holds its values inline.
    std::vector<uint8_t> status = stAnswer(152);
    uint8_t states[32] = {};
    std::vector<uint8_t> entries(16 * 40, 0);
    stPut32(&status[24], 24);
    uint8_t* statesPtr = states;
    // The pointer is stored as 8 bytes inside the record, which assumes 64-bit addresses. The
    // array it names, like the entries further down, must outlive the call.
    std::memcpy(&status[32], &statesPtr, 8);
    stPut32(&status[40], 8);
    stPut32(&status[48], 24);
    uint8_t* entriesPtr = entries.data();
    std::memcpy(&status[56], &entriesPtr, 8);
    // Tells the library how many entries the second array holds, matching the 16 * 40 bytes
    // allocated above. The two have to be changed together.
    stPut32(&status[64], 16);
    int32_t kind = 4;
    if (fn(stateHandle(handle), &kind, status.data()) == 0) return FailFromLibrary();
    // Only the parts the library reports are written; the rest stays the caller's.
    auto* m = reinterpret_cast<QXDEV_MATRIX_STATUS*>(buf);
    if (stI32(&status[28]) != 0) m->nValue = stI32(&status[44]);
    if (stI32(&status[52]) != 0) {
        m->nValueCount = stCap(stI32(&status[68]), 8);
        // Up to 16 entries may come back, but the caller's structure takes 8. From each 40-byte
        // entry just the word at offset 36 is used.
        for (std::size_t i = 0; i < 8 && i < static_cast<std::size_t>(m->nValueCount); ++i)
            m->nValues[i] = stI32(&entries[40 * i + 36]);
    }
    if (stI32(&status[100]) != 0) {
        m->nStateCount = stCap(stI32(&status[104]), 8);
        // The library's zero or non-zero becomes 2 or 1, so a state that was reported is never 0.
        // The values lie inline from offset 108, four bytes each.
        for (std::size_t i = 0; i < 8 && i < static_cast<std::size_t>(m->nStateCount); ++i)
            m->byStates[i] = stI32(&status[108 + 4 * i]) != 0 ? 1 : 2;
    }
    *retLen = sizeof *m;
    return 1;
}
