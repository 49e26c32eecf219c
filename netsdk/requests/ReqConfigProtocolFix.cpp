/*
 * Translates device configuration between stored records or older text documents and JSON tables.
 * Both directions start from the request held in m_info, so SetRequestInfo has to run first;
 * without it the name is null and no routine is found. Serialize has the routine found by name
 * fill params.table and wraps it in a reply, while Deserialize parses a table and hands it to the
 * same routine's parse half. The cfgfix helpers read and write text documents in the request's
 * buffers and format time sections. The static converters at the end map single values between
 * codes and names and need no request.
 */
#include "netsdk/requests/ReqConfigProtocolFix.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "netsdk/requests/ConfigFixRoutines.h"
#include "netsdk/requests/ImageSize.h"
#include "netsdk/transport/platform/SdkBase.h"

using NetSDK::Json::Value;

namespace {

// The configuration names in the order they are matched.
const char* const kNames[] = {
    "NAS",           "Encode",          "Network",          "Network_DNS",       "RTSP",
    "DDNS",          "AccessFilter",    "Email",            "AlarmServer",       "Alarm",
    "NetAlarm",      "StorageNotExist", "StorageLowSpace",  "StorageFailure",    "NetAbort",
    "IPConflict",    "MacConflict",     "Locales",          "Language",          "NTP",
    "RemoteDevice",  "AutoMaintain",    "ChannelTitle",     "StorageGlobal",     "General",
    "MediaGlobal",   "VideoColor",      "Ptz",              "Record",            "RecordSource",
    "LossDetect",    "MotionDetect",    "BlindDetect",      "HealthMail",        "VideoStandard",
    "DVRIP_NET",     "DVRIP_REGISTER",  "DVRIP_TRANS",      "PPPoE",             "VideoWidget",
    "VideoWidget_OSD", "VideoWidget_COVER", "VideoWidget_CHANNEL", "VideoWaterMark", "StorageGroup",
    "Comm",          "Web",             "RemoteStorageLimit", "Multicast",       "VideoInOptions",
    "IPv6",
};
// A name added to the list also needs a routine in one of the groups; otherwise FindRoutine
// returns null for it and Converts reports false.
static_assert(std::size(kNames) == 51, "51 configuration names");

// The position in each of these tables is the numeric code, so reordering entries changes the
// meaning of stored values. Here code 7 is "H.264".
const char* const kVideoCompression[] = {"MPEG4", "MS-MPEG4", "MPEG2", "MPEG1", "H.263", "MJPG", "FCC-MPEG4", "H.264"};
const char* const kH264Profiles[] = {"Baseline", "Main", "Extended", "High"};  // profiles 1..4
const char* const kAudioCompression[] = {"G.711A", "PCM", "G.711Mu", "AMR", "AAC"};
const char* const kWhiteBalance[] = {"Disable", "Auto",  "Custom", "Sunny", "Cloudy", "Home", "Office", "Night",
                                     "HighColorTemperature", "LowColorTemperature", "AutoColorTemperature",
                                     "CustomColorTemperature"};
const char* const kSignalFormats[] = {"Inside", "BT656", "720p", "1080p", "1080i", "1080sF"};

// The length N is deduced from the array, so the bound follows the table when entries are added.
// An index outside it gives `other`: index 5 in the five audio names yields the empty text.
template <std::size_t N>
const char* nameAt(const char* const (&names)[N], int index, const char* other = "")
{
    return index >= 0 && static_cast<std::size_t>(index) < N ? names[index] : other;
}

// These values are stored in nStrategy as they are, so they must keep their numbers.
enum StreamStrategy : int32_t { kQualityFirst = 0, kFluencyFirst = 1, kAutoAdapt = 2 };

}  // namespace

namespace cfgfix {

namespace {
// The order of the groups fixes the numbering used by TableAt, and FindRoutine takes the first
// group that has the name.
const Group* const kGroups[] = {&kGeneralGroup, &kNetworkGroup, &kMediaGroup, &kWidgetGroup, &kEventGroup,
                                &kStorageGroup};
}  // namespace

// Works in two steps: the caller's name is matched without regard to case against kNames, then
// that list's own spelling is compared exactly with the routine names. So "network" finds the
// routine registered as "Network", but a routine registered in another case than the list would
// not be found. The result points into the group's array and is not to be freed.
const Routine* FindRoutine(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // Matching runs over the names in their order, so the first equal name
    // decides.
    for (const char* known : kNames) {
        if (_stricmp(name, known) != 0) {
            continue;
        }
        for (const Group* g : kGroups) {
            for (std::size_t i = 0; i < g->routineCount; ++i) {
                if (std::strcmp(g->routines[i].name, known) == 0) {
                    return &g->routines[i];
                }
            }
        }
        // A listed name that has no routine ends the search here, with the same null result as an
        // unknown name.
        return nullptr;
    }
    return nullptr;
}

std::size_t TableCount()
{
    std::size_t n = 0;
    for (const Group* g : kGroups) {
        n += g->tableCount;
    }
    return n;
}

// Treats the tables of all groups as one sequence, taking each group's count off the index until
// it falls inside a group. If the first group had 3 tables, index 5 would become index 2 of the
// second.
const NamedTable& TableAt(std::size_t i)
{
    for (const Group* g : kGroups) {
        if (i < g->tableCount) {
            return g->tables[i];
        }
        i -= g->tableCount;
    }
    // A reference has to refer to something, so an index past the end gives the first table.
    // Callers must stay below TableCount, since this result looks the same as index 0.
    return kGroups[0]->tables[0];
}

// The text may end at a zero byte or fill the buffer completely; strnlen keeps the parser inside
// nInBufferLen in both cases.
bool textIn(const PROTOCOL_FIX_INFO& info, Json::Value& doc)
{
    if (info.nMode != QX_FIX_MODE_TEXT || info.pInBuffer == nullptr || info.nInBufferLen <= 0) {
        return false;
    }
    const char* text = static_cast<const char*>(info.pInBuffer);
    Json::Reader reader;
    return reader.parse(text, text + strnlen(text, static_cast<std::size_t>(info.nInBufferLen)), doc, false);
}

// Reads the document that is already in the output buffer, which is the same buffer textWriteBack
// later overwrites. That allows a document to be parsed, changed and stored back in place.
bool textOut(const PROTOCOL_FIX_INFO& info, Json::Value& doc)
{
    if (info.nMode != QX_FIX_MODE_TEXT || info.pOutBuffer == nullptr || info.nOutBufferLen <= 0) {
        return false;
    }
    const char* text = static_cast<const char*>(info.pOutBuffer);
    Json::Reader reader;
    return reader.parse(text, text + strnlen(text, static_cast<std::size_t>(info.nOutBufferLen)), doc, false);
}

// The caller picks the result for a text that does not fit, through tooLong; a missing buffer
// gives kRefused. In both cases nothing is written, so the buffer keeps its former document.
int textWriteBack(const PROTOCOL_FIX_INFO& info, const Json::Value& doc, int tooLong)
{
    const std::string text = doc.toFastString();
    if (info.pOutBuffer == nullptr || info.nOutBufferLen <= 0) {
        return kRefused;
    }
    // The terminating zero counts too: a text of 100 characters needs nOutBufferLen of at least
    // 101.
    if (text.size() + 1 > static_cast<std::size_t>(info.nOutBufferLen)) {
        return tooLong;
    }
    std::memcpy(info.pOutBuffer, text.c_str(), text.size() + 1);
    return kDone;
}

// The leading number is a separate argument so that a caller can write something other than the
// stored bEnable, as PacketRecordTime does. With first 1 and the times 8:00:00 to 18:30:00 the
// text is "1 08:00:00-18:30:00".
std::string sectionText(const QX_TSECT& s, int32_t first)
{
    // Seven numbers of at most 11 characters, six separators and the zero come to 84 bytes, so
    // even extreme values fit.
    char text[96];
    std::snprintf(text, sizeof text, "%d %02d:%02d:%02d-%02d:%02d:%02d", first, s.iBeginHour, s.iBeginMin, s.iBeginSec,
                  s.iEndHour, s.iEndMin, s.iEndSec);
    return text;
}

// Scans into a local copy and assigns it only when all seven numbers were read, so a malformed
// text leaves the section as it was. ParseRecordTime behaves differently and can leave some of the
// times changed.
bool readSection(const char* text, QX_TSECT& section)
{
    if (text == nullptr) {
        return false;
    }
    QX_TSECT s{};
    if (std::sscanf(text, "%d %02d:%02d:%02d-%02d:%02d:%02d", &s.bEnable, &s.iBeginHour, &s.iBeginMin, &s.iBeginSec,
                    &s.iEndHour, &s.iEndMin, &s.iEndSec) != 7) {
        return false;
    }
    section = s;
    return true;
}

}  // namespace cfgfix

// ---------------------------------------------------------------------------
// The converter

CReqConfigProtocolFix::CReqConfigProtocolFix() : m_info()
{
    // Serialize writes this number as the reply's "id".
    m_requestIdBase = 0;
}

int CReqConfigProtocolFix::NameCount()
{
    return static_cast<int>(std::size(kNames));
}

// Out of range gives null rather than the empty text, so a caller can tell the end of the list.
const char* CReqConfigProtocolFix::NameAt(int i)
{
    return nameAt(kNames, i, nullptr);
}

bool CReqConfigProtocolFix::Converts(const char* name)
{
    return cfgfix::FindRoutine(name) != nullptr;
}

char* CReqConfigProtocolFix::Serialize(int& length)
{
    Value root;
    // Taking this reference creates the member, so the reply contains params.table even when no
    // routine is found; it then stays null and "result" is false.
    Value& table = root["params"]["table"];
    int result = 0;
    if (const cfgfix::Routine* routine = cfgfix::FindRoutine(m_info.pszName)) {
        result = routine->packet(m_info, table);
    }
    // Only a positive routine result counts as success; a refusal (-1) and an unknown name (0)
    // both become false.
    root["result"] = result > 0;
    root["channel"] = m_info.nChannel;
    root["id"] = m_requestIdBase;
    m_text = root.toFastString();
    // The length leaves out the terminating zero.
    length = static_cast<int>(m_text.size());
    return m_text.data();
}

int CReqConfigProtocolFix::Deserialize(const char* text, int)
{
    // The table text runs to its zero byte; the length is not used.
    if (text == nullptr) {
        return 0;
    }
    // The text is parsed completely before the routine is called, so malformed JSON never reaches
    // the output record.
    Value table;
    NetSDK::Json::Reader reader;
    if (!reader.parse(text, text + std::strlen(text), table, false)) {
        return 0;
    }
    const cfgfix::Routine* routine = cfgfix::FindRoutine(m_info.pszName);
    return routine != nullptr ? routine->parse(m_info, table) : 0;
}

// ---------------------------------------------------------------------------
// Value converters

const char* CReqConfigProtocolFix::Video_Compression(int index)
{
    return nameAt(kVideoCompression, index);
}

// Profiles count from 1 and the table from 0: profile 1 is "Baseline", 4 is "High", and 0 gives
// the empty text.
const char* CReqConfigProtocolFix::Video_H264(int profile)
{
    return nameAt(kH264Profiles, profile - 1);
}

const char* CReqConfigProtocolFix::Video_BitRateControl(int control)
{
    return control == 0 ? "CBR" : control == 1 ? "VBR" : "";
}

// Names are compared with case, and an unknown one gives -1, which the opposite converter turns
// into the empty text.
int CReqConfigProtocolFix::Video_BitRateControl(const std::string& name)
{
    return name == "CBR" ? 0 : name == "VBR" ? 1 : -1;
}

namespace {

// The resolution code of the wide 960-pixel size, whose height here is 576
// under either standard when a code becomes a size.
constexpr int kWide960 = 28;
constexpr int kLastStandardDefinition = 4;

}  // namespace

// Tries the codes in ascending order and takes the first whose size matches; 704x576 under PAL
// stops at code 0. When nothing matches, `code` is not written, so the caller must give it a value
// beforehand.
void CReqConfigProtocolFix::Video_WHTo_ImageSize(int& code, int standard, int width, int height)
{
    for (int c = 0; c < imagesize::kCodeCount; ++c) {
        // The standard-definition sizes and the wide 960-pixel size match
        // only the height of the given standard (0 PAL, 1 NTSC); every other
        // size matches under any standard.
        const bool byStandard = c <= kLastStandardDefinition || c == kWide960;
        if (byStandard && standard != imagesize::PAL && standard != imagesize::NTSC) {
            continue;
        }
        int w = 0;
        int h = 0;
        // Sizes that do not depend on the standard are looked up as PAL, so an unknown standard is
        // not passed on from here.
        imagesize::SizeOfCode(c, byStandard ? standard : imagesize::PAL, w, h);
        // Under NTSC the wide size also matches 960x576: a code becomes
        // 960x576 under either standard, and without this a table read under
        // NTSC and written back turned code 28 into 0 (704x576).
        const bool wide576 = c == kWide960 && standard == imagesize::NTSC && width == 960 && height == 576;
        if ((w == width && h == height) || wide576) {
            code = c;
            return;
        }
    }
}

void CReqConfigProtocolFix::Video_ImageSize_ToWH(int code, int standard, int& width, int& height)
{
    // Code 28 is always looked up as PAL, giving 960x576. The extra NTSC match in
    // Video_WHTo_ImageSize depends on this, so the two have to change together.
    imagesize::SizeOfCode(code, code == kWide960 ? imagesize::PAL : standard, width, height);
}

const char* CReqConfigProtocolFix::Audio_Compression(int format)
{
    return nameAt(kAudioCompression, format);
}

int CReqConfigProtocolFix::Audio_Compression(const std::string& name)
{
    for (std::size_t i = 0; i < std::size(kAudioCompression); ++i) {
        if (name == kAudioCompression[i]) {
            return static_cast<int>(i);
        }
    }
    // An unknown name gives the same code as "G.711A", so the caller cannot tell the two apart.
    return 0;
}

namespace {

// Renames by position between two parallel lists. A null input returns 0 and leaves `out` alone;
// anything else returns 1. From F5 to F6, "G711U" becomes "G.711Mu".
int convertAudioFormat(const Value& in, Value& out, const char* const (&from)[2], const char* const (&to)[2])
{
    if (in.isNull()) {
        return 0;
    }
    const std::string name = in.asString();
    for (int i = 0; i < 2; ++i) {
        if (name == from[i]) {
            out = to[i];
            return 1;
        }
    }
    // Names outside the pair pass through unchanged, so "AAC" stays "AAC".
    out = in;
    return 1;
}

// The two lists pair up by index and must be kept in the same order.
const char* const kF5AudioNames[2] = {"G711A", "G711U"};
const char* const kF6AudioNames[2] = {"G.711A", "G.711Mu"};

}  // namespace

int CReqConfigProtocolFix::ConvertAudioFormatF5ToF6(const Value& in, Value& out)
{
    return convertAudioFormat(in, out, kF5AudioNames, kF6AudioNames);
}

int CReqConfigProtocolFix::ConvertAudioFormatF6ToF5(const Value& in, Value& out)
{
    return convertAudioFormat(in, out, kF6AudioNames, kF5AudioNames);
}

// Text mask 6 (bits 1 and 2) becomes 3, and 17 (bits 0 and 4) becomes 4 + 8 = 12. Text bit 3 has
// no counterpart, so 8 becomes 0.
int32_t RecordMaskFromText(int32_t textMask)
{
    const auto bit = [textMask](int n) { return (textMask >> n) & 1; };
    return bit(1) | bit(2) << 1 | bit(0) << 2 | bit(4) << 3;
}

// Undoes RecordMaskFromText for the four bits that are kept: 3 becomes 2 + 4 = 6, and 12 becomes 1
// + 16 = 17.
int32_t RecordMaskToText(int32_t recordMask)
{
    const auto bit = [recordMask](int n) { return (recordMask >> n) & 1; };
    return bit(2) | bit(0) << 1 | bit(1) << 2 | bit(3) << 4;
}

int CReqConfigProtocolFix::ParseRecordTime(QX_TSECT& section, const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    // The times are scanned into the section itself; the mask is taken only
    // when all seven numbers are read.
    int mask = 0;
    if (std::sscanf(text, "%d %02d:%02d:%02d-%02d:%02d:%02d", &mask, &section.iBeginHour, &section.iBeginMin,
                    &section.iBeginSec, &section.iEndHour, &section.iEndMin, &section.iEndSec) != 7) {
        return 0;
    }
    // For "6 08:00:00-12:00:00" the stored mask is 3.
    section.bEnable = RecordMaskFromText(mask);
    return 1;
}

// Writes the times alone, without a leading number, so readSection and ParseRecordTime do not
// accept this form.
int CReqConfigProtocolFix::PacketNormalTimeEx(const QX_TSECT& section, Value& out)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d-%02d:%02d:%02d", section.iBeginHour, section.iBeginMin,
                  section.iBeginSec, section.iEndHour, section.iEndMin, section.iEndSec);
    out = text;
    return 1;
}

int CReqConfigProtocolFix::PacketNormalTime(const QX_TSECT& section, Value& out)
{
    out = cfgfix::sectionText(section, section.bEnable);
    return 1;
}

int CReqConfigProtocolFix::PacketRecordTime(const QX_TSECT& section, Value& out)
{
    // A mask such as 12 is reduced to 1 here, so the text no longer tells which record kinds were
    // set.
    out = cfgfix::sectionText(section, section.bEnable != 0 ? 1 : 0);
    return 1;
}

void CReqConfigProtocolFix::Parse_StreamPolicy(const Value& policy, QXDEV_TRANSFER_STRATEGY_CFG& cfg)
{
    const std::string name = policy.asString();
    if (_stricmp(name.c_str(), "None") == 0) {
        // "None" only switches the policy off; nStrategy keeps its value, whereas an unrecognised
        // text below resets both fields.
        cfg.byEnable = 0;
        return;
    }
    const std::pair<const char*, int32_t> kPolicies[] = {
        {"Quality", kQualityFirst}, {"Fluency", kFluencyFirst}, {"AutoAdapt", kAutoAdapt}};
    for (const auto& [word, strategy] : kPolicies) {
        if (_stricmp(name.c_str(), word) == 0) {
            cfg.byEnable = 1;
            cfg.nStrategy = strategy;
            return;
        }
    }
    cfg.byEnable = 0;
    cfg.nStrategy = 0;
}

// An enabled record with a strategy outside the three known values leaves `policy` as the caller
// passed it.
void CReqConfigProtocolFix::Packet_StreamPolicy(Value& policy, const QXDEV_TRANSFER_STRATEGY_CFG& cfg)
{
    if (cfg.nStrategy == kAutoAdapt) {
        policy = "AutoAdapt";
    } else if (cfg.nStrategy == kFluencyFirst) {
        policy = "Fluency";
    } else if (cfg.nStrategy == kQualityFirst) {
        policy = "Quality";
    }
    // Tested last so that a disabled record says "None" whatever strategy it still holds.
    if (cfg.byEnable == 0) {
        policy = "None";
    }
}

const char* CReqConfigProtocolFix::ConvertWhiteBalanceToString(unsigned char code)
{
    // Codes from 12 up lie past the table and read as "Disable".
    return nameAt(kWhiteBalance, code, kWhiteBalance[0]);
}

unsigned char CReqConfigProtocolFix::ConvertSignalFormatToByte(const std::string& name)
{
    for (std::size_t i = 0; i < std::size(kSignalFormats); ++i) {
        if (name == kSignalFormats[i]) {
            return static_cast<unsigned char>(i);
        }
    }
    // An unknown name gives 0, the code of "Inside"; ConvertSignalFormatToString likewise falls
    // back to "Inside" for codes from 6 up.
    return 0;
}

const char* CReqConfigProtocolFix::ConvertSignalFormatToString(unsigned char code)
{
    return nameAt(kSignalFormats, code, kSignalFormats[0]);
}
