// Weekly schedules (configuration type 125): one 1180-byte block per
// schedule, selected by (kind << 16) | number, carried as 32-bit
// little-endian values (the index, then 7 days of 6 sections of seven
// values each).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"

using namespace devconfig;

namespace {

// Converts weekly schedules between the caller's structures and fixed-size blocks, and reads or
// writes them one block per request. The kind decides the form first: numbered schedules are
// handled in a loop, single ones with one request, and other kinds are refused. Both directions
// build the selecting parameter the same way, and encode and decode must walk the fields in the
// same order.
constexpr int kWorkSheetType = 125;
// The structure's size doubles as the block's length: 4 bytes of index and 7 * 6 * 7 * 4 = 1176
// bytes of sections make 1180. A new field in tagWORKSHEET would change what is sent and expected.
constexpr int kWorkSheetSize = sizeof(tagWORKSHEET);
constexpr int kSectionWords = 7;
constexpr int kMaxReadCount = 32;
constexpr int kMaxShortWriteCount = 16;  // infrared, panorama switch, lost focus
constexpr int kDecoderNumber = 0xB0000;
constexpr auto kWritePause = std::chrono::milliseconds(20);

enum class SheetForm { PerRecord, Single, Refused };

// The range tests depend on the order of the WSHEET values, so a kind added inside a range takes
// on that range's form.
SheetForm formOf(int kind)
{
    if ((kind >= WSHEET_RECORD && kind <= WSHEET_VIDEO_LOST) || kind == WSHEET_INFRARED ||
        kind == WSHEET_PANORAMA_SWITCH || kind == WSHEET_LOST_FOCUS || kind == WSHEET_STATIC_DETECTION)
        return SheetForm::PerRecord;
    if (kind >= WSHEET_SINGLE_7 && kind <= WSHEET_ALARM_DECODER) return SheetForm::Single;
    return SheetForm::Refused;
}

// The decoder kind takes its number from index, counted from 1: index 2 gives 0xB0003. Other
// single kinds ignore index and leave the low 16 bits 0.
int singleParam(int kind, int index)
{
    return kind == WSHEET_ALARM_DECODER ? (kDecoderNumber | (index + 1)) : (kind << 16);
}

// The wire block of one schedule and back.
void encode(const tagWORKSHEET& s, unsigned char* out)
{
    putU32(out, s.nIndex);
    unsigned char* p = out + 4;
    for (const auto& day : s.stSect) {
        for (const QX_TSECT& t : day) {
            const int32_t v[kSectionWords] = {t.bEnable, t.iBeginHour, t.iBeginMin, t.iBeginSec,
                                              t.iEndHour, t.iEndMin,   t.iEndSec};
            for (int32_t x : v) {
                // The cast keeps the bit pattern, so a negative value comes back unchanged through
                // decode.
                putU32(p, static_cast<uint32_t>(x));
                p += 4;
            }
        }
    }
}

void decode(const unsigned char* in, tagWORKSHEET& s)
{
    s.nIndex = getU32(in);
    const unsigned char* p = in + 4;
    for (auto& day : s.stSect) {
        for (QX_TSECT& t : day) {
            // Pointers to the fields in exactly the order encode lists their values; swapping two
            // here alone would exchange them in every section read.
            int32_t* v[kSectionWords] = {&t.bEnable, &t.iBeginHour, &t.iBeginMin, &t.iBeginSec,
                                         &t.iEndHour, &t.iEndMin,   &t.iEndSec};
            for (int32_t* x : v) {
                *x = static_cast<int32_t>(getU32(p));
                p += 4;
            }
        }
    }
}

}  // namespace

int CDevConfig::GetDevConfig_WorkSheet(afk_device_s* device, int kind, tagWORKSHEET* sheets, int waitMs, int count,
                                       int index)
{
    if (device == nullptr || sheets == nullptr) return code(NET_ILLEGAL_PARAM);
    // Nothing to read counts as success, even for a kind that would be refused below.
    if (count == 0) return 0;
    const SheetForm form = formOf(kind);
    if (form == SheetForm::Refused) return code(NET_ILLEGAL_PARAM);
    unsigned char block[kWorkSheetSize];
    auto readOne = [&](int param, tagWORKSHEET& out) {
        int got = 0;
        const int r = QueryConfig(device, kWorkSheetType, param, reinterpret_cast<char*>(block), sizeof block, &got,
                                  waitMs);
        if (r < 0) return r;
        // The length must match exactly. Checking it before decode leaves the caller's sheet
        // untouched when the block is short and leftover bytes would be read.
        if (got != kWorkSheetSize) {
            CONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=%d.", got, kWorkSheetSize);
            return code(NET_RETURN_DATA_ERROR);
        }
        decode(block, out);
        return 0;
    };
    // A single schedule is read whatever the count (0 aside).
    if (form == SheetForm::Single) return readOne(singleParam(kind, index), sheets[0]);
    // Tested after the single form, which takes no notice of the count.
    if (count < 0) return -1;
    int result = 0;
    // At most 32 schedules are read, so a count of 40 fills the first 32 sheets. The first failure
    // ends the loop, and sheets read before it stay filled.
    for (int i = 0; i < std::min(count, kMaxReadCount); ++i) {
        // Schedule numbers start at 1 in the low 16 bits: kind 1 with i = 0 gives 0x10001.
        result = readOne((kind << 16) | (i + 1), sheets[i]);
        if (result < 0) return result;
    }
    return result;
}

// Every failure is -1; each written schedule is followed by a pause of
// 20 ms.
int CDevConfig::SetDevConfig_WorkSheet(afk_device_s* device, int kind, const tagWORKSHEET* sheets, int waitMs,
                                       int count, int index)
{
    if (device == nullptr || sheets == nullptr) return -1;
    const SheetForm form = formOf(kind);
    if (form == SheetForm::Refused) return -1;
    unsigned char block[kWorkSheetSize];
    auto writeOne = [&](int param, const tagWORKSHEET& s) {
        encode(s, block);
        if (SetupConfig(device, kWorkSheetType, param, reinterpret_cast<const char*>(block), sizeof block, waitMs) < 0)
            return false;
        // The pause follows successful writes, the last one included, so n schedules take at least
        // n * 20 ms.
        std::this_thread::sleep_for(kWritePause);
        return true;
    };
    if (form == SheetForm::Single) return writeOne(singleParam(kind, index), sheets[0]) ? 0 : -1;
    if (count < 1) return -1;
    const bool shortKind = kind == WSHEET_INFRARED || kind == WSHEET_PANORAMA_SWITCH || kind == WSHEET_LOST_FOCUS;
    // For the three short kinds a count of 20 writes 16; the other kinds write as many as the
    // caller asks for.
    const int n = shortKind ? std::min(count, kMaxShortWriteCount) : count;
    for (int i = 0; i < n; ++i) {
        // A failure stops the loop, but the schedules already written remain on the device.
        if (!writeOne((kind << 16) | (i + 1), sheets[i])) return -1;
    }
    return 0;
}
