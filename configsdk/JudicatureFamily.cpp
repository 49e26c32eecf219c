// "Judicature": the case information of judicial recording, per channel. The
// packet writes the first channel at the root and every channel, the first
// again, under "ExChannels", so devices that read either place see it.
#include <algorithm>
#include <cstring>
#include <string>

#include "configsdk/Contract.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/RecordFamily.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// Bounds the index into stuCustomCases on both paths, so it must not exceed that array's length.
constexpr int kMaxCustomCases = 16;

// The type test comes first because isMember needs an object; a member holding JSON null counts as
// absent.
bool present(const Json::Value& v, const char* name)
{
    return v.type() == Json::objectValue && v.isMember(name) && !v[name].isNull();
}

// An absent or null member leaves the field alone; one that is not a string empties it. Text is
// cut to make room for the zero, so 300 bytes into a 256-byte field keep 255. A size of 0 would
// wrap in size - 1 and must not be passed.
void readText(const Json::Value& v, const char* name, char* field, std::size_t size)
{
    if (!present(v, name)) {
        return;
    }
    const std::string text = v[name].isString() ? v[name].asString() : std::string();
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

template <std::size_t N>
std::string textOf(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// The six case items: member name, text field, OSD switch.
struct Item {
    const char* name;
    std::size_t textOffset;
    std::size_t osdOffset;
};
// Parse and packet both walk this table. The accessors below cast without a check, so a row's text
// offset must lead to at least kItemText chars and its OSD offset to a bool.
constexpr Item kItems[] = {
    {"CaseNo", offsetof(tagCFG_JUDICATURE_INFO, szCaseNo), offsetof(tagCFG_JUDICATURE_INFO, bCaseNoOsdEn)},
    {"Title", offsetof(tagCFG_JUDICATURE_INFO, szCaseTitle), offsetof(tagCFG_JUDICATURE_INFO, bCaseTitleOsdEn)},
    {"OfficialMan", offsetof(tagCFG_JUDICATURE_INFO, szOfficer), offsetof(tagCFG_JUDICATURE_INFO, bOfficerOsdEn)},
    {"Position", offsetof(tagCFG_JUDICATURE_INFO, szLocation), offsetof(tagCFG_JUDICATURE_INFO, bLocationOsdEn)},
    {"RelatedMan", offsetof(tagCFG_JUDICATURE_INFO, szRelatedMan), offsetof(tagCFG_JUDICATURE_INFO, bRelatedManOsdEn)},
    {"DiskNo", offsetof(tagCFG_JUDICATURE_INFO, szDiskNum), offsetof(tagCFG_JUDICATURE_INFO, bDiskNumOsdEn)},
};
// An offset carries no array length, so this one size limits the text of each item, both reading
// and writing.
constexpr std::size_t kItemText = 256;

char* itemText(tagCFG_JUDICATURE_INFO& info, const Item& item)
{
    return reinterpret_cast<char*>(&info) + item.textOffset;
}
bool& itemOsd(tagCFG_JUDICATURE_INFO& info, const Item& item)
{
    return *reinterpret_cast<bool*>(reinterpret_cast<char*>(&info) + item.osdOffset);
}
const char* itemText(const tagCFG_JUDICATURE_INFO& info, const Item& item)
{
    return reinterpret_cast<const char*>(&info) + item.textOffset;
}
bool itemOsd(const tagCFG_JUDICATURE_INFO& info, const Item& item)
{
    return *reinterpret_cast<const bool*>(reinterpret_cast<const char*>(&info) + item.osdOffset);
}

}  // namespace

// Fills one record from one channel's object. Absent texts, numbers and switches leave their
// fields alone, so the caller clears the record first; bCustomCase is set on each call.
int JudicatureParse(const Json::Value& in, tagCFG_JUDICATURE_INFO& info)
{
    readText(in, "DiskPassword", info.szDiskPassword, sizeof info.szDiskPassword);
    readText(in, "Password", info.szPassword, sizeof info.szPassword);
    if (present(in, "PasswordLen")) info.nPasswordLen = in["PasswordLen"].asInt();
    const Json::Value& cases = in["Case"];
    for (const Item& item : kItems) {
        const Json::Value& v = cases[item.name];
        readText(v, "Text", itemText(info, item), kItemText);
        if (present(v, "OsdEnable")) {
            itemOsd(info, item) =
                std::strcmp(item.name, "OfficialMan") == 0 ? v["OsdEnable"].asBool() : v["OsdEnable"].asInt() != 0;
        }
    }
    // A non-null CustomCase of whatever type sets the flag, which later makes JudicaturePacket
    // write custom cases instead of the six items.
    info.bCustomCase = present(in, "CustomCase");
    if (info.bCustomCase && in["CustomCase"].type() == Json::arrayValue) {
        const Json::Value& custom = in["CustomCase"];
        // Of 20 elements the first 16 are kept, which holds the loop inside stuCustomCases.
        info.nCustomCase = static_cast<int32_t>(std::min<Json::ArrayIndex>(custom.size(), kMaxCustomCases));
        for (int i = 0; i < info.nCustomCase; ++i) {
            const Json::Value& c = custom[static_cast<Json::ArrayIndex>(i)];
            tagCFG_JUDICATURE_CUSTOM_CASE& to = info.stuCustomCases[i];
            readText(c, "Title", to.szCaseTitle, sizeof to.szCaseTitle);
            readText(c, "Text", to.szCaseContent, sizeof to.szCaseContent);
            if (present(c, "OsdEnable")) to.bCaseNoOsdEn = c["OsdEnable"].asInt() != 0;
        }
    }
    // With DataCheck there but OsdEnable missing, asInt of the null value is 0, so the switch goes
    // off rather than staying as it was.
    if (present(in, "DataCheck")) info.bDataCheckOsdEn = in["DataCheck"]["OsdEnable"].asInt() != 0;
    if (present(in, "AttachFileEn")) info.bAttachFileEn = in["AttachFileEn"].asInt() != 0;
    if (present(in, "StartTime") && in["StartTime"].isString()) GetJsonTime(in["StartTime"], info.stuStartTime);
    if (present(in, "Period")) info.nPeriod = in["Period"].asInt();
    return 1;
}

// Adds one channel's members to out, which may be the document root or an element of ExChannels;
// it is still null then, and the first assignment makes it an object.
int JudicaturePacket(Json::Value& out, const tagCFG_JUDICATURE_INFO& info)
{
    out["DiskPassword"] = textOf(info.szDiskPassword);
    out["Password"] = textOf(info.szPassword);
    out["PasswordLen"] = info.nPasswordLen;
    if (info.bCustomCase) {
        // (a count of 0 writes no "CustomCase" member)
        for (int i = 0; i < std::clamp(info.nCustomCase, 0, kMaxCustomCases); ++i) {
            const tagCFG_JUDICATURE_CUSTOM_CASE& c = info.stuCustomCases[i];
            Json::Value& e = out["CustomCase"][static_cast<Json::ArrayIndex>(i)];
            e["Title"] = textOf(c.szCaseTitle);
            e["Text"] = textOf(c.szCaseContent);
            e["OsdEnable"] = c.bCaseNoOsdEn;
        }
    } else {
        for (const Item& item : kItems) {
            Json::Value& v = out["Case"][item.name];
            // itemText gives a bare pointer, from which textOf cannot deduce a length, so the
            // limit is passed by hand.
            v["Text"] = std::string(itemText(info, item), strnlen(itemText(info, item), kItemText));
            v["OsdEnable"] = itemOsd(info, item);
        }
    }
    out["DataCheck"]["OsdEnable"] = info.bDataCheckOsdEn;
    out["AttachFileEn"] = info.bAttachFileEn;
    SetJsonTime(out["StartTime"], info.stuStartTime);
    out["Period"] = info.nPeriod;
    return 1;
}

int Record_Judicature_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_JUDICATURE_INFO)) {
        return 0;
    }
    // Clears the whole buffer, so records past the last channel read stay zero and JudicatureParse
    // can skip absent members. An answer refused below has already wiped the caller's data.
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root) || root.type() != Json::objectValue) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    if (table.isNull()) {
        return 0;
    }
    auto* records = static_cast<tagCFG_JUDICATURE_INFO*>(out);
    const Json::Value& channels = table["ExChannels"];
    std::size_t count = 1;
    if (channels.type() == Json::arrayValue && channels.size() > 0) {
        // The size check at the top guarantees room for one record. With room for 4 and 6 channels
        // sent, 4 are read.
        count = std::min<std::size_t>(channels.size(), outLength / sizeof(tagCFG_JUDICATURE_INFO));
        for (std::size_t i = 0; i < count; ++i) {
            JudicatureParse(channels[static_cast<Json::ArrayIndex>(i)], records[i]);
        }
    } else {
        // Without a non-empty ExChannels array, the table itself is taken as the single channel.
        JudicatureParse(table, records[0]);
    }
    if (returnedLength != nullptr) {
        *returnedLength = static_cast<unsigned int>(count * sizeof(tagCFG_JUDICATURE_INFO));
    }
    return 1;
}

int Record_Judicature_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_JUDICATURE_INFO)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    const auto* records = static_cast<const tagCFG_JUDICATURE_INFO*>(in);
    Json::Value doc;
    JudicaturePacket(doc, records[0]);
    // The division drops a trailing partial record: two and a half records' worth of bytes gives
    // two channels.
    for (std::size_t i = 0; i < inLength / sizeof(tagCFG_JUDICATURE_INFO); ++i) {
        JudicaturePacket(doc["ExChannels"][static_cast<Json::ArrayIndex>(i)], records[i]);
    }
    return WriteText(doc, out, outLength);
}

}  // namespace ConfigSdk
