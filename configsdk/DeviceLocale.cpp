// Device-wide settings of one record each: the time format and daylight
// saving ("Locales"), the interface language ("Language"), time
// synchronisation ("NTP") and the maintenance schedule ("AutoMaintain").
#include <strings.h>

#include <cstring>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_device.h"
#include "netsdk/transport/platform/SdkTables.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// Copies the leading four bytes out instead of dereferencing an int32_t pointer, because p is an
// untyped caller pointer with no promised alignment. Both callers check that at least four bytes
// are there before they call.
int32_t callerSizeWord(const void* p)
{
    int32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One versioned record for the whole device: the table is read into a
// working record of the full declaration, which goes to the caller through
// the size-aware copy. A null table leaves the caller's record as it was.
void readNtp(const Json::Value& t, tagCFG_NTP_INFO& n)
{
    // Each member is assigned only when its key is present, so a key the device leaves out keeps
    // the value the record already had.
    if (detail::Present(t["Enable"])) {
        n.bEnable = t["Enable"].asBool() ? 1 : 0;
    }
    detail::TextIfPresent(t["Address"], n.szAddress);
    detail::TextIfPresent(t["TimeZoneDesc"], n.szTimeZoneDesc);
    if (detail::Present(t["Port"])) {
        n.nPort = t["Port"].asInt();
    }
    if (detail::Present(t["UpdatePeriod"])) {
        n.nUpdatePeriod = t["UpdatePeriod"].asUInt();
    }
    if (detail::Present(t["TimeZone"])) {
        n.nTimeZone = t["TimeZone"].asUInt();
    }
}

}  // namespace

// Shared reading path for records whose first word is their own size. The answer is opened, its
// table checked against kind, read fills a zeroed working record, and only the final copy touches
// out. Every return of 0 therefore leaves the caller's record and returnedLength unchanged.
int detail::ParseOneVersioned(const ParamCopy::Layout& layout, Json::ValueType kind, LocalReader read, const char* text,
                             void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < 4) {
        return 0;
    }
    // The caller states its record size in the record itself, and that number later bounds the
    // copy, so it has to lie between 1 and outLength. With outLength 100, a size word of 100
    // passes, while 120, 0 or -1 fails.
    const int32_t callerSize = callerSizeWord(out);
    if (callerSize < 1 || static_cast<uint32_t>(callerSize) > outLength) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root) || !detail::ResultTrue(root)) {
        return 0;
    }
    // The table is a reference, so root has to stay alive until read has finished with it.
    const Json::Value& table = AnswerTable(root);
    // A null table counts as success with a returned length of 0, which lets the caller tell an
    // absent setting from a failed call.
    if (table.isNull()) {
        if (returnedLength != nullptr) {
            *returnedLength = 0;
        }
        return 1;
    }
    // The readers do not check the type themselves: they look up members by name or take the value
    // as a string. This test is what makes those calls valid, so kind has to match what the reader
    // does.
    if (table.type() != kind) {
        return 0;
    }
    // The working record has the full layout.size even when the caller's record is shorter, so a
    // reader may assign any member without asking which version the caller was built with.
    std::vector<uint8_t> local(layout.size, 0);
    ParamCopy::Prepare(layout, local.data());
    if (!read(table, local.data())) {
        return 0;
    }
    // Both sizes go to the copy because they can differ. With a layout of 64 bytes and a caller
    // record of 40, the copy is told 40 for the destination, and 40 is also the length reported
    // below.
    ParamCopy::Copy(layout, local.data(), layout.size, out, static_cast<uint32_t>(callerSize));
    if (returnedLength != nullptr) {
        *returnedLength = static_cast<unsigned int>(callerSize);
    }
    return 1;
}

// The first record only, whatever follows it; only the text and its zero
// are written. Input without a whole record, or a record that builds
// nothing, writes no text: "null" would be stored over the device's table.
int detail::PacketOneVersioned(const ParamCopy::Layout& layout, LocalWriter write, const void* in, unsigned int inLength,
                              char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < 4) {
        return 0;
    }
    // The size word must describe bytes that were really passed in, since the copy below uses it
    // as the length of its source.
    const int32_t callerSize = callerSizeWord(in);
    if (callerSize < 1 || static_cast<uint32_t>(callerSize) > inLength) {
        return 0;
    }
    // Zeroing and preparing come before the copy, so members that a shorter caller record does not
    // reach still have defined values when write reads them.
    std::vector<uint8_t> local(layout.size, 0);
    ParamCopy::Prepare(layout, local.data());
    ParamCopy::Copy(layout, in, static_cast<uint32_t>(callerSize), local.data(), layout.size);
    Json::Value doc;
    write(local.data(), doc);
    // A writer refuses a record by leaving doc untouched. writeLanguage does so for an index
    // outside its table, and the call then returns 0 before out is written.
    if (doc.isNull()) {
        return 0;
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

namespace {

// Reads one end of the daylight saving period; readLocales calls it for the start and again for
// the end. The six numbers are stored as received, with no range check.
void readDst(const Json::Value& v, AV_CFG_DSTTime& t)
{
    t.nYear = v["Year"].asInt();
    t.nMonth = v["Month"].asInt();
    t.nWeek = v["Week"].asInt();
    t.nDay = v["Day"].asInt();
    t.nHour = v["Hour"].asInt();
    t.nMinute = v["Minute"].asInt();
}

void writeDst(const AV_CFG_DSTTime& t, Json::Value& v)
{
    v["Year"] = t.nYear;
    v["Month"] = t.nMonth;
    v["Week"] = t.nWeek;
    v["Day"] = t.nDay;
    v["Hour"] = t.nHour;
    v["Minute"] = t.nMinute;
}

// Assigns every member without a presence test. That costs the caller nothing, because p is the
// working record of ParseOneVersioned and starts from zeros.
bool readLocales(const Json::Value& table, void* p)
{
    auto& l = *static_cast<AV_CFG_Locales*>(p);
    detail::Text(table["TimeFormat"], l.szTimeFormat);
    l.bDSTEnable = table["DSTEnable"].asBool() ? 1 : 0;
    readDst(table["DSTStart"], l.stDSTStart);
    readDst(table["DSTEnd"], l.stDSTEnd);
    return true;
}

void writeLocales(const void* p, Json::Value& doc)
{
    const auto& l = *static_cast<const AV_CFG_Locales*>(p);
    doc["TimeFormat"] = detail::Str(l.szTimeFormat);
    doc["DSTEnable"] = l.bDSTEnable != 0;
    writeDst(l.stDSTStart, doc["DSTStart"]);
    writeDst(l.stDSTEnd, doc["DSTEnd"]);
}

// Turns the language name into its position in g_pszLanguage, ignoring case. The name is known to
// be a string because Device_Language_Parse asks for Json::stringValue. A name with no match
// leaves the index at 0.
bool readLanguage(const Json::Value& table, void* p)
{
    auto& l = *static_cast<AV_CFG_Language*>(p);
    l.nLanguage = 0;
    const char* text = table.asCString();
    // The limit of 38 has to agree with the length of g_pszLanguage and with the range test in
    // writeLanguage. The position is the value callers store, so reordering the table would change
    // the meaning of their saved records.
    for (int i = 0; i < 38; ++i) {
        if (strcasecmp(text, g_pszLanguage[i]) == 0) {
            l.nLanguage = i;
            break;
        }
    }
    return true;
}

void writeLanguage(const void* p, Json::Value& doc)
{
    const auto& l = *static_cast<const AV_CFG_Language*>(p);
    // Valid indexes are 0 to 37. For 38 or -1, doc stays null and PacketOneVersioned returns 0
    // instead of looking past the table.
    if (l.nLanguage >= 0 && l.nLanguage < 38) {
        doc = g_pszLanguage[l.nLanguage];
    }
}

bool readAutoMaintain(const Json::Value& t, void* p)
{
    auto& m = *static_cast<AV_CFG_AutoMaintain*>(p);
    m.nAutoRebootDay = t["AutoRebootDay"].asInt();
    m.nAutoRebootHour = t["AutoRebootHour"].asInt();
    m.nAutoRebootMinute = t["AutoRebootMinute"].asInt();
    m.nAutoShutdownDay = t["AutoShutdownDay"].asInt();
    m.nAutoShutdownHour = t["AutoShutdownHour"].asInt();
    m.nAutoShutdownMinute = t["AutoShutdownMinute"].asInt();
    m.nAutoStartUpDay = t["AutoStartUpDay"].asInt();
    m.nAutoStartUpHour = t["AutoStartUpHour"].asInt();
    m.nAutoStartUpMinute = t["AutoStartUpMinute"].asInt();
    // Flags are normalised to 1 or 0 here, and the writer turns any non-zero value back into true.
    m.bAutoRebootEnable = t["AutoRebootEnable"].asBool() ? 1 : 0;
    return true;
}

void writeAutoMaintain(const void* p, Json::Value& d)
{
    const auto& m = *static_cast<const AV_CFG_AutoMaintain*>(p);
    d["AutoRebootDay"] = m.nAutoRebootDay;
    d["AutoRebootHour"] = m.nAutoRebootHour;
    d["AutoRebootMinute"] = m.nAutoRebootMinute;
    d["AutoShutdownDay"] = m.nAutoShutdownDay;
    d["AutoShutdownHour"] = m.nAutoShutdownHour;
    d["AutoShutdownMinute"] = m.nAutoShutdownMinute;
    d["AutoStartUpDay"] = m.nAutoStartUpDay;
    d["AutoStartUpHour"] = m.nAutoStartUpHour;
    d["AutoStartUpMinute"] = m.nAutoStartUpMinute;
    d["AutoRebootEnable"] = m.bAutoRebootEnable != 0;
}

}  // namespace

int Device_Locales_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return detail::ParseOneVersioned(ParamCopy::kLocales, Json::objectValue, readLocales, text, out, outLength,
                                    returnedLength);
}

int Device_Locales_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return detail::PacketOneVersioned(ParamCopy::kLocales, writeLocales, in, inLength, out, outLength);
}

int Device_Language_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // The language table is a bare string, not an object with members, so the expected kind
    // differs from that of the locale and maintenance tables.
    return detail::ParseOneVersioned(ParamCopy::kLanguage, Json::stringValue, readLanguage, text, out, outLength,
                                    returnedLength);
}

int Device_Language_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return detail::PacketOneVersioned(ParamCopy::kLanguage, writeLanguage, in, inLength, out, outLength);
}

int Device_AutoMaintain_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return detail::ParseOneVersioned(ParamCopy::kAutoMaintain, Json::objectValue, readAutoMaintain, text, out, outLength,
                                    returnedLength);
}

int Device_AutoMaintain_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return detail::PacketOneVersioned(ParamCopy::kAutoMaintain, writeAutoMaintain, in, inLength, out, outLength);
}

CONFIGSDK_OBJECT_ANSWER(Device_NTP_Parse, tagCFG_NTP_INFO, Fails, readNtp)

int Device_NTP_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // This record has no size word to consult, so the input length must equal the structure
    // exactly; a shorter or longer buffer is refused.
    if (in == nullptr || inLength != sizeof(tagCFG_NTP_INFO) || out == nullptr || outLength == 0) {
        return 0;
    }
    const auto& n = *static_cast<const tagCFG_NTP_INFO*>(in);
    Json::Value doc;
    doc["Enable"] = n.bEnable != 0;
    doc["Address"] = detail::Str(n.szAddress);
    doc["Port"] = n.nPort;
    // The period is read as an unsigned number and written as its value: a
    // period above 2^31 - 1 written as a signed 32-bit number would reach the
    // device as a negative period.
    doc["UpdatePeriod"] = static_cast<Json::Int64>(n.nUpdatePeriod);
    doc["TimeZone"] = n.nTimeZone;
    doc["TimeZoneDesc"] = detail::Str(n.szTimeZoneDesc);
    return WriteText(doc, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk
