// Device control's dispatcher: one table of routes over the control types.
// A row names its type range and what it does: a command on the device's
// binary control channel (family 4) with its command number, the sources of
// its three parameters and its data block, and whether the reply is awaited;
// or a member of this module or of another one; or the answer of a device
// without the control. Types outside every row are invalid.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "netsdk/config/DevNewConfig.h"
#include "netsdk/core/AlarmDeal.h"
#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DevUpgrade.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/include/qxnetsdk.h"
#include "netsdk/include/qxnetsdk_alarmhost.h"
#include "netsdk/include/qxnetsdk_control.h"
#include "netsdk/include/qxnetsdk_storage.h"
#include "netsdk/include/qxnetsdk_vtp.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

namespace {

const char* const kSource = "DevControl";
// The SDK's error codes are unsigned with the top bit set, so the cast makes them negative ints:
// 0x80000019 becomes -2147483623. Callers here rely on that sign, as in the "built < 0" test of
// runChannel.
int code(uint32_t c) { return static_cast<int>(c); }

// Reply codes of the control channel the public header does not name.
constexpr uint32_t kErrorNotAuthorized = 0x80000019u;
// Status 2 of a control-channel reply becomes this code in mapStatus; status 1 becomes the code
// above it and status 5 the one below.
constexpr uint32_t kErrorNoRight = 0x8000001Au;
constexpr uint32_t kErrorDeviceRefused = 0x80000185u;
// upgradeDevice gives this for every non-zero result of StartUpgrade, so the result itself does
// not reach the caller.
constexpr uint32_t kErrorUpgrade = 0x8000019Fu;
// Given by buildDisk and buildPartitions when QueryDiskIndex answers with a negative index.
constexpr uint32_t kErrorNoDisk = 0x80000054u;        // no disk of that number
constexpr uint32_t kErrorNoPartitions = 0x80000143u;  // the device cannot partition

// ControlDevice switches on this. NotSupported and Member return straight from that switch;
// Channel goes on to the needsParam test and runChannel. The command, source, data and wait
// columns of a Member row are therefore not read.
enum class Route : uint8_t {
    Channel,      // a command on the control channel
    Member,       // a member of this module or of another one
    NotSupported, // never served here (0x80000017), no traffic
};

// Where a parameter of the command comes from.
enum class Src : uint8_t {
    // Zero, Const and TypeMinus3 do not look at the caller's parameter. The other sources read it
    // and give 0 when it is null.
    Zero,
    Const,       // the row's constant
    Value1,      // the caller's first, second, third 32-bit integer
    Value2,
    Value3,
    TypeMinus3,  // the control type less 3
    Byte0,       // a byte of the caller's structure
    Byte1,
    // The byte right behind Value1, which covers bytes 0 to 3. Rows that use both read a structure
    // of one 32-bit integer followed by a byte.
    Byte4,
    TextLength,  // the caller's parameter as a zero-terminated text: its length
};

// What the data field carries.
enum class Data : uint8_t {
    None,
    Param,      // the caller's parameter
    // Bytes 0 to 4 are already sent as Value1 and Byte4 in the row that uses this, so the text
    // starts behind them at offset 5.
    ParamFrom5, // the caller's parameter from its sixth byte on
    Built,      // a block the row's builder makes
};

// The arguments of one call, held on ControlDevice's stack and passed by reference to members and
// builders. It owns nothing but the block; the device, the parameter and the manager belong to
// others and must outlast the call.
struct CallContext {
    CDevControl& control;
    CManager& manager;
    afk_device_s* device;
    int type;
    void* param;
    int waitMs;
    // The request's text field points into this string, so it must not change or go away between
    // the moment runChannel takes c_str() and the end of the request.
    std::string block;  // the data block of a Built row
};

using Member = int (*)(CallContext& c);
// Makes the data block (and may adjust the values): 0 or a negative code.
using Builder = int (*)(CallContext& c, afk_control_channel_param_s& request);

// One row of the table. ControlDevice finds it by type and runChannel turns it into a request.
// Rows are also built outside the table (kArmModeText, kArmModeExText, kSpareDiskText) for members
// that fall back to the control channel; these go straight to runChannel and skip the checks made
// in ControlDevice.
struct CtrlRoute {
    // Both ends of the range are included. A Member row over several types hands over one function
    // for the whole range, which then has to tell the types apart itself where they differ.
    _CtrlType first;
    _CtrlType last;
    Route route;
    // Sent as the request's kind. runChannel replaces it with 1 for the NET_CTRL_TRANS_PTZ_FIRST
    // row when the caller gives no parameter.
    int command;
    Src p1;
    // Applies to p1 alone: runChannel passes 0 as the constant for p2 and p3, so Src::Const in
    // those columns would send 0.
    int c1;  // the constant of Src::Const for p1
    Src p2;
    Src p3;
    Data data;
    // When false, runChannel closes the channel as soon as it is open and returns 0, so success
    // then means that the command went out, not that the device accepted it.
    bool wait;
    // Tested by ControlDevice for Channel rows. A row that leaves it false must cope with null:
    // through source(), which gives 0, or through a builder with its own test, as buildDisk,
    // buildPartitions and buildShortMessage have.
    bool needsParam;
    // Must be set in a Member row, because ControlDevice calls it without a test; null in the
    // other rows.
    Member member;
    // Optional. It runs after p1, p2 and p3 are filled from the row, so what it writes to the
    // request wins over the table. A Data::Built row takes its text from the block, which the
    // builder is expected to fill.
    Builder build;
};

// Reads the 32-bit integer at byte 4 * index, so index 2 is bytes 8 to 11. There is no null test:
// the caller must know that the parameter is present and long enough.
int32_t value(const void* param, int index)
{
    // Copied with memcpy because the caller's pointer is untyped and may not be aligned for an
    // int32_t.
    int32_t v = 0;
    std::memcpy(&v, static_cast<const unsigned char*>(param) + 4 * index, sizeof v);
    return v;
}

// Works in two steps: first the sources that need no caller memory, then a null test, then the
// sources that read the parameter. A new source that reads memory belongs in the second switch,
// behind the null test.
int32_t source(Src s, int constant, int type, const void* param)
{
    const auto* bytes = static_cast<const unsigned char*>(param);
    switch (s) {
    case Src::Zero: return 0;
    case Src::Const: return constant;
    // The types of the range become consecutive command values: a control type of 10 gives 7, the
    // next one 8.
    case Src::TypeMinus3: return type - 3;
    default: break;
    }
    // Rows without needsParam reach this with null. NET_CTRL_DEVICE_COMMAND_9, for example, then
    // sends p1 = 0 instead of failing.
    if (param == nullptr) return 0;
    switch (s) {
    case Src::Value1: return value(param, 0);
    case Src::Value2: return value(param, 1);
    case Src::Value3: return value(param, 2);
    case Src::Byte0: return bytes[0];
    case Src::Byte1: return bytes[1];
    case Src::Byte4: return bytes[4];
    // The count stops at 10240, so a text without a terminator is not scanned any further. "abc"
    // gives 3.
    case Src::TextLength: return static_cast<int32_t>(::strnlen(static_cast<const char*>(param), 10240));
    default: return 0;
    }
}

// --- builders ---------------------------------------------------------------------------

// NET_CTRL_ALARMOUT_SET: "second:third" of the caller's alarm-control structure.
int buildAlarmPair(CallContext& c, afk_control_channel_param_s&)
{
    // Two 32-bit numbers take at most 11 characters each; with the colon and the terminator that
    // is 24 bytes, so nothing is cut.
    char text[32];
    // Integers 1 and 2 are bytes 4 to 11 of the structure. With 3 and 200 there the block is
    // "3:200". The row sends the same two integers again as p3 and p2.
    std::snprintf(text, sizeof text, "%d:%d", value(c.param, 1), value(c.param, 2));
    c.block = text;
    return 0;
}

// Writes the value lowest byte first whatever the byte order of the host: 0x12345678 at offset 4
// leaves 78 56 34 12 in bytes 4 to 7. The block must already hold at least at + 4 bytes, since
// indexing does not grow the string.
void putU32(std::string& block, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) block[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// The packed time of the time-span records: second, minute, hour, day, month
// and year - 2000 in bits 0, 6, 12, 17, 22 and 26.
uint32_t PackControlTime(const NET_TIME& t)
{
    // Six bits hold the years 2000 to 2063; 2064 would wrap round to 0.
    const uint32_t year = static_cast<uint32_t>(t.dwYear - 2000) & 0x3F;
    // Each field is masked to its own width before the shift, so an out-of-range value cannot
    // spill into its neighbour. Example: 2024-05-06 07:08:09 gives 24 << 26, 5 << 22, 6 << 17, 7
    // << 12, 8 << 6 and 9, together 0x614C7209.
    return (static_cast<uint32_t>(t.dwSecond) & 0x3F) | ((static_cast<uint32_t>(t.dwMinute) & 0x3F) << 6) |
           ((static_cast<uint32_t>(t.dwHour) & 0x1F) << 12) | ((static_cast<uint32_t>(t.dwDay) & 0x1F) << 17) |
           ((static_cast<uint32_t>(t.dwMonth) & 0x0F) << 22) | (year << 26);
}

namespace {

// NET_CTRL_TIME_SPAN: the 24-byte time-span record.
int buildTimeSpan(CallContext& c, afk_control_channel_param_s&)
{
    // The row has needsParam set, so the parameter is not null here, but a full structure is read
    // from it whatever the caller allocated.
    tagQX_CTRL_TIME_SPAN e;
    std::memcpy(&e, c.param, sizeof e);
    // The record keeps four bits of channel: a higher channel would act on
    // another one.
    if (e.nChannel < 0 || e.nChannel > 15) return code(NET_ILLEGAL_PARAM);
    // Starting from 24 zero bytes fixes the length of the record; bytes 1 to 3 and 23 are not
    // written below and stay zero.
    c.block.assign(24, '\0');
    uint8_t first = static_cast<uint8_t>(e.nChannel & 0x0F);
    // The first byte holds the channel in bits 0 to 3. For a kind other than 4, bit 5 is set and
    // the kind's two low bits go to bits 6 and 7. Channel 3 with kind 2 gives 0x03 | 0x20 | 0x80 =
    // 0xA3; channel 3 with kind 4 stays 0x03.
    if (e.bKind != 4) first = static_cast<uint8_t>(first | 0x20 | ((e.bKind & 0x03) << 6));
    c.block[0] = static_cast<char>(first);
    // The start goes to bytes 4 to 7 and the end to bytes 8 to 11, both packed by PackControlTime.
    // The two are not compared, so an end before the start is sent as given.
    putU32(c.block, 4, PackControlTime(e.stStart));
    putU32(c.block, 8, PackControlTime(e.stEnd));
    putU32(c.block, 12, static_cast<uint32_t>(e.nA));
    putU32(c.block, 16, static_cast<uint32_t>(e.nC));
    // From here on the fields are single bytes; of nB just the low eight bits are sent.
    c.block[20] = static_cast<char>(e.nB & 0xFF);
    c.block[21] = static_cast<char>(e.bE);
    c.block[22] = static_cast<char>(e.bD);
    return 0;
}

// NET_CTRL_DISK: the disk number block n (disk, partition and third index)
// goes in the data field as a number; the second value is the disk.
int buildDisk(CallContext& c, afk_control_channel_param_s& request)
{
    // The row does not set needsParam, so the null test is made here, with a log line of its own.
    if (c.param == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "diskParam is null");
        return code(NET_ILLEGAL_PARAM);
    }
    tagQX_CTRL_DISK disk;
    std::memcpy(&disk, c.param, sizeof disk);
    uint32_t n = 0;
    // The caller's dwSize selects the layout. When it covers the three bytes of stuDisk, the disk
    // number is built from them; a shorter record names the disk by nDisk, which the device's disk
    // list has to turn into an index.
    if (disk.dwSize >= offsetof(tagQX_CTRL_DISK, stuDisk) + 3) {
        const uint32_t d = disk.stuDisk.bDisk;
        // A disk up to 15 sits in bits 0 to 3, a larger one is moved to bits 16 and up; the
        // partition starts at bit 4 and the third index at bit 7. Disk 2 with partition 1 gives
        // 0x12, disk 20 with partition 1 gives 0x140010.
        n = (d > 15 ? d << 16 : d) | (uint32_t{disk.stuDisk.bPartition} << 4) | (uint32_t{disk.stuDisk.bThird} << 7);
    } else {
        // This may ask the device, so the older layout can fail before the command is sent.
        // Partition and third index stay 0 on this path.
        const int index = c.control.QueryDiskIndex(c.device, disk.nDisk);
        if (index < 0) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "nDiskIndex=%d", index);
            return code(kErrorNoDisk);
        }
        const uint32_t d = static_cast<uint32_t>(index);
        n = d > 15 ? d << 16 : d;
    }
    // Takes the disk back out of n from whichever place it was put: 0x140010 gives 20 and 0x12
    // gives 2. This replaces the zero the table set for p2, while p3 keeps the caller's third
    // integer.
    request.p2 = static_cast<int32_t>((n & 0x00FF0000u) != 0 ? (n >> 16) & 0xFF : n & 0x0F);
    // The row carries no text; the full number travels in the request's value field.
    request.value = static_cast<int32_t>(n);
    return 0;
}

// NET_CTRL_DISK_PARTITION: one "PartSize:%d" line per partition asked for,
// after the device said it can make that many.
int buildPartitions(CallContext& c, afk_control_channel_param_s& request)
{
    // As in buildDisk, the row leaves the null test to the builder.
    if (c.param == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "pDiskSubarea is null");
        return code(NET_ILLEGAL_PARAM);
    }
    tagQX_CTRL_DISK_PARTITION asked;
    std::memcpy(&asked, c.param, sizeof asked);
    QX_PARTITION_ABILITY ability{};
    int got = 0;
    // The device is asked before the disk is looked up or any text is made, so one that cannot
    // partition is refused without a partition command. A negative result goes back to the caller
    // unchanged.
    const int r = c.manager.DevConfig().GetDevFunctionInfo(c.device, ABILITY_PARTITION, reinterpret_cast<char*>(&ability),
                                                           sizeof ability, &got, c.waitMs);
    if (r < 0) return r;
    if (ability.bSupportPart != 1) return code(kErrorNoPartitions);
    // Two limits on the count: what the device says it can make, and the size of bSize, which the
    // loop below indexes. With nMaxPartNum 4, a request for 5 partitions is refused.
    if (ability.nMaxPartNum < asked.bPartitionNum || asked.bPartitionNum > sizeof asked.bSize) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "nSupportNum=%d, bSubareaNum=%d", ability.nMaxPartNum,
                 asked.bPartitionNum);
        return code(NET_ILLEGAL_PARAM);
    }
    const int index = c.control.QueryDiskIndex(c.device, asked.bDisk);
    if (index < 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "nDiskIndex=%d", index);
        return code(kErrorNoDisk);
    }
    // The table gives p2 and p3 as zero for this row; both are set here, which works because the
    // builder runs after the row's sources.
    request.p2 = index & 0x0F;
    request.p3 = 6;
    c.block.clear();
    // Two partitions of 50 give "PartSize:50\r\nPartSize:50\r\n"; a count of 0 gives an empty
    // block, which is still sent.
    for (int i = 0; i < asked.bPartitionNum; ++i) c.block += "PartSize:" + std::to_string(asked.bSize[i]) + "\r\n";
    return 0;
}

// The transport's limit of a text block.
constexpr std::size_t kBlockLimit = 1024;

// A caller text of one line, read within its field; false when it holds a
// line break (it would start a line of its own).
bool lineField(const char* text, std::size_t size, std::string& out)
{
    // strnlen stops at the size of the field, so a text that fills its array without a terminator
    // is taken whole and not read beyond. The output is filled even when the result is false.
    out.assign(text, ::strnlen(text, size));
    return out.find_first_of("\r\n") == std::string::npos;
}

// NET_CTRL_SHORT_MESSAGE: the short message, plain or navigation data.
int buildShortMessage(CallContext& c, afk_control_channel_param_s&)
{
    // Emptied first, so that a call without a parameter sends an empty text. Null is accepted
    // here, as the row does not set needsParam.
    c.block.clear();
    if (c.param == nullptr) return 0;
    const auto* m = static_cast<const tagQX_CTRL_SHORT_MESSAGE*>(c.param);
    std::string phone, type;
    if (!lineField(m->szPhoneNum, sizeof m->szPhoneNum, phone) || !lineField(m->szMsgType, sizeof m->szMsgType, type))
        return code(NET_ILLEGAL_PARAM);
    char head[128];
    // The precision pads with zeros: 6 May 2024, 07:08:09 becomes "MsgTime:2024-05-06 07:08:09".
    // The values are not checked for being a real date.
    std::snprintf(head, sizeof head, "MsgTime:%.4d-%.2d-%.2d %.2d:%.2d:%.2d\r\n", static_cast<int>(m->stuMsgTime.dwYear),
                  static_cast<int>(m->stuMsgTime.dwMonth), static_cast<int>(m->stuMsgTime.dwDay),
                  static_cast<int>(m->stuMsgTime.dwHour), static_cast<int>(m->stuMsgTime.dwMinute),
                  static_cast<int>(m->stuMsgTime.dwSecond));
    // The lines go out in this order, and "MsgContext:" is left open: both branches below append
    // its value and then the closing line break.
    std::string text = "PhoneNum:" + phone + "\r\n" + head + "MsgType:" + type + "\r\nMsgContext:";
    // The type is compared without regard to case, so "navigation" takes the second branch too.
    // Any other type, an empty one included, is sent as a plain text from szContext.
    if (::strcasecmp(type.c_str(), "Navigation") != 0) {
        std::string context;
        if (!lineField(m->szContext, sizeof m->szContext, context)) return code(NET_ILLEGAL_PARAM);
        text += context + "\r\n";
    } else {
        const tagQX_MSG_NAVIGATION& n = m->stuNavigation;
        std::string t1, t2, t3;
        if (!lineField(n.szText, sizeof n.szText, t1) || !lineField(n.szText2, sizeof n.szText2, t2) ||
            !lineField(n.szText3, sizeof n.szText3, t3))
            return code(NET_ILLEGAL_PARAM);
        char part[160];
        // Number 7 at N 30.5 and E 120.25 gives ",7,N30.50000,E120.25000,": five decimals, with
        // the direction letter directly before its value.
        std::snprintf(part, sizeof part, ",%d,%c%3.5f,%c%3.5f,", n.nNumber, n.stuFirst.cDirection, n.stuFirst.dValue,
                      n.stuSecond.cDirection, n.stuSecond.dValue);
        // The pieces share one line: texts A, B and C with the part above give
        // "A,7,N30.50000,E120.25000,B,C". The commas around the numbers come from the part, the
        // one between B and C is added here.
        text += t1 + part + t2 + "," + t3;
        // Appends up to five points, reusing the part buffer, whose earlier content is already in
        // the text. The array reference fixes the length at five, so the loop bound and the type
        // have to change together.
        auto points = [&text, &part](const tagQX_MSG_POINT (&list)[5], bool further) {
            for (int i = 0; i < 5; ++i) {
                const tagQX_MSG_POINT& p = list[i];
                // The first point lacking either direction letter ends the list, so points must be
                // filled from the front: one set after a gap is not sent.
                if (p.stuFirst.cDirection == '\0' || p.stuSecond.cDirection == '\0') break;
                // The first point of the second list is led by a semicolon, every other point by a
                // comma: ",N1.00000,E2.00000;N3.00000,E4.00000" is one point in each list. If the
                // second list is empty, no semicolon appears.
                std::snprintf(part, sizeof part, "%c%c%3.5f,%c%3.5f", further && i == 0 ? ';' : ',',
                              p.stuFirst.cDirection, p.stuFirst.dValue, p.stuSecond.cDirection, p.stuSecond.dValue);
                text += part;
            }
        };
        points(n.stuWayPoints, false);
        points(n.stuMorePoints, true);
        text += "\r\n";
    }
    // The text may have at most 1023 characters, which leaves room for a terminator within 1024
    // bytes. The block is set after this test, so a refused message leaves it empty.
    if (text.size() >= kBlockLimit) return code(NET_ILLEGAL_PARAM);
    c.block = text;
    return 0;
}

// NET_CTRL_STORAGE_GROUP: the storage group and its 32 members.
int buildStorageGroup(CallContext& c, afk_control_channel_param_s&)
{
    // Neither the pointer nor a size is tested here: the row's needsParam rules out null, and the
    // caller must supply the full structure.
    const auto* g = static_cast<const tagQX_CTRL_STORAGE_GROUP*>(c.param);
    std::string action, name;
    if (!lineField(g->szAction, sizeof g->szAction, action) || !lineField(g->szName, sizeof g->szName, name))
        return code(NET_ILLEGAL_PARAM);
    std::string text = "Action:" + action + "\r\nName:" + name + "\r\nType:" + std::to_string(g->nType) +
                       "\r\nStatus:" + std::to_string(g->nStatus) + "\r\nCapacity:" + std::to_string(g->nCapacity) +
                       "\r\nRemainSpace:" + std::to_string(g->nRemainSpace) + "\r\nTank:" + std::to_string(g->nTank) +
                       "\r\nMember:" + std::to_string(g->nMembers[0]);
    // Member 0 is written with its key above and the rest follow with a leading comma, so the list
    // has no comma at its end. All 32 numbers are sent, unused ones too: "Member:1,2,0,0" and so
    // on.
    for (int i = 1; i < 32; ++i) text += "," + std::to_string(g->nMembers[i]);
    c.block = text;
    return 0;
}

// NET_CTRL_SPLIT_MODE: the split mode.
int buildSplitMode(CallContext& c, afk_control_channel_param_s&)
{
    // With both numbers at their longest, 11 characters each, the text is 44 characters, so the
    // buffer does not cut it.
    char text[64];
    std::snprintf(text, sizeof text, "SliptMode:%d\r\nSubMode:%d\r\n", value(c.param, 0), value(c.param, 1));
    c.block = text;
    return 0;
}

// NET_CTRL_ARM_DISARM and NET_CTRL_ARM_DISARM_EX on devices without the JSON
// method: the arm mode.
int buildArmMode(CallContext& c, afk_control_channel_param_s&)
{
    // Nothing but the first byte of the parameter is read. buildArmModeEx depends on this when it
    // passes the address of a single byte.
    const int mode = static_cast<const unsigned char*>(c.param)[0];
    // A mode other than 0, 1 or 2 is not refused: it gives an empty action, and "Action:" is sent
    // without a value. Mode 1 gives "Action:ON" followed by a line break and an empty line.
    const char* action = mode == 2 ? "ForceON" : mode == 1 ? "ON" : mode == 0 ? "OFF" : "";
    c.block = std::string("Action:") + action + "\r\n\r\n";
    return 0;
}

// NET_CTRL_IP_MODIFY: the address change from a full-size copy of the caller's record
// (each text copied when both sizes reach past it).
int ConvertIPModifyParam(const __QXCTRL_IPMODIFY_PARAM* src, __QXCTRL_IPMODIFY_PARAM* dst)
{
    // Both sizes must be set before the call: a destination whose dwSize is still 0 gives 0, which
    // the caller treats as an illegal parameter. After this test the result is 1, even if the
    // source is too short for any text.
    if (src == nullptr || dst == nullptr || src->dwSize == 0 || dst->dwSize == 0) return 0;
    struct Member {
        std::size_t offset;
        std::size_t size;
    };
    // Listed by rising offset, which the loop below depends on: it stops at the first member that
    // does not fit and takes it that the later ones do not fit either. The sizes repeat the
    // lengths of the structure's arrays and must be changed with them.
    static const Member kMembers[] = {
        {offsetof(__QXCTRL_IPMODIFY_PARAM, szIP), 64},        {offsetof(__QXCTRL_IPMODIFY_PARAM, szSubMask), 16},
        {offsetof(__QXCTRL_IPMODIFY_PARAM, szGateWay), 64},   {offsetof(__QXCTRL_IPMODIFY_PARAM, szMac), 40},
        {offsetof(__QXCTRL_IPMODIFY_PARAM, szDeviceType), 32},
    };
    for (const Member& m : kMembers) {
        // A text is taken whole or not at all. A source whose dwSize ends just after szSubMask
        // fills szIP and szSubMask; the other three keep what the destination held.
        if (src->dwSize < m.offset + m.size || dst->dwSize < m.offset + m.size) break;
        std::memcpy(reinterpret_cast<char*>(dst) + m.offset, reinterpret_cast<const char*>(src) + m.offset, m.size);
    }
    return 1;
}

// Like lineField it stays within the field, but it does not look for line breaks. Its callers make
// that test themselves before the text goes into a block of lines.
std::string boundedText(const char* text, std::size_t size) { return std::string(text, ::strnlen(text, size)); }

int buildAddressChange(CallContext& c, afk_control_channel_param_s&)
{
    // Zeroed first, so a text that a shorter caller record does not have is sent as an empty value
    // after its key.
    __QXCTRL_IPMODIFY_PARAM copy{};
    copy.dwSize = sizeof copy;
    if (ConvertIPModifyParam(static_cast<const __QXCTRL_IPMODIFY_PARAM*>(c.param), &copy) == 0)
        return code(NET_ILLEGAL_PARAM);
    const std::string fields[] = {boundedText(copy.szIP, sizeof copy.szIP),
                                  boundedText(copy.szSubMask, sizeof copy.szSubMask),
                                  boundedText(copy.szGateWay, sizeof copy.szGateWay),
                                  boundedText(copy.szMac, sizeof copy.szMac),
                                  boundedText(copy.szDeviceType, sizeof copy.szDeviceType)};
    // A line break inside a value would start a line of its own and could pass for another key, so
    // one such value refuses the whole change before anything is sent.
    for (const std::string& f : fields)
        if (f.find_first_of("\r\n") != std::string::npos) return code(NET_ILLEGAL_PARAM);
    // Each key is sent even when its value is empty, and the text closes with an empty line.
    c.block = "IP:" + fields[0] + "\r\nSubMask:" + fields[1] + "\r\nGateWay:" + fields[2] + "\r\nMAC:" + fields[3] +
              "\r\nDeviceType:" + fields[4] + "\r\n\r\n";
    return 0;
}

// The transport sends a text of at most this many bytes; a longer one is
// refused rather than cut.
constexpr std::size_t kTextLimit = 10240;

// NET_CTRL_ADDRESS_LIST and NET_CTRL_FORBIDDEN_ADDRESS_LIST: the address
// lists, a count and then entries of an address (16), a group name (32) and
// a user name (96), for the forbidden list followed by the forbidden time.
int buildAddressList(CallContext& c, afk_control_channel_param_s&)
{
    // Two rows share this builder; the type decides both the entry size and whether a time line is
    // written.
    const bool forbidden = c.type == NET_CTRL_FORBIDDEN_ADDRESS_LIST;
    // 16 + 32 + 96 makes 144 bytes, and the 32-bit time at the end of a forbidden entry makes it
    // 148.
    const std::size_t entrySize = forbidden ? 148 : 144;
    const auto* bytes = static_cast<const char*>(c.param);
    // The count is the first integer of the parameter and is the caller's word for how many
    // entries follow it in memory. A count of 0 is accepted and sends a lone line break.
    const int32_t count = value(c.param, 0);
    if (count < 0) return code(NET_ILLEGAL_PARAM);
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        // Entries start behind the 4-byte count: entry 1 begins at byte 148 in the plain list and
        // at byte 152 in the forbidden one.
        const char* e = bytes + 4 + static_cast<std::size_t>(i) * entrySize;
        const std::string fields[] = {boundedText(e, 16), boundedText(e + 16, 32), boundedText(e + 48, 96)};
        for (const std::string& f : fields)
            if (f.find_first_of("\r\n") != std::string::npos) return code(NET_ILLEGAL_PARAM);
        text += "<Envelope>\r\nIP:" + fields[0] + "\r\nGroupName:" + fields[1] + "\r\nUserName:" + fields[2] + "\r\n";
        if (forbidden) {
            int32_t time = 0;
            // The time follows the three texts. Copying it avoids an aligned read from a plain
            // byte pointer.
            std::memcpy(&time, e + 144, sizeof time);
            text += "Forbidden_Time:" + std::to_string(time) + "\r\n";
        }
        text += "\r\n</Envelope>";
        // Tested after each entry, so a very large count ends early. Even an entry with three
        // empty texts adds 53 bytes, so the limit is passed by the 194th entry at the latest.
        if (text.size() > kTextLimit) return code(NET_ILLEGAL_PARAM);
    }
    c.block = text + "\r\n";
    // The closing line break counts as well: a text of 10239 bytes passes the test in the loop but
    // is refused here at 10241.
    return c.block.size() > kTextLimit ? code(NET_ILLEGAL_PARAM) : 0;
}

// NET_CTRL_SPARE_DISK on devices without the JSON method: the spare-disk
// orders (at most 32) as text.
int buildSpareDisks(CallContext& c, afk_control_channel_param_s&)
{
    const auto* orders = static_cast<const _CTRL_SPARE_DISK_INFO_A*>(c.param);
    // A count above QX_MAX_SPARE_DISK is cut to that number without an error, so the orders beyond
    // it are not sent. A negative count skips the loop and leaves the text empty.
    const int count = std::min(orders->nSparediskNum, QX_MAX_SPARE_DISK);
    std::string text;
    for (int i = 0; i < count; ++i) {
        const _CTRL_SPARE_DISK_INFO& o = orders->stuSpareDiskInfo[i];
        const std::string fields[] = {boundedText(o.szAction, sizeof o.szAction), boundedText(o.szScope, sizeof o.szScope),
                                      boundedText(o.szName, sizeof o.szName)};
        // One order with a line break refuses the whole list, not just that order; the block is
        // set after the loop, so nothing of the earlier orders goes out.
        for (const std::string& f : fields)
            if (f.find_first_of("\r\n") != std::string::npos) return code(NET_ILLEGAL_PARAM);
        // Orders follow one another without a separating line; a new one is recognisable by its
        // "Action:" key.
        text += "Action:" + fields[0] + "\r\nScope:" + fields[1] + "\r\nName:" + fields[2] +
                "\r\nSequence:" + std::to_string(o.nSequence) + "\r\n";
    }
    c.block = text;
    return 0;
}

// NET_CTRL_RECORD_STATE_1 asks for the picture-in-picture ability first (the
// transport reads it back from the device); the answer itself is not used here.
int buildPicInPic(CallContext& c, afk_control_channel_param_s&)
{
    (void)c.manager.GetPicInPicAblity(c.device, 3000);
    // The query's result does not stop the command. The block stays unused, because the row sends
    // the caller's own bytes from offset 5.
    return 0;
}

// --- members ---------------------------------------------------------------------------

int clearAlarm(CallContext& c)
{
    // Member rows skip the needsParam test in ControlDevice, so a null parameter is handed on from
    // here as it is. The same holds for the other members that just forward the call.
    return c.manager.AlarmDeal().ConfirmEvent(c.device, static_cast<const tagNET_CTRL_CLEAR_ALARM*>(c.param),
                                              c.waitMs);
}
int notifyEvent(CallContext& c)
{
    return c.manager.AlarmDeal().NotifyEvent(c.device, static_cast<const tagNET_NOTIFY_EVENT_DATA*>(c.param),
                                             c.waitMs);
}
int openDoor(CallContext& c)
{
    // The structure is passed on as writable, unlike the const casts of the neighbouring members.
    return c.control.AccessControlOpenEx(c.device, static_cast<tagNET_CTRL_ACCESS_OPEN*>(c.param), c.waitMs);
}
int hangUp(CallContext& c)
{
    return c.control.VideoTalkPhoneDisconnect(c.device, static_cast<const tagNET_CTRL_VTP_DISCONNECT*>(c.param),
                                              c.waitMs);
}
// Declared ahead because armMode and spareDisks fall back to the control channel, while the
// definition stands after the table.
int runChannel(const CtrlRoute& r, CallContext& c);
// A const object needs an initialiser unless it is declared extern; this lets spareDisks name the
// row that is defined further down.
extern const CtrlRoute kSpareDiskText;

// Older devices arm through the control channel's arm-mode text.
// clang-format off
const CtrlRoute kArmModeText = {NET_CTRL_ARM_DISARM, NET_CTRL_ARM_DISARM, Route::Channel, 28, Src::Zero, 0, Src::Zero, Src::Zero,
    Data::Built, true, true, nullptr, buildArmMode};
// clang-format on
int buildArmModeEx(CallContext& c, afk_control_channel_param_s& request)
{
    // The extended record's state in place of the plain record's first byte.
    const unsigned char state = static_cast<unsigned char>(
        static_cast<const tagCTRL_ARM_DISARM_PARAM_EX*>(c.param)->stuIn.emState & 0xFF);
    // A copy of the context is changed, not the caller's, so c.param still points to the extended
    // record after the builder returns.
    CallContext plain = c;
    // Points to the local byte above, which is enough for buildArmMode and valid for the length of
    // that call. The cast removes const for the void pointer; the byte is not written.
    plain.param = const_cast<unsigned char*>(&state);
    const int r = buildArmMode(plain, request);
    // buildArmMode wrote into the copy's block. Without this line the block that runChannel sends
    // would be empty.
    c.block = plain.block;
    return r;
}
// clang-format off
const CtrlRoute kArmModeExText = {NET_CTRL_ARM_DISARM_EX, NET_CTRL_ARM_DISARM_EX, Route::Channel, 28, Src::Zero, 0, Src::Zero, Src::Zero,
    Data::Built, true, true, nullptr, buildArmModeEx};
// clang-format on
int alarmHost(CallContext& c) { return c.manager.AlarmDeal().ControlAlarmHost(c.device, c.type, c.param, c.waitMs); }
// NET_CTRL_ARM_DISARM and NET_CTRL_ARM_DISARM_EX: devices listing the JSON
// method arm through the alarm module, others through the control channel.
int armMode(CallContext& c)
{
    // The table row is a Member row without needsParam, so null has to be caught here, before
    // either path reads the record.
    if (c.param == nullptr) return code(NET_ILLEGAL_PARAM);
    if (c.type == NET_CTRL_ARM_DISARM_EX) {
        const auto* ex = static_cast<const tagCTRL_ARM_DISARM_PARAM_EX*>(c.param);
        // The record must hold its inner sizes to be read at all.
        const bool readable = ex->dwSize >= offsetof(tagCTRL_ARM_DISARM_PARAM_EX, stuOut) + 4;
        // For a record too short to hold its inner sizes, both are taken as 0 and not read; the
        // test below then refuses it and the log shows zeros.
        const int inSize = readable ? static_cast<int>(ex->stuIn.dwSize) : 0;
        const int outSize = readable ? static_cast<int>(ex->stuOut.dwSize) : 0;
        if (!readable || inSize == 0 || outSize == 0) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "pInfo->dwSize=%d, pInfo->stuIn.dwSize=%d, pInfo->stuOut.dwSize=%d",
                     static_cast<int>(ex->dwSize), inSize, outSize);
            return code(NET_ILLEGAL_PARAM);
        }
    }
    // Asked again on each call, with the caller's wait, so the choice between the two ways follows
    // the device given in this call.
    if (c.manager.MatrixFunMdl().IsMethodSupported(c.device, "alarm.setArmMode", c.waitMs))
        return alarmHost(c);
    // The table's own row for these types leads back to this member, so the channel is run with a
    // separate row, which names the builder for the record's layout.
    return runChannel(c.type == NET_CTRL_ARM_DISARM_EX ? kArmModeExText : kArmModeText, c);
}
int spareDisks(CallContext& c)
{
    // Devices without the JSON method take the text command.
    if (!c.control.ListsHotSpare(c.device, c.waitMs)) {
        // runChannel does not look at needsParam, and buildSpareDisks reads the record at once, so
        // null must be refused before the call.
        if (c.param == nullptr) return code(NET_ILLEGAL_PARAM);
        return runChannel(kSpareDiskText, c);
    }
    return c.control.SetHotSpares(c.device, static_cast<const _CTRL_SPARE_DISK_INFO_A*>(c.param), c.waitMs);
}
// The type goes along because the table sends a whole range here, from NET_CTRL_STORAGE_FORMAT to
// NET_CTRL_STORAGE_LOAD.
int storageControl(CallContext& c) { return c.control.StorageControl(c.device, c.type, c.param, c.waitMs); }
int burnerDoor(CallContext& c)
{
    return c.control.BurnerDoor(c.device, c.type, static_cast<tagNET_CTRL_BURNERDOOR*>(c.param), c.waitMs);
}
// A device without JSON configuration gives -1 and no upgrade request; any
// failure of the start is the SDK's upgrade error.
int upgradeDevice(CallContext& c)
{
    // The waits in this member are fixed, 2000 and then 3000; the caller's waitMs is not used.
    if (!qxcore::IsSupportF6(c.device, 2000)) return -1;
    CDevUpgrade upgrade(&c.manager);
    if (upgrade.StartUpgrade(c.device, 3000) != 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Failed to upgrade device.");
        return code(kErrorUpgrade);
    }
    return 0;
}
// Serves two table rows, insert to clear (256 to 259) and import (432). OperateRecordSet looks the
// type up once more in its own list, so a new record-set type needs an entry in both places.
int recordSet(CallContext& c) { return c.control.OperateRecordSet(c.device, c.type, c.param, c.waitMs); }
int videoAnalyse(CallContext& c) { return c.control.VideoAnalyse(c.device, c.type, c.param, c.waitMs); }
int rainBrush(CallContext& c)
{
    // Default stands for the stop command. Every type inside the table's range other than the two
    // named cases ends there, so widening the range means adding a case.
    switch (c.type) {
    case NET_CTRL_RAINBRUSH_MOVEONCE:
        return c.control.RainBrushMoveOnce(c.device, static_cast<const tagNET_CTRL_RAINBRUSH_MOVEONCE*>(c.param),
                                           c.waitMs);
    case NET_CTRL_RAINBRUSH_MOVECONTINUOUSLY:
        return c.control.RainBrushMoveContinuously(
            c.device, static_cast<const tagNET_CTRL_RAINBRUSH_MOVECONTINUOUSLY*>(c.param), c.waitMs);
    default:
        return c.control.RainBrushStopMove(c.device, static_cast<const tagNET_CTRL_RAINBRUSH_STOPMOVE*>(c.param),
                                           c.waitMs);
    }
}
int backupSetup(CallContext& c) { return c.control.BackupSetup(c.device, c.type, c.param, c.waitMs); }
int sequencePower(CallContext& c) { return c.control.ControlSequencePower(c.device, c.type, c.param, c.waitMs); }
int projector(CallContext& c) { return c.control.ControlProjector(c.device, c.type, c.param, c.waitMs); }
int matrixSwitch(CallContext& c) { return c.control.MatrixSwitch(c.device, c.type, c.param, c.waitMs); }
int alarmBell(CallContext& c) { return c.control.CtrlAlarmBell(c.device, c.type, c.param, c.waitMs); }
int airCondition(CallContext& c) { return c.control.OperateAircondition(c.device, c.type, c.param, c.waitMs); }
int infrared(CallContext& c) { return c.control.ControlInfrared(c.device, c.param, c.waitMs); }
int speak(CallContext& c)
{
    // Three types arrive here by two rows. Anything but the start is a stop, and the last argument
    // tells the extended stop from the plain one. A stop uses no parameter, so the caller's is not
    // passed on.
    if (c.type == NET_CTRL_START_PLAYAUDIO) return c.control.StartPlayAudio(c.device, c.param, c.waitMs);
    return c.control.StopPlayAudio(c.device, c.waitMs, c.type == NET_CTRL_STOP_PLAYAUDIOEX);
}
int speakEx(CallContext& c) { return c.control.StartPlayAudioEx(c.device, c.param, c.waitMs); }
int speakFiles(CallContext& c) { return c.control.SpeakUpdateFiles(c.device, c.param, c.waitMs); }
int parking(CallContext& c) { return c.control.ParkingControl(c.device, c.type, c.param, c.waitMs); }
int alarmAck(CallContext& c) { return c.control.AlarmAck(c.device, c.param, c.waitMs); }
// The WPS connection takes no time-out of its own.
int connectByWps(CallContext& c)
{
    return c.manager.DevNewConfig().CtrlConnectByWps(c.device, static_cast<tagQXCTRL_CONNECT_WIFI_BYWPS*>(c.param));
}
int monitorWallTv(CallContext& c)
{
    return c.manager.MatrixFunMdl().MonitorWallSetTVInfo(
        c.device, static_cast<const tagNET_CTRL_MONITORWALL_TVINFO*>(c.param), c.waitMs);
}
int restoreConfig(CallContext& c) { return c.control.RestoreConfigFile(c.device, c.param, c.waitMs); }
int strobe(CallContext& c) { return c.control.Strobe(c.device, c.type, c.param, c.waitMs); }
int orderState(CallContext& c) { return c.control.SetOrderState(c.device, c.param, c.waitMs); }
int vehicleWifi(CallContext& c) { return c.control.VehicleWifi(c.device, c.type, c.param, c.waitMs); }
// No type is passed, as the table row stands for a single control type.
int textQueries(CallContext& c) { return c.control.BackupOptionQueries(c.device, c.param, c.waitMs); }
int timeSpanBatch(CallContext& c) { return c.control.TimeSpanBatch(c.device, c.param, c.waitMs); }
int playbackChannels(CallContext& c)
{
    return c.control.ChangeMultiPlaybackChannels(c.device, static_cast<const tagNET_CTRL_MULTIPLAYBACK_CHANNALES*>(c.param),
                                                 c.waitMs);
}
int divertAck(CallContext& c)
{
    return c.control.VideoTalkPhoneDivertAck(c.device, static_cast<const tagNET_CTRL_VTP_DIVERTACK*>(c.param),
                                             c.waitMs);
}

// --- the table --------------------------------------------------------------------------

// Rows are keyed by the SDK's names of the control types (qxnetsdk_api.h);
// a row of one type names it twice.
// clang-format off
constexpr CtrlRoute kRoutes[] = {
    // first                             last                                route                cmd p1               c1     p2           p3           data              wait   param  member            build
    {NET_CTRL_DEVICE_COMMAND_1,          NET_CTRL_DEVICE_COMMAND_1,          Route::Channel,      0,  Src::Const,      1,     Src::Zero,   Src::Zero,   Data::None,       true,  false, nullptr,          nullptr},
    {NET_CTRL_DEVICE_COMMAND_2,          NET_CTRL_DEVICE_COMMAND_2,          Route::Channel,      0,  Src::Const,      2,     Src::Zero,   Src::Zero,   Data::None,       true,  false, nullptr,          nullptr},
    {NET_CTRL_DISK,                      NET_CTRL_DISK,                      Route::Channel,      0,  Src::Const,      3,     Src::Zero,   Src::Value3, Data::None,       true,  false, nullptr,          buildDisk},
    {NET_CTRL_TRANS_PTZ_FIRST,           NET_CTRL_TRANS_PTZ_LAST,            Route::Channel,      30, Src::TypeMinus3, 0,     Src::Byte0,  Src::Byte1,  Data::None,       false, false, nullptr,          nullptr},
    {NET_CTRL_ALARMOUT_SWITCH,           NET_CTRL_ALARMOUT_SWITCH,           Route::Channel,      2,  Src::Const,      0,     Src::Value3, Src::Value2, Data::None,       true,  true,  nullptr,          nullptr},
    {NET_CTRL_ALARMOUT_SET,              NET_CTRL_ALARMOUT_SET,              Route::Channel,      2,  Src::Const,      1,     Src::Value3, Src::Value2, Data::Built,      true,  true,  nullptr,          buildAlarmPair},
    {NET_CTRL_ALARM_COMMAND_6,           NET_CTRL_ALARM_COMMAND_6,           Route::Channel,      3,  Src::Value2,     0,     Src::Value3, Src::Zero,   Data::None,       true,  true,  nullptr,          nullptr},
    {NET_CTRL_ALARM_COMMAND_7,           NET_CTRL_ALARM_COMMAND_7,           Route::Channel,      0,  Src::Const,      7,     Src::Value2, Src::Value3, Data::None,       true,  true,  nullptr,          nullptr},
    {NET_CTRL_RECORD_STATE_1,            NET_CTRL_RECORD_STATE_1,            Route::Channel,      4,  Src::Const,      1,     Src::Value1, Src::Byte4,  Data::ParamFrom5, false, true,  nullptr,          buildPicInPic},
    {NET_CTRL_RECORD_STATE_0,            NET_CTRL_RECORD_STATE_0,            Route::Channel,      4,  Src::Const,      0,     Src::Value1, Src::Byte4,  Data::None,       false, true,  nullptr,          nullptr},
    {NET_CTRL_BURNING_STEP_0,            NET_CTRL_BURNING_STEP_0,            Route::Channel,      5,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::Param,      false, true,  nullptr,          nullptr},
    {NET_CTRL_BURNING_STEP_1,            NET_CTRL_BURNING_STEP_1,            Route::Channel,      6,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::Param,      false, true,  nullptr,          nullptr},
    {NET_CTRL_BURNING_STEP_2,            NET_CTRL_BURNING_STEP_2,            Route::Channel,      7,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       false, false, nullptr,          nullptr},
    {NET_CTRL_BURNING_STEP_3,            NET_CTRL_BURNING_STEP_3,            Route::Channel,      8,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::Param,      false, true,  nullptr,          nullptr},
    {NET_CTRL_DEVICE_COMMAND_10,         NET_CTRL_DEVICE_COMMAND_10,         Route::Channel,      9,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::Param,      true,  true,  nullptr,          nullptr},
    // The caller's text cut at 16 bytes; the cut is made in a copy.
    {NET_CTRL_DEVICE_COMMAND_8,          NET_CTRL_DEVICE_COMMAND_8,          Route::Channel,      10, Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::Built,      true,  true,  nullptr,          nullptr},
    {NET_CTRL_DEVICE_COMMAND_9,          NET_CTRL_DEVICE_COMMAND_9,          Route::Channel,      11, Src::Value1,     0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, nullptr,          nullptr},
    {NET_CTRL_ALARM_COMMAND_101,         NET_CTRL_ALARM_COMMAND_101,         Route::Channel,      12, Src::Zero,       0,     Src::Value3, Src::Value2, Data::None,       true,  true,  nullptr,          nullptr},
    {NET_CTRL_TIME_SPAN,                 NET_CTRL_TIME_SPAN,                 Route::Channel,      13, Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::Built,      false, true,  nullptr,          buildTimeSpan},
    {NET_CTRL_DISK_PARTITION,            NET_CTRL_DISK_PARTITION,            Route::Channel,      0,  Src::Const,      3,     Src::Zero,   Src::Zero,   Data::Built,      true,  false, nullptr,          buildPartitions},
    {NET_CTRL_BACKUP_OPTION,             NET_CTRL_BACKUP_OPTION,             Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, textQueries,      nullptr},
    {NET_CTRL_RECORD_STATE_2,            NET_CTRL_RECORD_STATE_2,            Route::Channel,      4,  Src::Const,      2,     Src::Value1, Src::Byte4,  Data::None,       false, true,  nullptr,          nullptr},
    {NET_CTRL_RECORD_STATE_3,            NET_CTRL_RECORD_STATE_3,            Route::Channel,      4,  Src::Const,      3,     Src::Value1, Src::Byte4,  Data::None,       false, true,  nullptr,          nullptr},
    {NET_CTRL_RECORD_STATE_4,            NET_CTRL_RECORD_STATE_4,            Route::Channel,      4,  Src::Const,      4,     Src::Value1, Src::Byte4,  Data::None,       false, true,  nullptr,          nullptr},
    {NET_CTRL_DEVICE_COMMAND_11,         NET_CTRL_DEVICE_COMMAND_11,         Route::Channel,      14, Src::Byte0,      0,     Src::Zero,   Src::Zero,   Data::None,       false, true,  nullptr,          nullptr},
    {NET_CTRL_TIME_SPAN_BATCH,           NET_CTRL_TIME_SPAN_BATCH,           Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, timeSpanBatch,    nullptr},
    {NET_CTRL_BACKUP_STOP,               NET_CTRL_BACKUP_STOP,               Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, backupSetup,      nullptr},
    {NET_CTRL_VEHICLE_WIFI_ADD,          NET_CTRL_VEHICLE_WIFI_DELETE,       Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, vehicleWifi,      nullptr},
    {NET_CTRL_DEVICE_COMMAND_12_ON,      NET_CTRL_DEVICE_COMMAND_12_ON,      Route::Channel,      15, Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       false, false, nullptr,          nullptr},
    {NET_CTRL_DEVICE_COMMAND_12_OFF,     NET_CTRL_DEVICE_COMMAND_12_OFF,     Route::Channel,      16, Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, nullptr,          nullptr},
    {NET_CTRL_ADDRESS_LIST,              NET_CTRL_ADDRESS_LIST,              Route::Channel,      17, Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::Built,      true,  true,  nullptr,          buildAddressList},
    {NET_CTRL_FORBIDDEN_ADDRESS_LIST,    NET_CTRL_FORBIDDEN_ADDRESS_LIST,    Route::Channel,      18, Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::Built,      true,  true,  nullptr,          buildAddressList},
    {NET_CTRL_DEVICE_COMMAND_15,         NET_CTRL_DEVICE_COMMAND_15,         Route::Channel,      19, Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, nullptr,          nullptr},
    {NET_CTRL_DEVICE_COMMAND_16,         NET_CTRL_DEVICE_COMMAND_16,         Route::Channel,      20, Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::Param,      true,  true,  nullptr,          nullptr},
    {NET_CTRL_DEVICE_COMMAND_17,         NET_CTRL_DEVICE_COMMAND_17,         Route::Channel,      21, Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, nullptr,          nullptr},
    {NET_CTRL_SHORT_MESSAGE,             NET_CTRL_SHORT_MESSAGE,             Route::Channel,      22, Src::Const,      936,   Src::Zero,   Src::Zero,   Data::Built,      true,  false, nullptr,          buildShortMessage},
    {NET_CTRL_DEVICE_COMMAND_19,         NET_CTRL_DEVICE_COMMAND_19,         Route::Channel,      23, Src::Const,      10240, Src::Zero,   Src::Zero,   Data::Param,      true,  true,  nullptr,          nullptr},
    {NET_CTRL_BACKUP_FORMAT,             NET_CTRL_BACKUP_FORMAT,             Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, backupSetup,      nullptr},
    {NET_CTRL_SPLIT_MODE,                NET_CTRL_SPLIT_MODE,                Route::Channel,      24, Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::Built,      true,  true,  nullptr,          buildSplitMode},
    {NET_CTRL_DEVICE_COMMAND_21,         NET_CTRL_DEVICE_COMMAND_21,         Route::Channel,      25, Src::TextLength, 0,     Src::Zero,   Src::Zero,   Data::Param,      true,  true,  nullptr,          nullptr},
    {NET_CTRL_STORAGE_GROUP,             NET_CTRL_STORAGE_GROUP,             Route::Channel,      26, Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::Built,      true,  true,  nullptr,          buildStorageGroup},
    {NET_CTRL_SPARE_DISK,                NET_CTRL_SPARE_DISK,                Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, spareDisks,       nullptr},
    {NET_CTRL_VEHICLE_WIFI_CONNECT,      NET_CTRL_VEHICLE_WIFI_DISCONNECT,   Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, vehicleWifi,      nullptr},
    {NET_CTRL_ARM_DISARM,                NET_CTRL_ARM_DISARM,                Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, armMode,          nullptr},
    {NET_CTRL_IP_MODIFY,                 NET_CTRL_IP_MODIFY,                 Route::Channel,      29, Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::Built,      true,  true,  nullptr,          buildAddressChange},
    {NET_CTRL_CONNECT_BY_WPS,            NET_CTRL_CONNECT_BY_WPS,            Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, connectByWps,     nullptr},
    {NET_CTRL_STORAGE_FORMAT,            NET_CTRL_STORAGE_LOAD,              Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, storageControl,   nullptr},
    {NET_CTRL_BURNER_CLOSE_DOOR,         NET_CTRL_BURNER_EJECT,              Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, burnerDoor,       nullptr},
    {NET_CTRL_CLEAR_ALARM,               NET_CTRL_CLEAR_ALARM,               Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, clearAlarm,       nullptr},
    {NET_CTRL_MONITORWALL_TVINFO,        NET_CTRL_MONITORWALL_TVINFO,        Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, monitorWallTv,    nullptr},
    {NET_CTRL_START_VIDEO_ANALYSE,       NET_CTRL_STOP_VIDEO_ANALYSE,        Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, videoAnalyse,     nullptr},
    {NET_CTRL_UPGRADE_DEVICE,            NET_CTRL_UPGRADE_DEVICE,            Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, upgradeDevice,    nullptr},
    {NET_CTRL_MULTIPLAYBACK_CHANNALES,   NET_CTRL_MULTIPLAYBACK_CHANNALES,   Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, playbackChannels, nullptr},
    {NET_CTRL_SEQPOWER_OPEN,             NET_CTRL_SEQPOWER_CLOSE_ALL,        Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, sequencePower,    nullptr},
    {NET_CTRL_PROJECTOR_RISE,            NET_CTRL_PROJECTOR_STOP,            Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, projector,        nullptr},
    {NET_CTRL_INFRARED_KEY,              NET_CTRL_INFRARED_KEY,              Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, infrared,         nullptr},
    {NET_CTRL_START_PLAYAUDIO,           NET_CTRL_STOP_PLAYAUDIO,            Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, speak,            nullptr},
    {NET_CTRL_START_ALARMBELL,           NET_CTRL_STOP_ALARMBELL,            Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, alarmBell,        nullptr},
    {NET_CTRL_ACCESS_OPEN,               NET_CTRL_ACCESS_OPEN,               Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, openDoor,         nullptr},
    {NET_CTRL_SET_BYPASS,                NET_CTRL_SET_BYPASS,                Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, alarmHost,        nullptr},
    {NET_CTRL_RECORDSET_INSERT,          NET_CTRL_RECORDSET_CLEAR,           Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, recordSet,        nullptr},
    {NET_CTRL_ACCESS_CLOSE,              NET_CTRL_ACCESS_CLOSE,              Route::NotSupported, 0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, nullptr,          nullptr},
    {NET_CTRL_ALARM_SUBSYSTEM_SETACTIVE, NET_CTRL_ALARM_SUBSYSTEM_SETACTIVE, Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, alarmHost,        nullptr},
    {NET_CTRL_FORBID_OPEN_STROBE,        NET_CTRL_OPEN_STROBE,               Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, strobe,           nullptr},
    {NET_CTRL_TALKING_REFUSE,            NET_CTRL_TALKING_REFUSE,            Route::NotSupported, 0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, nullptr,          nullptr},
    {NET_CTRL_ARM_DISARM_EX,             NET_CTRL_ARM_DISARM_EX,             Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, armMode,          nullptr},
    {NET_CTRL_OPEN_AIRCONDITION,         NET_CTRL_AIRCONDITION_SETWINDMODE,  Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, airCondition,     nullptr},
    {NET_CTRL_RESTORE_DEFAULT,           NET_CTRL_RESTORE_DEFAULT,           Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, restoreConfig,    nullptr},
    {NET_CTRL_NOTIFY_EVENT,              NET_CTRL_NOTIFY_EVENT,              Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, notifyEvent,      nullptr},
    {NET_CTRL_SILENT_ALARM_SET,          NET_CTRL_SILENT_ALARM_SET,          Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, alarmHost,        nullptr},
    {NET_CTRL_START_PLAYAUDIOEX,         NET_CTRL_START_PLAYAUDIOEX,         Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, speakEx,          nullptr},
    {NET_CTRL_STOP_PLAYAUDIOEX,          NET_CTRL_STOP_PLAYAUDIOEX,          Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, speak,            nullptr},
    {NET_CTRL_CLOSE_STROBE,              NET_CTRL_CLOSE_STROBE,              Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, strobe,           nullptr},
    {NET_CTRL_SET_ORDER_STATE,           NET_CTRL_SET_ORDER_STATE,           Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, orderState,       nullptr},
    {NET_CTRL_CAPTURE_FINGER_PRINT,      NET_CTRL_CAPTURE_FINGER_PRINT,      Route::NotSupported, 0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, nullptr,          nullptr},
    {NET_CTRL_ECK_LED_SET,               NET_CTRL_ECK_SYNC_IC_CARD,          Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, parking,          nullptr},
    {NET_CTRL_LOWRATEWPAN_REMOVE,        NET_CTRL_LOWRATEWPAN_MODIFY,        Route::NotSupported, 0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, nullptr,          nullptr},
    {NET_CTRL_ECK_SET_PARK_INFO,         NET_CTRL_ECK_SET_PARK_INFO,         Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, parking,          nullptr},
    {NET_CTRL_VTP_HANGUP,                NET_CTRL_VTP_HANGUP,                Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, hangUp,           nullptr},
    {NET_CTRL_UPDATE_FILES,              NET_CTRL_UPDATE_FILES,              Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, speakFiles,       nullptr},
    {NET_CTRL_MATRIX_SAVE_SWITCH,        NET_CTRL_MATRIX_RESTORE_SWITCH,     Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, matrixSwitch,     nullptr},
    {NET_CTRL_VTP_DIVERT_ACK,            NET_CTRL_VTP_DIVERT_ACK,            Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, divertAck,        nullptr},
    {NET_CTRL_RAINBRUSH_MOVEONCE,        NET_CTRL_RAINBRUSH_STOPMOVE,        Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, rainBrush,        nullptr},
    {NET_CTRL_ALARM_ACK,                 NET_CTRL_ALARM_ACK,                 Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, alarmAck,         nullptr},
    {NET_CTRL_RECORDSET_IMPORT,          NET_CTRL_RECORDSET_IMPORT,          Route::Member,       0,  Src::Zero,       0,     Src::Zero,   Src::Zero,   Data::None,       true,  false, recordSet,        nullptr},
};
// clang-format on

// clang-format off
const CtrlRoute kSpareDiskText = {NET_CTRL_SPARE_DISK, NET_CTRL_SPARE_DISK, Route::Channel, 27, Src::Zero, 0, Src::Zero, Src::Zero,
    Data::Built, true, true, nullptr, buildSpareDisks};
// clang-format on

const CtrlRoute* findRoute(int type)
{
    // The rows are tried in order and the first match wins, so ranges must not overlap unless the
    // earlier row is meant to take the type. Type 258, for example, falls in the record-set row
    // from 256 to 259. The pointer stays valid, as the table is constant.
    for (const CtrlRoute& r : kRoutes) {
        if (type >= r.first && type <= r.last) return &r;
    }
    // Null is how an unknown type is told; ControlDevice logs it and answers NET_ILLEGAL_PARAM.
    return nullptr;
}

// The reply record of one control-channel command.
struct ControlReply {
    // Lives on runChannel's stack, so its destructor closes the event on every way out of that
    // function, including the early returns before a channel exists.
    ControlReply() { CreateEventEx(event, true, false); }
    ~ControlReply() { CloseEventEx(event); }
    COSEvent event;
    // Stays -1 until a reply comes in, a value that mapStatus turns into NET_RETURN_DATA_ERROR and
    // not into success.
    int32_t status = -1;
};

// The callback the request carries. It takes the reply's status to the ControlReply that
// runChannel waits on, and so ties the transport's side to the waiting call.
int DevControlFunc(afk_channel_s*, unsigned char*, unsigned int, void* status, void* user)
{
    // Commands that do not wait are sent without user data; their reply ends here, as there is no
    // record left to write to.
    if (user == nullptr) return -1;
    auto* reply = static_cast<ControlReply*>(user);
    // The status comes as a number inside a pointer argument, not as an address. The step through
    // intptr_t makes narrowing it to 32 bits a legal cast.
    reply->status = static_cast<int32_t>(reinterpret_cast<intptr_t>(status));
    // Set after the status is stored. The other way round, the waiting thread could wake and read
    // the initial -1.
    SetEventEx(reply->event);
    return 1;
}

int mapStatus(int32_t status)
{
    // Maps a reply's status to the SDK's codes. Just 0 is success; a status without a case, 3 for
    // example, counts as bad return data.
    switch (status) {
    case 0: return 0;
    case 1: return code(kErrorNotAuthorized);
    case 2: return code(kErrorNoRight);
    case 5: return code(kErrorDeviceRefused);
    default: return code(NET_RETURN_DATA_ERROR);
    }
}

// Carries out a Channel row: fill the request from the row, let the builder adjust it, attach the
// text, open the channel, then return at once or wait for the reply. The order matters, as each
// step may overwrite or point to what the one before produced.
int runChannel(const CtrlRoute& r, CallContext& c)
{
    afk_control_channel_param_s request{};
    // The request keeps a pointer to this local, so the channel must be closed before the function
    // returns from a wait.
    ControlReply reply;
    request.fun = DevControlFunc;
    request.userdata = &reply;
    request.type = 4;
    request.kind = r.command;
    // The row's constant is given for p1 alone. The type used is the caller's and not the row's
    // first, so a row over a range can derive p1 from it.
    request.p1 = source(r.p1, r.c1, c.type, c.param);
    request.p2 = source(r.p2, 0, c.type, c.param);
    request.p3 = source(r.p3, 0, c.type, c.param);
    // The row is recognised by its first type, so this holds for the whole range. It fills two
    // request fields that the table has no columns for.
    if (r.first == NET_CTRL_TRANS_PTZ_FIRST) {
        if (c.param == nullptr) {
            // Without a parameter the command becomes 1 in place of the row's 30. p1 keeps the
            // control type less 3.
            request.kind = 1;
            request.p2 = 0;
            request.p3 = 0;
        } else {
            const auto* bytes = static_cast<const unsigned char*>(c.param);
            // Bytes 0 and 1 already went into p2 and p3 through the row, so the caller's parameter
            // must be at least four bytes long.
            request.value = bytes[2];
            request.reserved = bytes[3];
        }
    }
    // Runs before the text is attached below, because c_str() has to be taken from the finished
    // block. A negative result goes back to the caller before the control channel is opened.
    if (r.build != nullptr) {
        const int built = r.build(c, request);
        if (built < 0) return built;
    }
    if (r.first == NET_CTRL_DEVICE_COMMAND_8) {
        // The caller's text is cut after its 16th byte in the caller's own
        // structure, which is then sent.
        static_cast<char*>(c.param)[16] = '\0';
        c.block.assign(static_cast<const char*>(c.param), 16);
        // Sixteen bytes were copied whatever they held; this drops everything from the first zero
        // byte on. "abc" leaves a block of 3 characters, and a text of 16 or more leaves 16.
        c.block.resize(::strnlen(c.block.c_str(), 16));
    }
    // The text is a pointer and not a copy: it leads into the caller's memory or into the
    // context's block, so both have to stay as they are while the request is in use.
    switch (r.data) {
    case Data::None: break;
    case Data::Param: request.text = static_cast<const char*>(c.param); break;
    case Data::ParamFrom5: request.text = static_cast<const char*>(c.param) + 5; break;
    case Data::Built: request.text = c.block.c_str(); break;
    }
    // The record is on this stack and is gone once the function returns without waiting. With null
    // user data, a late reply is turned away by DevControlFunc and does not write to it.
    if (!r.wait) request.userdata = nullptr;
    int error = 0;
    // The request goes in with the opening call. On failure no channel comes back, and the reason
    // is in error, which is turned into an SDK code.
    afk_channel_s* channel = c.device->open_channel(c.device, ChannelKind::Control, &request, &error);
    if (channel == nullptr) return qxcore::OpenChannelFailure(error);
    // Nothing is read from the device on this path, so a refusal by the device is not seen by the
    // caller.
    if (!r.wait) {
        channel->close(channel);
        return 0;
    }
    // A wait of 0 or less is the SDK's request wait, never an unbounded one.
    const int waitFor = c.manager.RequestWait(c.waitMs);
    // Blocks the calling thread until DevControlFunc sets the event or the time is up.
    const int w = WaitForSingleObjectEx(reply.event, static_cast<unsigned>(waitFor));
    // No callback runs once the channel is closed.
    channel->close(channel);
    ResetEventEx(reply.event);
    // Any wait result other than 0 is reported as a network error, and the status is left unread,
    // since no reply may have filled it.
    if (w != 0) return code(NET_NETWORK_ERROR);
    return mapStatus(reply.status);
}

}  // namespace

// Gives the type range of each row in table order, whatever its route: NotSupported rows are
// included, and the fallback rows kept outside the table are not.
std::vector<CDevControl::RouteKey> CDevControl::RouteKeys()
{
    std::vector<RouteKey> keys;
    for (const CtrlRoute& r : kRoutes) keys.push_back({r.first, r.last});
    return keys;
}

// The entry point for all control types: check the device, find the row, then answer, call the
// member or run the channel. It returns a negative SDK code on most failures; a member's result is
// passed back unchanged.
int CDevControl::ControlDevice(afk_device_s* device, int type, void* param, int waitMs)
{
    // The null test stands first, so the manager is not asked about a missing device.
    // IsDeviceValid answers 0 for a valid one.
    if (device == nullptr || m_pManager->IsDeviceValid(device, 0) != 0) return code(NET_INVALID_HANDLE);
    const CtrlRoute* r = findRoute(type);
    if (r == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "invalid param. type: %d", type);
        return code(NET_ILLEGAL_PARAM);
    }
    // Built once for the call and shared by reference from here on; the block starts empty. It
    // lives on this stack, so nothing may keep a pointer to it after the return.
    CallContext c{*this, *m_pManager, device, type, param, waitMs, {}};
    switch (r->route) {
    case Route::NotSupported: return code(NET_NOT_SUPPORTED);
    // Returns before the needsParam test below, so a member has to deal with a null parameter
    // itself or leave that to what it calls.
    case Route::Member: return r->member(c);
    case Route::Channel: break;
    }
    // Covers the builders and sources that read the parameter without a null test of their own,
    // such as buildTimeSpan and buildSplitMode. Clearing needsParam in such a row would let null
    // through to them.
    if (r->needsParam && param == nullptr) return code(NET_ILLEGAL_PARAM);
    return runChannel(*r, c);
}
