// Device-wide configuration names: "General", "Locales", "Language",
// "AutoMaintain", "ChannelTitle", "RemoteDevice", "MediaGlobal" and "Comm".
// They convert binary records only. "General" and "Locales" span two records,
// chosen by nPart; the packet of part 1 extends the table of part 0, whose
// reply text comes in pszMergeText.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/requests/ConfigFixRoutines.h"
#include "netsdk/transport/platform/SdkBase.h"

namespace cfgfix {
namespace {

// "General" takes __QXDEV_MACHINE_CFG as part 0 and QXDEV_SYSTEM_ATTR_CFG as part 1; "Locales"
// takes QXDEV_SYSTEM_ATTR_CFG as part 0 and QXDEV_DST_CFG as part 1. Their routines refuse any
// other nPart value.
enum Part : int32_t { kFirstPart = 0, kSecondPart = 1 };

// ---------------------------------------------------------------------------
// Word tables

const Word g_pszLanguageList[] = {
    {"English", 0},     {"SimpChinese", 1}, {"TradChinese", 2}, {"Italian", 3},    {"Spanish", 4},
    {"Japanese", 5},    {"Russian", 6},     {"French", 7},      {"German", 8},     {"Portugal", 9},
    {"Turkey", 10},     {"Poland", 11},     {"Romanian", 12},   {"Hungarian", 13}, {"Finnish", 14},
    {"Estonian", 15},   {"Korean", 16},     {"Farsi", 17},      {"Dansk", 18},     {"Czechish", 19},
    {"Bulgaria", 20},   {"Slovakian", 21},  {"Slovenia", 22},   {"Croatian", 23},  {"Dutch", 24},
    {"Greek", 25},      {"Ukrainian", 26},  {"Swedish", 27},    {"Serbian", 28},   {"Vietnamese", 29},
    {"Lithuanian", 30}, {"Filipino", 31},   {"Arabic", 32},     {"Catalan", 33},   {"Latvian", 34},
    {"Thai", 35},       {"Hebrew", 36},     {"Bosnian", 37},
};
// Catches an entry dropped or added by accident. The codes run 0 to 37 in list order and are what
// byLanguage holds, so a new language goes at the end with the next code and this count rises with
// it.
static_assert(std::size(g_pszLanguageList) == 38, "38 languages");
const WordMap mLanguages = words(g_pszLanguageList, true);

const Word kEncoderProtocols[] = {
    {"Talvo", QX_ENCODER_PROTOCOL_TALVO},         {"TalvoII", QX_ENCODER_PROTOCOL_TALVO_II},
    {"TalvoXTJC", QX_ENCODER_PROTOCOL_TALVO_XTJC}, {"TalvoKaveo", QX_ENCODER_PROTOCOL_TALVO_KAVEO},
    {"TalvoRtsp", QX_ENCODER_PROTOCOL_TALVO_RTSP}, {"TS", QX_ENCODER_PROTOCOL_TS},
};
// Unknown codes pack as "Talvo"; unknown names parse as 0.
const WordMap mEncoderProtocols{kEncoderProtocols, static_cast<int>(std::size(kEncoderProtocols)), true, "Talvo",
                                Unnamed::Other, true, QX_ENCODER_PROTOCOL_TALVO};

const Word kDeviceClasses[] = {{"IPC", 0}};
const WordMap mDeviceClasses = words(kDeviceClasses, true);

const Word kParities[] = {{"None", 0}, {"Odd", 1}, {"Even", 2}, {"Mark", 3}, {"Space", 4}};
// "None" is handed over as an extra name here but not for the stop bits below, which is why
// Packet_Ptz tests just the stop-bit name for null.
const WordMap mParities = words(kParities, false, "None");

// The names are texts, and their digits are not the codes: "1" is stored as 0, "1.5" as 1 and "2"
// as 2.
const Word kStopBits[] = {{"1", 0}, {"1.5", 1}, {"2", 2}};
const WordMap mStopBits = words(kStopBits, false);

// Line records store the position in this list, not the rate, so the order is part of the record
// format: 0 is 300, 5 is 9600 and 9 is 115200.
constexpr int kBaudRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
// Must stay equal to the last entry of kBaudRates, because baudIndexOf answers an unknown rate
// with the last index while baudRateOf answers an unknown index with this value.
constexpr int kDefaultBaudRate = 115200;
// Records hold the number of data bits less this base, so a stored 3 stands for 8 bits.
constexpr int kDataBitsBase = 5;

// ---------------------------------------------------------------------------
// Tables

const Row kMachineRows[] = {
    CFGFIX_ROW(__QXDEV_MACHINE_CFG, szMachineName, "MachineName", Text, .flags = String),
    CFGFIX_ROW(__QXDEV_MACHINE_CFG, szMachineAddress, "MachineAddress", Text, .flags = String),
};
const Table tMachine = table(kMachineRows, sizeof(__QXDEV_MACHINE_CFG));

const Row kLocalesRows[] = {
    CFGFIX_ROW(QXDEV_SYSTEM_ATTR_CFG, byDSTEnable, "DSTEnable", Bool),
};
// "Locales", "Language" and "MediaGlobal" share the record QXDEV_SYSTEM_ATTR_CFG, and each of
// their tables names just the one field its configuration carries. The date and time formats of
// the same record are handled in Packet_Locales and Parse_Locales, since both go into one text.
const Table tLocales = table(kLocalesRows, sizeof(QXDEV_SYSTEM_ATTR_CFG));

// Month, day, hour and minute of both change-over points (years and weeks
// depend on the mode and are the routine's).
const Row kDstRows[] = {
    CFGFIX_ROW(QXDEV_DST_CFG, stDSTStart.nMonth, "DSTStart.Month", Int, .flags = Integral),
    CFGFIX_ROW(QXDEV_DST_CFG, stDSTStart.nHour, "DSTStart.Hour", Int, .flags = Integral),
    CFGFIX_ROW(QXDEV_DST_CFG, stDSTStart.nMinute, "DSTStart.Minute", Int, .flags = Integral),
    CFGFIX_ROW(QXDEV_DST_CFG, stDSTStart.nDay, "DSTStart.Day", Int, .flags = Integral),
    CFGFIX_ROW(QXDEV_DST_CFG, stDSTEnd.nMonth, "DSTEnd.Month", Int, .flags = Integral),
    CFGFIX_ROW(QXDEV_DST_CFG, stDSTEnd.nHour, "DSTEnd.Hour", Int, .flags = Integral),
    CFGFIX_ROW(QXDEV_DST_CFG, stDSTEnd.nMinute, "DSTEnd.Minute", Int, .flags = Integral),
    CFGFIX_ROW(QXDEV_DST_CFG, stDSTEnd.nDay, "DSTEnd.Day", Int, .flags = Integral),
};
// The dotted names lead into the "DSTStart" and "DSTEnd" objects, the same ones in which
// Packet_Locales sets "Year" and "Week" before it applies this table.
const Table tDst = table(kDstRows, sizeof(QXDEV_DST_CFG));

// The table of "Language" is the name itself.
const Row kLanguageRows[] = {
    CFGFIX_ROW(QXDEV_SYSTEM_ATTR_CFG, byLanguage, "", Enum, .map = &mLanguages),
};
const Table tLanguage = table(kLanguageRows, sizeof(QXDEV_SYSTEM_ATTR_CFG));

const Row kAutoMaintainRows[] = {
    CFGFIX_ROW(QXDEV_AUTOMT_CFG, byAutoRebootTime, "AutoRebootHour", UInt),
};
const Table tAutoMaintain = table(kAutoMaintainRows, sizeof(QXDEV_AUTOMT_CFG));

const Row kMediaGlobalRows[] = {
    CFGFIX_ROW(QXDEV_SYSTEM_ATTR_CFG, byRecordLen, "PacketLength", UInt, .flags = Integral),
};
// "PacketLength" has no record of its own; it lives in byRecordLen of the system attributes.
const Table tMediaGlobal = table(kMediaGlobalRows, sizeof(QXDEV_SYSTEM_ATTR_CFG));

const Row kEncoderChannelRows[] = {
    CFGFIX_ROW(QX_ENCODER_CHANNEL, bDevChnEnable, "Enable", Bool),
    CFGFIX_ROW(QX_ENCODER_CHANNEL, szDevIpEx, "Address", Text),
    CFGFIX_ROW(QX_ENCODER_CHANNEL, wDevPort, "Port", UInt),
    CFGFIX_ROW(QX_ENCODER_CHANNEL, nDevType, "ProtocolType", Enum, .map = &mEncoderProtocols),
    CFGFIX_ROW(QX_ENCODER_CHANNEL, szDevUser, "UserName", Text),
    CFGFIX_ROW(QX_ENCODER_CHANNEL, szDevPwd, "Password", Text),
    // Every channel is packed as a camera; only "IPC" is taken back.
    CFGFIX_ROW(QX_ENCODER_CHANNEL, byDeviceClass, "DeviceClass", Enum, .flags = ParseOnly, .map = &mDeviceClasses),
    CFGFIX_ROW(QX_ENCODER_CHANNEL, szDevName, "Name", Text),
};
const Table tEncoderChannel = table(kEncoderChannelRows, sizeof(QX_ENCODER_CHANNEL));

// A serial line: a port and a PTZ decoder keep its settings in their first
// four bytes alike. "Attribute" is [baud rate, data bits, parity, stop bits];
// parity and stop bits go by name, the rate and the data bits are the
// routine's.
static_assert(offsetof(QX_COMM_ATTR, dataBits) == offsetof(QX_PTZ_DECODER, dataBits));
static_assert(offsetof(QX_COMM_ATTR, stopBits) == offsetof(QX_PTZ_DECODER, stopBits));
static_assert(offsetof(QX_COMM_ATTR, parity) == offsetof(QX_PTZ_DECODER, parity));
static_assert(offsetof(QX_COMM_ATTR, baudRate) == offsetof(QX_PTZ_DECODER, baudRate));
// Ends right after baudRate instead of using sizeof(QX_COMM_ATTR), because the table is also laid
// over a QX_PTZ_DECODER, which is checked to match in these four fields and no further.
constexpr uint32_t kSerialLineBytes = offsetof(QX_COMM_ATTR, baudRate) + 1;

const Row kSerialLineRows[] = {
    CFGFIX_ROW(QX_COMM_ATTR, parity, "Attribute.2", Enum, .map = &mParities),
    CFGFIX_ROW(QX_COMM_ATTR, stopBits, "Attribute.3", Enum, .map = &mStopBits),
};
// The rows are written with the offsets of QX_COMM_ATTR but serve both line types through packLine
// and parseLine. A new row needs its own offset check above and a larger kSerialLineBytes if it
// lies beyond baudRate.
const Table tSerialLine = table(kSerialLineRows, kSerialLineBytes);

int baudRateOf(int index)
{
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    // Index 5 gives 9600; -1 and 10 both give 115200.
    return index >= 0 && static_cast<std::size_t>(index) < std::size(kBaudRates) ? kBaudRates[index] : kDefaultBaudRate;
}

// The index of a rate; any rate the table does not have is the last index
// (115200).
uint8_t baudIndexOf(int64_t rate)
{
    // Needs an exact match and does not round to the nearest rate: 9600 gives 5, while 14400 is
    // not listed and gives 9, which reads back as 115200.
    for (std::size_t b = 0; b < std::size(kBaudRates); ++b) {
        if (rate == kBaudRates[b]) {
            return static_cast<uint8_t>(b);
        }
    }
    return static_cast<uint8_t>(std::size(kBaudRates) - 1);
}

// The stored data bits of a table's count (the count less 5).
int64_t dataBitsOf(const Json::Value& v)
{
    // A count of 8 gives 3. The result stays a signed 64-bit number so that each caller picks its
    // own width: parseLine cuts it to a byte, Parse_Ptz writes it to the text document as it is.
    return integerOf(v) - kDataBitsBase;
}

// A template because QX_COMM_ATTR and QX_PTZ_DECODER are unrelated types that merely agree in
// these fields. Packet_Comm calls it for a port and Packet_Ptz for a decoder; owner is the object
// that receives "Attribute".
template <typename Line>
void packLine(const Line& line, Json::Value& owner)
{
    Json::Value& attribute = owner["Attribute"];
    // Entries 0 and 1 are computed here, entries 2 and 3 come from tSerialLine. A line with
    // baudRate 5, dataBits 3, parity 0 and stopBits 0 becomes [9600, 8, "None", "1"].
    attribute[0] = baudRateOf(line.baudRate);
    attribute[1] = line.dataBits + kDataBitsBase;
    Pack(tSerialLine, bytesOf(&line), owner);
}

// With "Attribute" present all four entries are read, a missing one as 0 or
// the empty text: an unknown rate is 115200, the data bits are the count less
// 5 cut to a byte; unknown parity and stop-bit names leave theirs.
template <typename Line>
void parseLine(const Json::Value& owner, Line& line)
{
    const Json::Value& attribute = owner["Attribute"];
    if (!present(attribute)) {
        return;
    }
    // The reverse of packLine: [9600, 8, "Odd", "2"] stores baudRate 5, dataBits 3, parity 1 and
    // stopBits 2.
    line.baudRate = baudIndexOf(integerOf(attribute[0]));
    line.dataBits = static_cast<uint8_t>(dataBitsOf(attribute[1]));
    Parse(tSerialLine, owner, bytesOf(&line));
}

// ---------------------------------------------------------------------------
// "General" and "Locales"

// The part-1 packet starts from the part-0 reply's table.
int mergePartOne(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    // Part 1 cannot be built without the reply of part 0: sending the new fields alone would lose
    // the members that part 0 supplied. So a missing or unreadable reply refuses the whole packet.
    if (info.pszMergeText == nullptr) {
        return kRefused;
    }
    Json::Value previous;
    Json::Reader reader;
    if (!reader.parse(info.pszMergeText, info.pszMergeText + std::strlen(info.pszMergeText), previous, false)) {
        return kRefused;
    }
    // The reply wraps its table in "params". If there is none, out is left as it came and the
    // result is still kDone, so the packet then holds just the fields of part 1.
    const Json::Value& table = previous["params"]["table"];
    if (present(table)) {
        // Replaces whatever out held, so the callers must merge first and add their own members
        // afterwards.
        out = table;
    }
    return kDone;
}

int Packet_General(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    if (info.nMode != QX_FIX_MODE_BINARY) {
        return kRefused;
    }
    if (info.nPart == kFirstPart) {
        const auto* machine = binaryIn<__QXDEV_MACHINE_CFG>(info);
        if (machine == nullptr) {
            return kRefused;
        }
        Pack(tMachine, bytesOf(machine), out);
        return kDone;
    }
    // The merge is part of the condition so that out already holds the table of part 0 when
    // "LocalNo" is set below; the other way round, the merge would overwrite it.
    if (info.nPart != kSecondPart || mergePartOne(info, out) != kDone) {
        return kRefused;
    }
    const auto* attr = binaryIn<QXDEV_SYSTEM_ATTR_CFG>(info);
    if (attr == nullptr) {
        return kRefused;
    }
    // Adds the member to the merged table or replaces the value that came with the reply; the
    // other members stay as part 0 delivered them.
    out["LocalNo"] = attr->wDevNo;
    return kDone;
}

int Parse_General(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    if (info.nPart == kFirstPart) {
        auto* machine = binaryOut<__QXDEV_MACHINE_CFG>(info);
        if (machine == nullptr) {
            return kRefused;
        }
        Parse(tMachine, in, bytesOf(machine));
        return kDone;
    }
    // An unknown part yields the same null as an unusable buffer, so one test below refuses both.
    auto* attr = info.nPart == kSecondPart ? binaryOut<QXDEV_SYSTEM_ATTR_CFG>(info) : nullptr;
    if (attr == nullptr) {
        return kRefused;
    }
    // A local number of 0 is never written.
    const int64_t number = integerOf(in["LocalNo"]);
    if (present(in["LocalNo"]) && number != 0) {
        attr->wDevNo = static_cast<uint16_t>(number);
    }
    return kDone;
}

// These are the values kept in byDateFormat and byTimeFmt; Packet_Locales and Parse_Locales
// translate them to and from the pattern text in "TimeFormat".
enum DateFormat : uint8_t { kYearMonthDay = 0, kMonthDayYear = 1, kDayMonthYear = 2 };
enum TimeFormat : uint8_t { k24Hour = 0, k12Hour = 1 };

int Packet_Locales(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    if (info.nMode != QX_FIX_MODE_BINARY) {
        return kRefused;
    }
    if (info.nPart == kFirstPart) {
        const auto* attr = binaryIn<QXDEV_SYSTEM_ATTR_CFG>(info);
        if (attr == nullptr) {
            return kRefused;
        }
        // Codes beyond the first two share the last pattern, so a stored 5 packs as "dd-MM-yyyy"
        // and would parse back as 2.
        const char* date = attr->byDateFormat == kYearMonthDay   ? "yyyy-MM-dd"
                           : attr->byDateFormat == kMonthDayYear ? "MM-dd-yyyy"
                                                                 : "dd-MM-yyyy";
        // The hour letters alone carry the clock: capital HH for 24 hours, small hh for 12. The
        // leading blank separates date and time, giving for example "yyyy-MM-dd HH:mm:ss".
        const char* time = attr->byTimeFmt == k24Hour ? " HH:mm:ss" : " hh:mm:ss";
        out["TimeFormat"] = std::string(date) + time;
        Pack(tLocales, bytesOf(attr), out);
        return kDone;
    }
    // As in Packet_General, the merge has to run before the daylight saving members are written,
    // since it replaces the whole of out.
    if (info.nPart != kSecondPart || mergePartOne(info, out) != kDone) {
        return kRefused;
    }
    const auto* dst = binaryIn<QXDEV_DST_CFG>(info);
    if (dst == nullptr) {
        return kRefused;
    }
    Json::Value& start = out["DSTStart"];
    Json::Value& end = out["DSTEnd"];
    // A week in either change-over point puts both into week mode. With weeks 2 and 0, both years
    // are sent as 0 and the weeks as 2 and 0; with both weeks 0, the years are sent and the weeks
    // are 0.
    if (dst->stDSTStart.nWeek != 0 || dst->stDSTEnd.nWeek != 0) {
        start["Year"] = 0;
        end["Year"] = 0;
        start["Week"] = dst->stDSTStart.nWeek;
        end["Week"] = dst->stDSTEnd.nWeek;
    } else {
        start["Year"] = dst->stDSTStart.nYear;
        end["Year"] = dst->stDSTEnd.nYear;
        start["Week"] = 0;
        end["Week"] = 0;
    }
    // Adds month, day, hour and minute, which are carried alike in both modes, to the two objects
    // begun above.
    Pack(tDst, bytesOf(dst), out);
    return kDone;
}

int Parse_Locales(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    if (info.nPart == kFirstPart) {
        auto* attr = binaryOut<QXDEV_SYSTEM_ATTR_CFG>(info);
        if (attr == nullptr) {
            return kRefused;
        }
        // A missing "TimeFormat" gives an empty text, which matches none of the patterns below and
        // so leaves both format fields alone.
        const std::string format = in["TimeFormat"].asString();
        // Date and clock are looked for separately, anywhere in the text, and an unknown pattern
        // keeps the old value. "yyyy/MM/dd HH:mm:ss" therefore leaves byDateFormat unchanged but
        // still sets byTimeFmt to 24 hours.
        if (format.find("yyyy-MM-dd") != std::string::npos) {
            attr->byDateFormat = kYearMonthDay;
        } else if (format.find("MM-dd-yyyy") != std::string::npos) {
            attr->byDateFormat = kMonthDayYear;
        } else if (format.find("dd-MM-yyyy") != std::string::npos) {
            attr->byDateFormat = kDayMonthYear;
        }
        // The search is case-sensitive, and it has to be, as the case of the letters is the sole
        // difference between the two clocks.
        if (format.find("HH") != std::string::npos) {
            attr->byTimeFmt = k24Hour;
        } else if (format.find("hh") != std::string::npos) {
            attr->byTimeFmt = k12Hour;
        }
        Parse(tLocales, in, bytesOf(attr));
        return kDone;
    }
    auto* dst = info.nPart == kSecondPart ? binaryOut<QXDEV_DST_CFG>(info) : nullptr;
    if (dst == nullptr) {
        return kRefused;
    }
    const Json::Value& start = in["DSTStart"];
    const Json::Value& end = in["DSTEnd"];
    // The same rule as in Packet_Locales: one week other than 0 selects week mode for both points.
    // An absent "Week" counts as 0.
    const bool byWeek = start["Week"].asInt() != 0 || end["Week"].asInt() != 0;
    const char* key = byWeek ? "Week" : "Year";
    // References bound to the week or the year fields, so that the two assignments below serve
    // both modes.
    int32_t& startField = byWeek ? dst->stDSTStart.nWeek : dst->stDSTStart.nYear;
    int32_t& endField = byWeek ? dst->stDSTEnd.nWeek : dst->stDSTEnd.nYear;
    // A value that is missing or not a whole number leaves its field as it was; the start and the
    // end are judged independently.
    if (start[key].isIntegral()) {
        startField = start[key].asInt();
    }
    if (end[key].isIntegral()) {
        endField = end[key].asInt();
    }
    // Packet_Locales tells the modes apart by the weeks alone. A week left over from an earlier
    // setting would make a record just given by date pack as week mode, with its years sent as 0.
    if (!byWeek) {
        dst->stDSTStart.nWeek = 0;
        dst->stDSTEnd.nWeek = 0;
    }
    Parse(tDst, in, bytesOf(dst));
    return kDone;
}

// ---------------------------------------------------------------------------
// Single-record names

// Reboot days: the record counts 0 never, 1 every day, 2..8 Sunday..Saturday;
// the table -1 never, 7 every day, 0..6 Sunday..Saturday (any other code is
// carried as the code less 2, and back).
constexpr int kNeverDay = 0;
constexpr int kEveryDay = 1;
constexpr int kFirstWeekDay = 2;

int Packet_AutoMaintain(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* cfg = binaryIn<QXDEV_AUTOMT_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    // Worked through: record code 0 gives -1, 1 gives 7, 2 gives 0 (Sunday) and 5 gives 3
    // (Wednesday).
    const int day = cfg->byAutoRebootDay;
    if (day == kNeverDay) {
        out["AutoRebootDay"] = -1;
    } else if (day == kEveryDay) {
        out["AutoRebootDay"] = 7;
    } else {
        out["AutoRebootDay"] = day - kFirstWeekDay;
    }
    Pack(tAutoMaintain, bytesOf(cfg), out);
    return kDone;
}

int Parse_AutoMaintain(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* cfg = binaryOut<QXDEV_AUTOMT_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    const Json::Value& day = in["AutoRebootDay"];
    // Without the member the stored day is kept; the hour is still read by the table below.
    if (present(day)) {
        const int64_t v = integerOf(day);
        // -1 and 7 must be picked out before the shift by 2, which would turn 7 into 9 instead of
        // the every-day code 1. An ordinary day such as 3 (Wednesday) becomes 5.
        if (v == -1) {
            cfg->byAutoRebootDay = kNeverDay;
        } else if (v == 7) {
            cfg->byAutoRebootDay = kEveryDay;
        } else {
            cfg->byAutoRebootDay = static_cast<uint8_t>(v + kFirstWeekDay);
        }
    }
    Parse(tAutoMaintain, in, bytesOf(cfg));
    return kDone;
}

int Packet_ChannelTitle(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    // The buffer is the title text itself, with no record around it, so mode, pointer and length
    // are tested here instead of through binaryIn. A negative length has to be refused before the
    // cast to size_t below makes it enormous.
    if (info.nMode != QX_FIX_MODE_BINARY || info.pInBuffer == nullptr || info.nInBufferLen < 0) {
        return kRefused;
    }
    packText(out["Name"], static_cast<const char*>(info.pInBuffer), static_cast<std::size_t>(info.nInBufferLen));
    return kDone;
}

int Parse_ChannelTitle(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    if (info.nMode != QX_FIX_MODE_BINARY || info.pOutBuffer == nullptr || info.nOutBufferLen < 0) {
        return kRefused;
    }
    // Without "Name" the caller's buffer stays untouched and the call still succeeds.
    if (present(in["Name"])) {
        parseFieldText(in["Name"], static_cast<char*>(info.pOutBuffer), static_cast<std::size_t>(info.nOutBufferLen));
    }
    return kDone;
}

// ---------------------------------------------------------------------------
// "RemoteDevice": one member "uuid:<channel>" per channel in use

constexpr const char* kChannelMemberFormat = "uuid:%d";

// The channel a member name stands for, or -1.
int channelOfMember(const std::string& name)
{
    int channel = -1;
    int consumed = 0;
    // %n stores how many characters were read but is not counted in the result, hence the
    // comparison with 1. The count must cover the whole name, which rejects "uuid:3x". Comparing
    // the digits after the five characters of "uuid:" with the number's plain form also rejects
    // "uuid:03", "uuid:+3" and "uuid: 3", so no two names can reach the same channel.
    if (std::sscanf(name.c_str(), "uuid:%d%n", &channel, &consumed) != 1 ||
        static_cast<std::size_t>(consumed) != name.size() || channel < 0 || channel >= QX_MAX_ENCODER_CHANNELS ||
        name.compare(5, std::string::npos, std::to_string(channel)) != 0) {
        return -1;
    }
    return channel;
}

int Packet_RemoteDevice(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* cfg = binaryIn<__DEV_ENCODER_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    // nChannelNum comes from the caller's record and bounds the loop over stuChannels, so it is
    // held to the array's size; a negative count packs no channel.
    const int count = std::clamp(cfg->nChannelNum, 0, QX_MAX_ENCODER_CHANNELS);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, kChannelMemberFormat, i);
        Json::Value& channel = out[name];
        Pack(tEncoderChannel, bytesOf(&cfg->stuChannels[i]), channel);
        // Set by hand because the "DeviceClass" row is ParseOnly; the byDeviceClass of the record
        // has no influence on the packet.
        channel["DeviceClass"] = "IPC";
    }
    return kDone;
}

int Parse_RemoteDevice(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* cfg = binaryOut<__DEV_ENCODER_CFG>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    // Each member fills the channel its name carries ("uuid:<channel>"); the
    // channels in use reach the highest one named. Giving the members to the
    // channels in key order instead ("uuid:10" sorts before "uuid:2") moved
    // every channel past the tenth onto another one when a table read from
    // the device was written back.
    int used = 0;
    for (const std::string& name : in.getMemberNames()) {
        const int channel = channelOfMember(name);
        // Members whose names are not in the exact form, or whose value is not present, are passed
        // over without failing the call.
        if (channel < 0 || !present(in[name])) {
            continue;
        }
        Parse(tEncoderChannel, in[name], bytesOf(&cfg->stuChannels[channel]));
        // The count is the highest channel plus one, not the number of members: "uuid:0" and
        // "uuid:3" give 4, and this loop does not touch channels 1 and 2.
        used = std::max(used, channel + 1);
    }
    // Always written, so a table without a usable member sets the count to 0.
    cfg->nChannelNum = used;
    return kDone;
}

// ---------------------------------------------------------------------------
// "Comm": one element per serial port

int Packet_Comm(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    const auto* cfg = binaryIn<QXDEV_COMM_CFG_EX>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    // One element per port: a record without ports leaves the table null.
    const uint32_t ports = std::min<uint32_t>(cfg->dwComPortNum, QX_MAX_COM_PORTS);
    // Both counts come from the record and are capped to its arrays, since they decide which
    // elements are read below.
    const uint32_t functions = std::min<uint32_t>(cfg->dwComFunctionNum, QX_MAX_COM_FUNCTIONS);
    for (uint32_t i = 0; i < ports; ++i) {
        const QX_COMM_ATTR& port = cfg->stComPort[i];
        Json::Value& element = out[i];
        packLine(port, element);
        // A function beyond the names the record holds has no name.
        if (port.protocol < functions) {
            // protocol is an index into the names of the record. With three functions, 0 to 2 give
            // their names and 3 gives the empty text.
            packText(element["ProtocolName"], cfg->szComFunctionName[port.protocol], sizeof cfg->szComFunctionName[0]);
        } else {
            element["ProtocolName"] = "";
        }
    }
    return kDone;
}

int Parse_Comm(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    auto* cfg = binaryOut<QXDEV_COMM_CFG_EX>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    // A table that is not an array counts as nothing to store: the record stays as it is and the
    // call succeeds.
    if (!isArray(in)) {
        return kDone;
    }
    // Elements beyond QX_MAX_COM_PORTS are ignored. Ports the array does not reach keep their
    // settings, and dwComPortNum is not updated from its size.
    const uint32_t ports = std::min<uint32_t>(in.size(), QX_MAX_COM_PORTS);
    // The names are looked up in the output record itself, so it must already hold
    // dwComFunctionNum and szComFunctionName when this is called; with a count of 0 no protocol
    // can be matched.
    const uint32_t functions = std::min<uint32_t>(cfg->dwComFunctionNum, QX_MAX_COM_FUNCTIONS);
    for (uint32_t i = 0; i < ports; ++i) {
        const Json::Value& element = in[i];
        QX_COMM_ATTR& port = cfg->stComPort[i];
        parseLine(element, port);
        if (present(element["ProtocolName"])) {
            const std::string name = element["ProtocolName"].asString();
            for (uint32_t f = 0; f < functions; ++f) {
                // strnlen stops at the end of the array, as a name that fills it completely has no
                // terminating zero.
                const std::string known(cfg->szComFunctionName[f], strnlen(cfg->szComFunctionName[f], sizeof cfg->szComFunctionName[f]));
                // Case does not matter, and a name the record does not know leaves port.protocol
                // as it was. The scan runs on after a match, so for a name listed twice the last
                // index stays.
                if (_stricmp(name.c_str(), known.c_str()) == 0) {
                    port.protocol = static_cast<uint8_t>(f);
                }
            }
        }
    }
    return kDone;
}


// ---------------------------------------------------------------------------
// "Ptz": the decoder line of one channel

const Row kDecoderRows[] = {
    CFGFIX_ROW(QX_PTZ_DECODER, address, "Address", UInt),
    CFGFIX_ROW(QX_PTZ_DECODER, matrixNumber, "NumberInMatrixs", UInt),
};
const Table tDecoder = table(kDecoderRows, sizeof(QX_PTZ_DECODER));

// The text protocol's keys of the decoder (the line settings and the
// protocol go by index there).
const Rename kDecoderRenames[] = {
    {"Ptz.Address", "Address", Carry::Copy},
    {"Ptz.MartixID", "NumberInMatrixs", Carry::Copy},
};

int Packet_Ptz(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    // In text mode the settings come as a document whose "Ptz" object holds indexes and codes; in
    // binary mode they come from one decoder of a QXDEV_COMM_CFG_EX. Both end in the same table
    // members.
    if (info.nMode == QX_FIX_MODE_TEXT) {
        Json::Value doc;
        if (!textIn(info, doc) || info.nChannel == -1) {
            return kRefused;
        }
        const Json::Value& ptz = doc["Ptz"];
        const Json::Value& names = ptz["DecProName"];
        const Json::Value& index = ptz["ProName"];
        // An index outside the list gives a null name.
        if (isArray(names) && present(index)) {
            out["ProtocolName"] = names[index.asInt()]["name"];
        }
        // Keys the text lacks are left out of the table rather than packed as null.
        for (const Rename& r : kDecoderRenames) {
            if (present(at(doc, r.text))) {
                demand(out, r.table) = at(doc, r.text);
            }
        }
        // Each of the four line settings is carried over only if its key is there. BaudBase 5,
        // DataBits 3, Parity 2 and StopBits 0 become [9600, 8, "Even", "1"]; without BaudBase the
        // first entry stays null, so the others keep their positions.
        if (present(ptz["BaudBase"])) {
            out["Attribute"][0] = baudRateOf(ptz["BaudBase"].asInt());
        }
        if (present(ptz["DataBits"])) {
            out["Attribute"][1] = ptz["DataBits"].asInt() + kDataBitsBase;
        }
        if (present(ptz["Parity"])) {
            out["Attribute"][2] = nameOf(mParities, ptz["Parity"].asInt());
        }
        const char* stop = present(ptz["StopBits"]) ? nameOf(mStopBits, ptz["StopBits"].asInt()) : nullptr;
        // An unknown stop-bit code has no name to send, so entry 3 is left unset.
        if (stop != nullptr) {
            out["Attribute"][3] = stop;
        }
        return kDone;
    }
    const auto* cfg = binaryIn<QXDEV_COMM_CFG_EX>(info);
    // The record holds the decoders of all channels, so nChannel is used directly as an index and
    // must lie within stDecoder.
    if (cfg == nullptr || info.nChannel < 0 || info.nChannel >= QX_MAX_PTZ_DECODERS) {
        return kRefused;
    }
    const QX_PTZ_DECODER& decoder = cfg->stDecoder[info.nChannel];
    Pack(tDecoder, bytesOf(&decoder), out);
    packLine(decoder, out);
    // A protocol beyond the device's names has no name.
    if (decoder.protocol < QX_MAX_DECODER_PROTOCOLS) {
        packText(out["ProtocolName"], cfg->szDecoderProtocolName[decoder.protocol], sizeof cfg->szDecoderProtocolName[0]);
    } else {
        out["ProtocolName"] = "";
    }
    return kDone;
}

int Parse_Ptz(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    if (info.nMode == QX_FIX_MODE_TEXT) {
        Json::Value doc;
        if (!textOut(info, doc)) {
            return kRefused;
        }
        // Without an object there is nothing to merge, so the document goes back unchanged. This
        // comes before the member lookups below, which need an object, and before the channel
        // test, so it also holds for channel -1.
        if (in.type() != Json::objectValue) {
            return textWriteBack(info, doc);
        }
        if (info.nChannel == -1) {
            return kRefused;
        }
        Json::Value& ptz = doc["Ptz"];
        RenameToText(kDecoderRenames, in, doc);
        const Json::Value& attribute = in["Attribute"];
        if (present(attribute)) {
            // Rates go into the text as indexes, like in the records: 9600 is written as 5 and an
            // unlisted rate as 9.
            ptz["BaudBase"] = baudIndexOf(integerOf(attribute[0]));
            ptz["DataBits"] = static_cast<Json::Int64>(dataBitsOf(attribute[1]));
            int code = 0;
            // valueOf reports whether the name is known; if not, the key in the document is left
            // alone instead of receiving a stale or zero code.
            if (valueOf(mParities, attribute[2].asString(), code)) {
                ptz["Parity"] = code;
            }
            if (valueOf(mStopBits, attribute[3].asString(), code)) {
                ptz["StopBits"] = code;
            }
        }
        // The list of protocol names is taken from the document being updated, so without
        // "DecProName" there the name cannot be resolved and "ProName" stays unchanged.
        const Json::Value& names = ptz["DecProName"];
        if (present(in["ProtocolName"]) && isArray(names)) {
            const std::string name = in["ProtocolName"].asString();
            for (Json::ArrayIndex i = 0; i < names.size(); ++i) {
                // The position of the first match, regardless of case, is what "ProName" stores:
                // the second name of the list gives 1.
                if (_stricmp(names[i]["name"].asString().c_str(), name.c_str()) == 0) {
                    ptz["ProName"] = i;
                    break;
                }
            }
        }
        return textWriteBack(info, doc);
    }
    auto* cfg = binaryOut<QXDEV_COMM_CFG_EX>(info);
    if (cfg == nullptr) {
        return kRefused;
    }
    // As in text mode, a table that is not an object changes nothing and succeeds, whatever the
    // channel is.
    if (in.type() != Json::objectValue) {
        return kDone;
    }
    if (info.nChannel < 0 || info.nChannel >= QX_MAX_PTZ_DECODERS) {
        return kRefused;
    }
    QX_PTZ_DECODER& decoder = cfg->stDecoder[info.nChannel];
    Parse(tDecoder, in, bytesOf(&decoder));
    parseLine(in, decoder);
    if (present(in["ProtocolName"])) {
        const std::string name = in["ProtocolName"].asString();
        // Just the names the record declares are compared, capped to the array. They must be in
        // the output record before the call, as in Parse_Comm; an unknown name keeps
        // decoder.protocol.
        const uint32_t count = std::min<uint32_t>(cfg->dwDecoderProtocolNum, QX_MAX_DECODER_PROTOCOLS);
        for (uint32_t p = 0; p < count; ++p) {
            const std::string known(cfg->szDecoderProtocolName[p],
                                    strnlen(cfg->szDecoderProtocolName[p], sizeof cfg->szDecoderProtocolName[p]));
            if (_stricmp(name.c_str(), known.c_str()) == 0) {
                decoder.protocol = static_cast<uint8_t>(p);
                break;
            }
        }
    }
    return kDone;
}

// The routines of the configurations that are all table, by their names.
constexpr PacketFn Packet_Language = packTable<QXDEV_SYSTEM_ATTR_CFG, tLanguage>;
constexpr ParseFn Parse_Language = parseTable<QXDEV_SYSTEM_ATTR_CFG, tLanguage>;
constexpr PacketFn Packet_MediaGlobal = packTable<QXDEV_SYSTEM_ATTR_CFG, tMediaGlobal>;
constexpr ParseFn Parse_MediaGlobal = parseTable<QXDEV_SYSTEM_ATTR_CFG, tMediaGlobal>;

// Pairs each configuration name with its two directions. The split of "General" and "Locales" by
// nPart happens inside their routines, so each has a single entry here.
const Routine kGeneralRoutines[] = {
    {"General", Packet_General, Parse_General},
    {"Locales", Packet_Locales, Parse_Locales},
    {"Language", Packet_Language, Parse_Language},
    {"AutoMaintain", Packet_AutoMaintain, Parse_AutoMaintain},
    {"ChannelTitle", Packet_ChannelTitle, Parse_ChannelTitle},
    {"RemoteDevice", Packet_RemoteDevice, Parse_RemoteDevice},
    {"MediaGlobal", Packet_MediaGlobal, Parse_MediaGlobal},
    {"Comm", Packet_Comm, Parse_Comm},
    {"Ptz", Packet_Ptz, Parse_Ptz},
};

// An entry with a slash is the part of a configuration that goes by table, the rest being done in
// its routine. "Comm/serial line" is listed once, although "Ptz" uses it too through packLine and
// parseLine.
const NamedTable kGeneralTables[] = {
    {"General/machine", &tMachine},
    {"Locales/attributes", &tLocales},
    {"Locales/daylight saving", &tDst},
    {"Language", &tLanguage},
    {"AutoMaintain", &tAutoMaintain},
    {"MediaGlobal", &tMediaGlobal},
    {"RemoteDevice/channel", &tEncoderChannel},
    {"Comm/serial line", &tSerialLine},
    {"Ptz", &tDecoder},
};

}  // namespace

// Ties the routines and tables together under one name; they sit in the unnamed namespace and
// cannot be named from other source files.
const Group kGeneralGroup = group(kGeneralRoutines, kGeneralTables);

}  // namespace cfgfix
