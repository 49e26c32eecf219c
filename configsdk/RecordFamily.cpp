// The record plan of a channel, its holiday sections and the record mask map;
// the lists of recording devices; holiday schedules; record capabilities.
#include "configsdk/RecordFamily.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// Converts record configurations between the device's JSON text and fixed C structures. The Parse
// functions check the caller's buffer, read the text through ReadAnswer and fill the structures;
// the Packet functions build a Json::Value from them and write it as text. A recording plan passes
// through ParseRecord and PacketRecord, where the record mask of each section changes between the
// device's bit order and the plan's. The two device lists share parseList and differ in their
// member names and in the function that reads one entry. The entry points return 0 for input they
// refuse, and a table or list that is absent still counts as success.
constexpr int kWeekDays = 7;
constexpr int kSectionsPerDay = 6;
// The row just after the seven weekdays (0 to 6) in the same "TimeSection" array.
constexpr int kHolidayRow = 7;
// Bounds the index into stuDevice in parseList, so it must not exceed the length of that array in
// either list type.
constexpr int kListEntries = 256;

// True only for a member that exists and is not null, which lets a caller leave its field alone
// instead of storing the conversion of a null. The type is tested first, so the name is looked up
// in objects only.
bool present(const Json::Value& v, const char* name)
{
    return v.type() == Json::objectValue && v.isMember(name) && !v[name].isNull();
}

// The section text in its usual shape ("%d %02d:%02d:%02d-%02d:%02d:%02d"
// with two digits per time field), read without the scanner; false for any
// other shape, which the scanner then reads.
bool readUsualSection(const char* p, tagCFG_TIME_SECTION& s)
{
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    int64_t mask = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        mask = mask * 10 + (*p - '0');
    }
    // At most nine digits pass, so the largest mask, 999999999, fits in an int32_t with either
    // sign; longer ones are left to the scanner. The increment also steps over the space, so p
    // then stands on the first hour digit.
    if (digits == 0 || digits > 9 || *p++ != ' ') {
        return false;
    }
    int32_t fields[6];
    constexpr char kAfter[] = {':', ':', '-', ':', ':'};
    for (int i = 0; i < 6; ++i) {
        // The tests run from left to right and stop at the first mismatch, so a text that ends
        // early fails on its terminator before anything beyond it is read. The sixth field has no
        // separator to check, and what follows it is ignored. Only digits are required: an hour of
        // 99 passes as it stands.
        if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9' || (i < 5 && p[2] != kAfter[i])) {
            return false;
        }
        fields[i] = (p[0] - '0') * 10 + (p[1] - '0');
        // Two digits and a separator, or just the two digits of the last field.
        p += i < 5 ? 3 : 2;
    }
    // The section is written only now, after the whole text has matched, so a false return leaves
    // it untouched for the scanner. "1 08:30:00-17:45:59" gives mask 1 and the fields 8, 30, 0,
    // 17, 45, 59; a mask of "-1" is stored as 0xFFFFFFFF.
    s.dwRecordMask = static_cast<uint32_t>(static_cast<int32_t>(negative ? -mask : mask));
    s.nBeginHour = fields[0];
    s.nBeginMin = fields[1];
    s.nBeginSec = fields[2];
    s.nEndHour = fields[3];
    s.nEndMin = fields[4];
    s.nEndSec = fields[5];
    return true;
}

// A section text, its mask turned into the plan's bit order; a non-text
// leaves the section cleared.
void readPlanSection(const Json::Value& v, tagCFG_TIME_SECTION& s)
{
    if (!v.isString()) {
        return;
    }
    if (!readUsualSection(v.asCString(), s)) {
        getTimeScheduleFromStr(s, v.asCString());
    }
    // Runs once, after whichever reader took the text, since both leave the mask as the text has
    // it.
    s.dwRecordMask = RecordMaskFromDevice(s.dwRecordMask);
}

// The inverse of readPlanSection. The mask is converted in a copy, so the caller's record keeps
// the plan's bit order.
void writePlanSection(Json::Value& v, const tagCFG_TIME_SECTION& s)
{
    tagCFG_TIME_SECTION device = s;
    device.dwRecordMask = RecordMaskToDevice(s.dwRecordMask);
    // "%d %02d:%02d:%02d-%02d:%02d:%02d" without the formatter; other
    // values through the general writer.
    if (!detail::WriteUsualSection(device, v)) {
        SetTimeSection(v, device);
    }
}

// Copies a text member into a field of size bytes, always terminated.
void copyText(const Json::Value& v, const char* name, char* field, std::size_t size)
{
    // A missing or null member leaves the field as it was; parseList hands over zeroed entries, so
    // there it stays an empty string.
    if (!present(v, name)) {
        return;
    }
    const std::string text = v[name].asString();
    // One byte is kept for the terminator: a text of 10 bytes going into a field of 8 is cut to 7.
    // The size must be at least 1, because 0 - 1 would wrap to a huge length.
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Gives PacketRecord the signature PacketWith takes, turning its result of 1 into true. The
// pointer must refer to a whole tagCFG_RECORD_INFO.
bool writeRecordEntry(const void* record, Json::Value& out)
{
    return PacketRecord(*static_cast<const tagCFG_RECORD_INFO*>(record), out) == 1;
}

Descriptor recordDescriptor()
{
    Descriptor d;
    d.form = Form::ChannelTable;
    d.size = sizeof(tagCFG_RECORD_INFO);
    d.clear = true;
    // Taken with offsetof, so it follows the structure if fields before nChannelID change.
    d.channelOffset = offsetof(tagCFG_RECORD_INFO, nChannelID);
    d.shape = PacketShape::ObjectWhenExact;  // one and a half plans: an array of one
    return d;
}

// The count of a device list is the index of its last named entry + 1.
// (Counted as the number of names present, entries keep their index: a named
// entry past one without a name would lie beyond the count, lost to its
// reader.)
template <typename List, typename ReadEntry>
int parseList(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength, const char* member,
              const char* entryName, const char* nameMember, ReadEntry readEntry)
{
    // A buffer that is too small is refused before anything is written to it. Past this point the
    // buffer is cleared, so text that cannot be read leaves zeros rather than old data.
    if (text == nullptr || out == nullptr || outLength < sizeof(List)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    // The list is built in its own heap block and copied out once complete; the unique_ptr frees
    // it on every way out.
    auto work = std::make_unique<List>();
    std::memset(work.get(), 0, sizeof(List));
    // A root that is not an object, or one without the member, ends as an empty list: count 0 and
    // a return of 1.
    const Json::Value& list = root.type() == Json::objectValue ? root[member] : Json::Value::nullSingleton();
    if (list.type() == Json::arrayValue) {
        const Json::ArrayIndex n = std::min<Json::ArrayIndex>(list.size(), kListEntries);
        for (Json::ArrayIndex i = 0; i < n; ++i) {
            const Json::Value& element = list[i];
            if (element.type() != Json::objectValue) {
                // The slot of a skipped element stays zeroed and later elements keep their own
                // index.
                continue;
            }
            const Json::Value& entry = element[entryName];
            if (entry.type() == Json::objectValue) {
                readEntry(entry, work->stuDevice[i]);
                // With names at indexes 0 and 2 only, the count becomes 3 and slot 1 is an unnamed
                // entry within it. With a name at index 0 only, the count is 1, even if entry 1
                // filled other fields.
                if (present(entry, nameMember)) {
                    work->nCount = static_cast<int32_t>(i) + 1;
                }
            }
        }
    }
    // A bytewise copy, so List must stay a plain structure without owning members.
    std::memcpy(out, work.get(), sizeof(List));
    if (returnedLength != nullptr) {
        *returnedLength = sizeof(List);
    }
    return 1;
}

}  // namespace

// Sets only what the plan holds, so the caller must pass a cleared record; Record_Common_Parse
// clears its whole buffer first. A plan that is not an object sets just the protocol version and
// still returns 1.
int ParseRecord(const Json::Value& in, tagCFG_RECORD_INFO& info)
{
    info.nProtocolVer = 3;
    if (in.type() != Json::objectValue) {
        return 1;
    }
    info.nPreRecTime = in["PreRecord"].asInt();
    info.bRedundancyEn = in["Redundancy"].asBool();
    const Json::Value& rows = in["TimeSection"];
    if (rows.type() == Json::arrayValue) {
        // A table with fewer than seven rows fills the days it has and leaves the others as they
        // were.
        for (int day = 0; day < kWeekDays && static_cast<Json::ArrayIndex>(day) < rows.size(); ++day) {
            const Json::Value& row = rows[static_cast<Json::ArrayIndex>(day)];
            // Asks for six sections whatever the row's length: an index past its end yields a
            // null, which readPlanSection skips. A row that is not an array ends the loop at once.
            for (int i = 0; i < kSectionsPerDay && row.type() == Json::arrayValue; ++i) {
                readPlanSection(row[static_cast<Json::ArrayIndex>(i)], info.stuTimeSection[day][i]);
            }
        }
    }
    // An eighth row is what marks a holiday schedule. With 7 rows the flag is false and
    // "HolidayEnable" is not read; with 8 it is true, even if that row is not an array and its
    // sections stay cleared.
    info.abHolidaySchedule = rows.type() == Json::arrayValue && rows.size() > kWeekDays;
    if (info.abHolidaySchedule) {
        const Json::Value& row = rows[kHolidayRow];
        for (int i = 0; i < kSectionsPerDay && row.type() == Json::arrayValue; ++i) {
            readPlanSection(row[static_cast<Json::ArrayIndex>(i)], info.stuHolTimeSection[i]);
        }
        info.bHolidayEn = in["HolidayEnable"].asBool();
    }
    // Without a stream the field keeps the caller's value, which is 0 in a cleared record.
    if (present(in, "Stream")) {
        info.nStreamType = static_cast<int32_t>(in["Stream"].asUInt());
    }
    return 1;
}

// Writes all seven weekdays with six sections each, cleared ones included, so the row index always
// matches the day when ParseRecord reads the table back.
int PacketRecord(const tagCFG_RECORD_INFO& info, Json::Value& out)
{
    out[Json::StaticString("PreRecord")] = info.nPreRecTime;
    out[Json::StaticString("Redundancy")] = info.bRedundancyEn;
    Json::Value& rows = out[Json::StaticString("TimeSection")];
    for (int day = 0; day < kWeekDays; ++day) {
        for (int i = 0; i < kSectionsPerDay; ++i) {
            writePlanSection(rows[day][i], info.stuTimeSection[day][i]);
        }
    }
    // Without the flag the array ends at seven rows, which ParseRecord takes as a plan with no
    // holiday schedule.
    if (info.abHolidaySchedule) {
        out[Json::StaticString("HolidayEnable")] = info.bHolidayEn;
        for (int i = 0; i < kSectionsPerDay; ++i) {
            writePlanSection(rows[kHolidayRow][i], info.stuHolTimeSection[i]);
        }
    }
    // A negative stream type leaves "Stream" out of the text; 0 is a value and is written.
    if (info.nStreamType >= 0) {
        out[Json::StaticString("Stream")] = info.nStreamType;
    }
    return 1;
}

// The plan of one channel ("channel" 0 or above, or absent) reads the table
// as one object, whatever it holds; a negative channel reads every element
// of an array table.
int Record_Common_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_RECORD_INFO)) {
        return 0;
    }
    // ParseRecord leaves fields without a JSON member untouched, so this clearing is what makes
    // them zero.
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root) || !detail::ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    // An absent table is a success with a returned length of 0, so the caller tells it from a
    // filled record by the length and not by the result.
    if (table.isNull()) {
        detail::SetReturned(returnedLength, 0);
        return 1;
    }
    auto* records = static_cast<tagCFG_RECORD_INFO*>(out);
    // An absent "channel" converts to 0 and so takes the single-record path below.
    const int32_t channel = root["channel"].asInt();
    if (channel >= 0) {
        records[0].nChannelID = channel;
        ParseRecord(table, records[0]);
        detail::SetReturned(returnedLength, sizeof(tagCFG_RECORD_INFO));
        return 1;
    }
    if (table.type() != Json::arrayValue) {
        return 0;
    }
    // Elements that do not fit are dropped: 16 channels into room for 4 plans give 4 records and a
    // returned length of four plans. An empty array gives 0.
    const std::size_t count = std::min<std::size_t>(table.size(), outLength / sizeof(tagCFG_RECORD_INFO));
    for (std::size_t i = 0; i < count; ++i) {
        // In a full table the element's position is its channel number.
        records[i].nChannelID = static_cast<int32_t>(i);
        ParseRecord(table[static_cast<Json::ArrayIndex>(i)], records[i]);
    }
    detail::SetReturned(returnedLength, count * sizeof(tagCFG_RECORD_INFO));
    return 1;
}

int Record_Common_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // Built at the first call and reused by later ones; the language makes this initialization
    // safe when several threads arrive together.
    static const Descriptor d = recordDescriptor();
    return PacketWith(d, writeRecordEntry, in, inLength, out, outLength);
}

// An entry counts towards the list's length by its "Name". Members that are absent leave zeros,
// because parseList works on a cleared list.
int Comm_VideoInDev_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return parseList<tagCFG_VIDEOIN_DEVICE_LIST>(text, out, outLength, returnedLength, "VideoInDevGroup", "VideoInDev",
                                                 "Name", [](const Json::Value& e, tagCFG_VIDEOIN_DEVICE& d) {
                                                     copyText(e, "Name", d.szName, sizeof d.szName);
                                                     copyText(e, "ID", d.szID, sizeof d.szID);
                                                     copyText(e, "Type", d.szType, sizeof d.szType);
                                                     copyText(e, "IP", d.szIP, sizeof d.szIP);
                                                     if (present(e, "TotalChan")) {
                                                         d.nTotalChan = e["TotalChan"].asInt();
                                                     }
                                                     if (present(e, "TotalAlarmChan")) {
                                                         d.nTotalAlarmChan = e["TotalAlarmChan"].asInt();
                                                     }
                                                     if (present(e, "Status")) {
                                                         d.byStatus = static_cast<uint8_t>(e["Status"].asInt());
                                                     }
                                                 });
}

// Same path as Comm_VideoInDev_Parse, but here "DevName" decides how far the count reaches.
int Comm_DevRecordGroup_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return parseList<tagCFG_DEVICE_RECORD_LIST>(text, out, outLength, returnedLength, "DevRecordGroup", "DevRecord",
                                                "DevName", [](const Json::Value& e, tagCFG_DEVICE_RECORD& d) {
                                                    copyText(e, "DevName", d.szDevName, sizeof d.szDevName);
                                                    copyText(e, "DevIP", d.szDevIP, sizeof d.szDevIP);
                                                    copyText(e, "ChanID", d.szChanID, sizeof d.szChanID);
                                                    copyText(e, "ChanName", d.szChanName, sizeof d.szChanName);
                                                    copyText(e, "StoragePosition", d.szStoragePosition,
                                                             sizeof d.szStoragePosition);
                                                    if (present(e, "Status")) {
                                                        d.byStatus = static_cast<uint8_t>(e["Status"].asInt());
                                                    }
                                                });
}

// A null entry leaves the schedule untouched and still returns 1.
int Holiday_Schedule_Parse_Single(const Json::Value& in, tagCFG_HOLIDAY_SCHEDULE& s)
{
    if (in.isNull()) {
        return 1;
    }
    // The text numbers channels from 1 and the record from 0: "Chn" 1 becomes 0, and a missing
    // "Chn" becomes -1.
    s.nChannel = in["Chn"].asInt() - 1;
    s.bEnable = in["En"].asInt() != 0;
    const Json::Value& months = in["MonthSchedule"];
    if (months.type() == Json::arrayValue) {
        // Bounded by both the array and the twelve months of the record; months the text lacks
        // keep their value.
        for (Json::ArrayIndex i = 0; i < months.size() && i < 12; ++i) {
            s.dwMonthSchedule[i] = months[i].asUInt();
        }
    }
    GetJsonTimeGroup(in["TimeSectionGroup"], s.stuTimeSection, kSectionsPerDay);
    return 1;
}

int Holiday_Schedule_Packet_Single(Json::Value& out, const tagCFG_HOLIDAY_SCHEDULE& s)
{
    // Undoes the shift made when parsing. The channel is widened before the addition, so
    // 2147483647 becomes 2147483648 instead of overflowing.
    out["Chn"] = static_cast<Json::Int64>(s.nChannel) + 1;
    out["En"] = s.bEnable;
    for (Json::ArrayIndex i = 0; i < 12; ++i) {
        out["MonthSchedule"][i] = static_cast<Json::UInt>(s.dwMonthSchedule[i]);
    }
    SetJsonTimeGroup(out["TimeSectionGroup"], s.stuTimeSection, kSectionsPerDay);
    return 1;
}

int Holiday_Schedule_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(tagCFG_HOLIDAY_SCHEDULE)) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    auto* records = static_cast<tagCFG_HOLIDAY_SCHEDULE*>(out);
    const Json::Value& list = root.type() == Json::objectValue ? root["HolidaySchedule"] : Json::Value::nullSingleton();
    std::size_t count = 0;
    if (list.type() == Json::arrayValue) {
        // Only whole records that fit are filled; the length check above guarantees room for at
        // least one, which the single-object case relies on.
        count = std::min<std::size_t>(list.size(), outLength / sizeof(tagCFG_HOLIDAY_SCHEDULE));
        for (std::size_t i = 0; i < count; ++i) {
            Holiday_Schedule_Parse_Single(list[static_cast<Json::ArrayIndex>(i)], records[i]);
        }
    } else if (list.type() == Json::objectValue) {
        // A lone object is accepted in place of an array and read as one schedule.
        Holiday_Schedule_Parse_Single(list, records[0]);
        count = 1;
    }
    if (returnedLength != nullptr) {
        *returnedLength = static_cast<unsigned int>(count * sizeof(tagCFG_HOLIDAY_SCHEDULE));
    }
    return 1;
}

int Holiday_Schedule_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // Less than one whole schedule writes nothing: a "null" text would be
    // stored over the device's schedules.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_HOLIDAY_SCHEDULE)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    const auto* records = static_cast<const tagCFG_HOLIDAY_SCHEDULE*>(in);
    Json::Value root;
    // The division drops a trailing partial record: two and a half schedules write two. Even a
    // single schedule is written as an array of one.
    for (std::size_t i = 0; i < inLength / sizeof(tagCFG_HOLIDAY_SCHEDULE); ++i) {
        Holiday_Schedule_Packet_Single(root["HolidaySchedule"][static_cast<Json::ArrayIndex>(i)], records[i]);
    }
    return WriteText(root, out, outLength);
}

int Record_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // The size must match exactly; unlike the other parsers here, a larger buffer is refused too.
    if (text == nullptr || out == nullptr || outLength != sizeof(tagCFG_RECORD_CAPS)) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    bool result = true;
    if (present(root, "result")) {
        const Json::Value& r = root["result"];
        // Accepts a boolean or a text in any letter case, so true and "TRUE" both pass, while a
        // number such as 1 reads as "1" and fails. An absent or null "result" counts as true.
        result = strcasecmp(r.isBool() ? (r.asBool() ? "true" : "false") : r.asString().c_str(), "true") == 0;
    }
    const Json::Value& caps = root.type() == Json::objectValue ? AnswerCaps(root) : Json::Value::nullSingleton();
    // Without capabilities neither the buffer nor the returned length is touched, and the return
    // value still follows "result" alone.
    if (!caps.isNull()) {
        // Filled apart and copied whole, so a capability missing from the text overwrites the
        // caller's old value with false or 0.
        tagCFG_RECORD_CAPS c{};
        c.bSupportHoliday = caps["SupportHoliday"].asBool();
        c.bSupportExtraRecordMode = caps["SupportExtraRecordMode"].asBool();
        c.dwMaxPreRecordTime = caps["MaxPreRecordTime"].asUInt();
        c.dwMaxRemoteBitrate = caps["MaxRemoteBitrate"].asUInt();
        c.dwMaxRemoteRawBitrate = caps["MaxRemoteRawBitrate"].asUInt();
        c.dwMaxStreams = caps["MaxStreams"].asUInt();
        std::memcpy(out, &c, sizeof c);
        if (returnedLength != nullptr) {
            *returnedLength = sizeof c;
        }
    }
    return result ? 1 : 0;
}

}  // namespace ConfigSdk
