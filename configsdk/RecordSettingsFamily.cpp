// Per-channel record settings: the record mode ("RecordMode"), where a
// channel's recording comes from ("RecordSource") and the snapshot schedule
// ("Snap").
#include <cstring>
#include <string>

#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/MediaFamily.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/RecordFamily.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// The callback ParseWith runs on one table entry, with record pointing at a full
// AV_CFG_RecordMode. Both members are assigned without a presence test, so an absent one replaces
// the field with what a null converts to rather than keeping it.
bool parseMode(const Json::Value& in, void* record)
{
    auto& m = *static_cast<AV_CFG_RecordMode*>(record);
    m.nMode = in["Mode"].asInt();
    m.nModeExtra1 = in["ModeExtra1"].asInt();
    return true;
}

bool writeMode(const void* record, Json::Value& out)
{
    const auto& m = *static_cast<const AV_CFG_RecordMode*>(record);
    out["Mode"] = m.nMode;
    out["ModeExtra1"] = m.nModeExtra1;
    return true;
}

// Passes on the false that ParseRecordSource returns for an entry that is no object; parseMode has
// no such refusal.
bool parseSource(const Json::Value& in, void* record)
{
    return ParseRecordSource(in, *static_cast<AV_CFG_RecordSource*>(record));
}

bool writeSource(const void* record, Json::Value& out)
{
    PacketRecordSource(*static_cast<const AV_CFG_RecordSource*>(record), out);
    return true;
}

// Builds the descriptor both settings share. It keeps the address of the layout, not a copy, so
// the layout must outlive the descriptor; the callers hold theirs in static variables.
Descriptor versioned(const ParamCopy::Layout& layout, PacketShape shape)
{
    Descriptor d;
    d.form = Form::VersionedTable;
    d.size = layout.size;
    d.layout = &layout;
    d.shape = shape;
    return d;
}

}  // namespace

bool ParseRecordSource(const Json::Value& in, AV_CFG_RecordSource& s)
{
    // Refused before the first assignment, so a wrong type leaves the record as it was.
    if (in.type() != Json::objectValue) {
        return false;
    }
    s.bEnable = in["Enable"].asBool() ? 1 : 0;
    const std::string device = in["Device"].isString() ? in["Device"].asString() : std::string();
    // The copy stops one byte short of the array, so the terminator written at index n always
    // lands inside it. A "Device" that is no string gives n = 0 and an empty name.
    const std::size_t n = std::min(device.size(), sizeof s.szDevice - 1);
    std::memcpy(s.szDevice, device.data(), n);
    s.szDevice[n] = '\0';
    s.nVideoChannel = in["VideoChannel"].asInt();
    s.nAudioChannel = in["AudioChannel"].asInt();
    int type = 0;
    // The stream field changes only when the text is a string and the conversion succeeds;
    // otherwise it keeps its earlier value. The same holds for the audio stream, so a leftover in
    // type is never stored.
    if (in["VideoStream"].isString() && ConvertStreamTypeToInt(in["VideoStream"].asCString(), type)) {
        s.nVideoStream = type;
    }
    if (in["AudioStream"].isString() && ConvertStreamTypeToInt(in["AudioStream"].asCString(), type)) {
        s.nAudioStream = type;
    }
    return true;
}

void PacketRecordSource(const AV_CFG_RecordSource& s, Json::Value& out)
{
    out["Enable"] = s.bEnable != 0;
    // The length is bounded by the array, so a name that fills it without a terminator is not read
    // past its end.
    out["Device"] = std::string(s.szDevice, strnlen(s.szDevice, sizeof s.szDevice));
    out["VideoChannel"] = s.nVideoChannel;
    out["AudioChannel"] = s.nAudioChannel;
    std::string name;
    ConvertStreamTypeToString(s.nVideoStream, name);
    out["VideoStream"] = name;
    ConvertStreamTypeToString(s.nAudioStream, name);
    out["AudioStream"] = name;
}

int Media_RecordMode_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // Built on the first call and reused afterwards. The size comes from the layout, which keeps
    // the two in step.
    static const Descriptor d = versioned(ParamCopy::kRecordMode, PacketShape::ObjectOrArray);
    return ParseWith(d, parseMode, text, out, outLength, returnedLength);
}

// Exactly one record is one object; any other length an array of the whole
// records it holds (one and a half: an array of one). Input without a whole
// record writes no text: "null" would be stored over the device's modes.
int Media_RecordMode_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketVersionedRecords(ParamCopy::kRecordMode, writeMode, in, inLength, out, outLength);
}

int Media_RecordSource_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    static const Descriptor d = versioned(ParamCopy::kRecordSource, PacketShape::AlwaysObject);
    return ParseWith(d, parseSource, text, out, outLength, returnedLength);
}

int Media_RecordSource_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // The same layout and shape as on the parse side, so both directions agree on the record's
    // size and on writing an object.
    static const Descriptor d = versioned(ParamCopy::kRecordSource, PacketShape::AlwaysObject);
    return PacketWith(d, writeSource, in, inLength, out, outLength);
}

int SnapParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // A whole schedule must fit, because the copy at the end is always of full size. Each refusal
    // leaves the output and the returned length untouched.
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(tagCFG_TIME_SCHEDULE)) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root) || !detail::ResultTrue(root)) {
        return 0;
    }
    // The answer is read into a zeroed local and copied out in one piece, so nothing of the
    // caller's old schedule survives where the reader sets no value.
    tagCFG_TIME_SCHEDULE schedule{};
    GetJsonTimeSchedule(AnswerTable(root)["TimeSection"], schedule);
    std::memcpy(out, &schedule, sizeof schedule);
    if (returnedLength != nullptr) {
        *returnedLength = sizeof schedule;
    }
    return 1;
}

int SnapPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // Less than one whole schedule writes nothing: a "null" text would be
    // stored over the device's schedule.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_TIME_SCHEDULE)) {
        return 0;
    }
    // Cleared only once the arguments have passed, so a refused call leaves the buffer as it was.
    // Input beyond the first schedule is ignored.
    std::memset(out, 0, outLength);
    Json::Value doc;
    SetJsonTimeSchedule(doc["TimeSection"], *static_cast<const tagCFG_TIME_SCHEDULE*>(in));
    return WriteText(doc, out, outLength);
}

}  // namespace ConfigSdk
