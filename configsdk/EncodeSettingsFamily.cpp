// The smaller encode settings: regions of interest, the encode plan, encode
// adaptation and compressed play. Regions and the plan do not test "result",
// but an error answer that carries no table is refused: read as a record of
// zeros it would report the device's failure as success.
#include <algorithm>
#include <cstring>

#include "configsdk/Contract.h"
#include "configsdk/EncodeFamily.h"
#include "configsdk/FieldKit.h"
#include "configsdk/SingleRecord.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// Reads and writes four smaller settings records, each through its own pair of Parse and Packet
// functions. Adaptation and compressed play hand a descriptor and a member reader to ParseWith,
// and share packetOneOrArray for writing. The regions and the plan have packet functions of their
// own, since one is a single object and the other an array whose positions matter. Picture sizes
// go through ParseResolution in both directions, with IMAGE_SIZE_NR standing for no known size.
constexpr int kMaxRegions = 8;
// The index is the code stored in the record, so the order is fixed. Index 0 is a placeholder:
// indexOf starts at 1 and writeName refuses 0, so its text is neither matched nor written.
constexpr const char* szPolicy[] = {"UnKnown", "None", "Quality", "Fluency"};
constexpr const char* szFluencyMode[] = {"UnKnown", "Fast", "Slow", "Sync", "Slowsync"};

bool present(const Json::Value& v, const char* name)
{
    // The type is tested first because isMember is meant for objects; a number or an array is
    // simply answered as not having the member.
    return v.type() == Json::objectValue && v.isMember(name) && !v[name].isNull();
}

// An error answer ("result" there and not true) without a table.
bool bareError(const Json::Value& root)
{
    // All three must hold: an error answer that still carries a table is not refused here, and
    // neither is an answer without a table that reports no error.
    return root.type() == Json::objectValue && detail::ErrorAnswer(root) && AnswerTable(root).isNull();
}

// Exactly one record is one object; any other length an array of the whole
// records it holds (one and a half: an array of one). Less than one record
// writes no text.
int packetOneOrArray(std::size_t size, RecordWriter write, const void* inPtr, unsigned int inLength, char* out,
                     unsigned int outLength, Output rule)
{
    // These checks come before the clearing, so a record that is too short leaves out untouched
    // under either rule.
    if (inPtr == nullptr || out == nullptr || outLength == 0 || inLength < size) {
        return 0;
    }
    if (rule == Output::Cleared) {
        std::memset(out, 0, outLength);
    }
    const auto* in = static_cast<const uint8_t*>(inPtr);
    Json::Value doc;
    if (inLength == size) {
        write(in, doc);
    } else {
        doc = Json::Value(Json::arrayValue);
        // The division drops a partial record at the end; the length check above ensures at least
        // one whole record.
        for (std::size_t i = 0; i < inLength / size; ++i) {
            write(in + i * size, doc[static_cast<Json::ArrayIndex>(i)]);
        }
    }
    return WriteText(doc, out, outLength, rule);
}

// Letter case counts. "Quality" in szPolicy gives 2; a value that is not a string, or a word not
// in the list, gives 0.
template <std::size_t N>
int32_t indexOf(const char* const (&names)[N], const Json::Value& v)
{
    if (!v.isString()) {
        return 0;
    }
    for (std::size_t i = 1; i < N; ++i) {
        if (std::strcmp(names[i], v.asCString()) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return 0;
}

template <std::size_t N>
void writeName(Json::Value& out, const char* member, const char* const (&names)[N], int32_t value)
{
    // The lower bound is tested before the cast, since a negative value would turn into a huge
    // unsigned one. For szPolicy, with four names, 1 to 3 are written and anything else leaves the
    // member out.
    if (value >= 1 && static_cast<std::size_t>(value) < N) {
        out[member] = names[value];
    }
}

// A value that is not a string gets the same answer as an unknown size name.
tagCFG_CAPTURE_SIZE sizeOfText(const Json::Value& v)
{
    return v.isString() ? ParseResolution(v.asCString()) : IMAGE_SIZE_NR;
}

// A member that is absent leaves its field alone, while an unknown word sets it to 0, which
// writeAdapt then leaves out.
bool parseAdapt(const Json::Value& in, void* record)
{
    auto& a = *static_cast<tagCFG_ENCODE_ADAPT_INFO*>(record);
    if (present(in, "Policy")) a.emPolicy = indexOf(szPolicy, in["Policy"]);
    if (present(in, "FluencyMode")) a.emFluencyMode = indexOf(szFluencyMode, in["FluencyMode"]);
    return true;
}

bool writeAdapt(const void* record, Json::Value& out)
{
    const auto& a = *static_cast<const tagCFG_ENCODE_ADAPT_INFO*>(record);
    // Made an object up front, so a record with neither name known is written as an empty object
    // and not as null.
    out = Json::Value(Json::objectValue);
    writeName(out, "Policy", szPolicy, a.emPolicy);
    writeName(out, "FluencyMode", szFluencyMode, a.emFluencyMode);
    return true;
}

bool parseCompress(const Json::Value& in, void* record)
{
    auto& c = *static_cast<tagCFG_COMPRESS_PLAY_INFO*>(record);
    if (present(in, "Enable")) c.bEnable = in["Enable"].asBool();
    if (present(in, "Resolution")) c.emResolution = sizeOfText(in["Resolution"]);
    if (present(in, "BitRate")) c.nBitRate = in["BitRate"].asUInt();
    return true;
}

// All three members are written whatever they hold; this record has no presence flags.
bool writeCompress(const void* record, Json::Value& out)
{
    const auto& c = *static_cast<const tagCFG_COMPRESS_PLAY_INFO*>(record);
    out["Enable"] = c.bEnable;
    out["Resolution"] = ParseResolution(static_cast<tagCFG_CAPTURE_SIZE>(c.emResolution));
    out["BitRate"] = c.nBitRate;
    return true;
}

// Shared by the adaptation and compressed play readers, which differ only in record size.
Descriptor fixedTable(uint32_t size)
{
    Descriptor d;
    d.form = Form::FixedTable;
    d.size = size;
    d.nullTableFails = true;
    return d;
}

bool readEncodeRoi(const Json::Value& table, void* record)
{
    // Filled as a zeroed local and copied over the record at the end, so nothing the record held
    // before survives. Flags and numbers missing from the table read as false and 0.
    tagCFG_VIDEO_ENCODE_ROI_INFO roi{};
    const Json::Value& regions = table["Regions"];
    if (regions.type() == Json::arrayValue) {
        // The count is cut to what is stored: ten regions in the text give a count of 8, and the
        // last two are dropped.
        roi.nRegionCount = static_cast<int32_t>(std::min<Json::ArrayIndex>(regions.size(), kMaxRegions));
        for (int i = 0; i < roi.nRegionCount; ++i) {
            const Json::Value& r = regions[static_cast<Json::ArrayIndex>(i)];
            int32_t* fields[4] = {&roi.stRegions[i].left, &roi.stRegions[i].top, &roi.stRegions[i].right,
                                  &roi.stRegions[i].bottom};
            // A short region keeps zeros for the rest: [10, 20] gives left 10, top 20, right 0,
            // bottom 0. An entry that is not an array still counts, as a region of zeros.
            for (Json::ArrayIndex k = 0; k < 4 && r.type() == Json::arrayValue && k < r.size(); ++k) {
                *fields[k] = r[k].asInt();
            }
        }
    }
    roi.byQuality = static_cast<uint8_t>(table["Quality"].asInt());
    roi.bMain = table["Main"].asBool();
    roi.bExtra1 = table["Extra1"].asBool();
    roi.bExtra2 = table["Extra2"].asBool();
    roi.bExtra3 = table["Extra3"].asBool();
    roi.bSnapshot = table["Snapshot"].asBool();
    std::memcpy(record, &roi, sizeof roi);
    return true;
}

}  // namespace

// Defines the parse function the header declares, with readEncodeRoi filling the record. The
// parentheses around AnswerRule are needed: without them the preprocessor would split its commas
// into separate macro arguments.
CONFIGSDK_OBJECT_ANSWER_PARSER(Encode_VideoEncodeROI_Parse, tagCFG_VIDEO_ENCODE_ROI_INFO,
                               (AnswerRule{.missing = Missing::ReadAsRecord, .untested = true, .readEmpty = true,
                                           .clear = true}),
                               readEncodeRoi)

int Encode_VideoEncodeROI_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // Just the first record is written; a longer inLength is accepted and the rest ignored.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_VIDEO_ENCODE_ROI_INFO)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    const auto& roi = *static_cast<const tagCFG_VIDEO_ENCODE_ROI_INFO*>(in);
    Json::Value doc(Json::objectValue);
    // The count comes from the caller, so it is capped again here. With a count of 0 or less the
    // loop does not run and "Regions" is not written at all.
    for (int i = 0; i < std::min(roi.nRegionCount, kMaxRegions); ++i) {
        Json::Value& r = doc["Regions"][static_cast<Json::ArrayIndex>(i)];
        r[0] = roi.stRegions[i].left;
        r[1] = roi.stRegions[i].top;
        r[2] = roi.stRegions[i].right;
        r[3] = roi.stRegions[i].bottom;
    }
    doc["Quality"] = roi.byQuality;
    doc["Main"] = roi.bMain;
    doc["Extra1"] = roi.bExtra1;
    doc["Extra2"] = roi.bExtra2;
    doc["Extra3"] = roi.bExtra3;
    doc["Snapshot"] = roi.bSnapshot;
    return WriteText(doc, out, outLength);
}

int Encode_Plan_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_ENCODE_PLAN_INFO)) {
        return 0;
    }
    // Cleared before the text is read, so a refused answer leaves zeros, and members missing from
    // an entry stay 0 without further code.
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root) || bareError(root)) {
        return 0;
    }
    const Json::Value& table =
        root.type() == Json::objectValue ? AnswerTable(root) : Json::Value::nullSingleton();
    auto* plans = static_cast<tagCFG_ENCODE_PLAN_INFO*>(out);
    std::size_t count = 0;
    if (table.type() == Json::arrayValue) {
        // Limited by the room in out: five entries with space for three records give three. A
        // table that is not an array leaves the count at 0, which is returned as success with a
        // length of 0.
        count = std::min<std::size_t>(table.size(), outLength / sizeof(tagCFG_ENCODE_PLAN_INFO));
        for (std::size_t i = 0; i < count; ++i) {
            const Json::Value& e = table[static_cast<Json::ArrayIndex>(i)];
            tagCFG_ENCODE_PLAN_INFO& p = plans[i];
            // A null entry keeps its slot and is marked not valid, so the later plans stay at
            // their own index.
            p.bValid = !e.isNull();
            if (!p.bValid) {
                continue;
            }
            if (present(e, "ExpectTime")) p.nExpectTime = e["ExpectTime"].asUInt();
            // No size given: no size, so the packet leaves it out (read as
            // size 0 it would be written back as "D1" over the device's size).
            p.emResolution = present(e, "Resolution") ? sizeOfText(e["Resolution"]) : IMAGE_SIZE_NR;
            if (present(e, "BitRate")) p.nBitRate = e["BitRate"].asUInt();
        }
    }
    if (returnedLength != nullptr) {
        *returnedLength = static_cast<unsigned int>(count * sizeof(tagCFG_ENCODE_PLAN_INFO));
    }
    return 1;
}

int Encode_Plan_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_ENCODE_PLAN_INFO)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    const auto* plans = static_cast<const tagCFG_ENCODE_PLAN_INFO*>(in);
    Json::Value doc(Json::arrayValue);
    for (std::size_t i = 0; i < inLength / sizeof(tagCFG_ENCODE_PLAN_INFO); ++i) {
        const tagCFG_ENCODE_PLAN_INFO& p = plans[i];
        if (!p.bValid) {
            continue;
        }
        // Indexed by the plan's own position and not by a running count. With plans 0 and 2 valid
        // and 1 not, the array is object, null, object; plans that are not valid at the end just
        // make it shorter.
        Json::Value& e = doc[static_cast<Json::ArrayIndex>(i)];
        e["ExpectTime"] = p.nExpectTime;
        e["BitRate"] = p.nBitRate;
        // The reader stores IMAGE_SIZE_NR for a missing or unknown size, and this test is what
        // keeps such a size out of the text.
        if (p.emResolution >= 0 && p.emResolution < IMAGE_SIZE_NR) {
            e["Resolution"] = ParseResolution(static_cast<tagCFG_CAPTURE_SIZE>(p.emResolution));
        }
    }
    return WriteText(doc, out, outLength);
}

int Encode_Adapt_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    static const Descriptor d = fixedTable(sizeof(tagCFG_ENCODE_ADAPT_INFO));
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    Json::Value root;
    // A look ahead at the table's type: a table that is, say, a number or a string is refused
    // here. Text that can't be read, a root that is not an object and a null table are left for
    // ParseWith to judge.
    if (ReadAnswer(text, root) && root.type() == Json::objectValue) {
        const Json::Value& table = AnswerTable(root);
        if (!table.isNull() && table.type() != Json::objectValue && table.type() != Json::arrayValue) {
            return 0;
        }
    }
    return ParseWith(d, parseAdapt, text, out, outLength, returnedLength);
}

int Encode_Adapt_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // With Output::Kept packetOneOrArray does not clear out before writing; the rule is also
    // passed on to WriteText.
    return packetOneOrArray(sizeof(tagCFG_ENCODE_ADAPT_INFO), writeAdapt, in, inLength, out, outLength,
                            Output::Kept);
}

int CompressPlay_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    static const Descriptor d = fixedTable(sizeof(tagCFG_COMPRESS_PLAY_INFO));
    // Null and empty text are refused before ParseWith is reached. Unlike the adaptation reader
    // there is no look at the table's type first.
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    return ParseWith(d, parseCompress, text, out, outLength, returnedLength);
}

int CompressPlay_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // With Output::Cleared the whole of out is zeroed, but only once the arguments and the record
    // length have been accepted.
    return packetOneOrArray(sizeof(tagCFG_COMPRESS_PLAY_INFO), writeCompress, in, inLength, out, outLength,
                            Output::Cleared);
}

}  // namespace ConfigSdk
