// The audio side of decoders and matrix devices (sound-triggered switching,
// the audio matrix, output volumes, the audio source of an input, the talk
// formats a device accepts) and the list of door stations an indoor monitor
// talks to. Every packet reads one whole record or nothing, and writes only
// the text and its zero into the caller's text buffer.
#include <cstring>
#include <iterator>

#include "configsdk/Contract.h"
#include "configsdk/DisplayFamily.h"
#include "configsdk/FieldKit.h"
#include "configsdk/SingleRecord.h"

namespace ConfigSdk {

namespace {

using namespace detail;

// These caps bound the loops over the record's arrays, so none of them may be larger than the
// array it guards.
constexpr int kLinkedOutputs = 32;
constexpr int kMatrixInputs = 32;
constexpr int kVolumes = 16;
constexpr int kSpeakFormats = 16;
constexpr int kSpeakProperties = 32;
constexpr int kStations = 128;

// The position is the number stored in the record, from 0 for PCM to 8 for AAC. A new name belongs
// at the end, or the existing numbers would shift.
const char* const kAudioTypes[] = {"PCM", "ADPCM", "G.711A", "G.711Mu", "G.726", "G.729", "MPEG2", "AMR", "AAC"};

// An audio type by its name (exact compare); 0 for another text.
int32_t ConvertStringToAudioType(const char* name)
{
    // An unknown name and "PCM" both give 0, so the result cannot show that a name was not
    // recognised. The name must not be null, which is why readSpeakCaps passes an empty text for a
    // value that is not a string.
    for (int32_t k = 0; k < static_cast<int32_t>(std::size(kAudioTypes)); ++k)
        if (std::strcmp(kAudioTypes[k], name) == 0) return k;
    return 0;
}
// VTOPacket indexes this with emType, while VTOParse compares against slots 1 and 2. The order
// therefore has to follow the type numbers.
const char* const kStationTypes[] = {"", "Vto", "Wall"};

// The text, "result" true, and room for one record.
bool beginAudioParse(const char* text, void* out, unsigned int outLength, std::size_t size, Json::Value& root)
{
    // The cheap argument checks come first, so the text is not parsed when there is nowhere to put
    // the result. The record is only tested here, never written, so on failure the caller's data
    // is as it was.
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < size) {
        return false;
    }
    return ReadAnswer(text, root) && ResultTrue(root);
}

// A longer input is accepted, since only the first record of it is read. Of the text buffer just a
// nonzero length is asked here; whether the text fits is left to WriteText.
bool wholeRecord(const void* in, unsigned int inLength, const char* out, unsigned int outLength, std::size_t size)
{
    return in != nullptr && out != nullptr && outLength != 0 && inLength >= size;
}

void readSpeakCaps(const Json::Value& caps, tagCFG_SPEAK_CAPS_SETTING& record)
{
    // With null capabilities the record is not touched at all, not even cleared.
    if (!caps.isNull()) {
        auto* s = &record;
        // The clearing gives the defaults: below, only keys that are present are stored, so a
        // missing BitRate ends as 0 and not as an old value.
        std::memset(s, 0, sizeof *s);
        const Json::Value& formats = caps["SupportedAudioFormat"];
        s->nFormatCount = Capped(formats.type() == Json::arrayValue ? formats.size() : 0, kSpeakFormats);
        for (int32_t i = 0; i < s->nFormatCount; ++i) {
            const Json::Value& f = formats[static_cast<Json::ArrayIndex>(i)];
            tagCFG_SPEAK_FORMAT_ITEM& item = s->stuFormats[i];
            if (!f["Format"].isNull()) {
                // The string check comes first because the value is asked for a C string. A
                // missing or unknown format ends as 0, the same number as PCM.
                item.emAudioType = ConvertStringToAudioType(f["Format"].isString() ? f["Format"].asCString() : "");
            }
            const Json::Value& props = f["Property"];
            if (props.type() != Json::arrayValue) {
                // The format stays counted with its type, and its property count keeps the 0 from
                // the clearing.
                continue;
            }
            item.nPropertyCount = Capped(props.size(), kSpeakProperties);
            for (int32_t j = 0; j < item.nPropertyCount; ++j) {
                const Json::Value& p = props[static_cast<Json::ArrayIndex>(j)];
                if (Present(p, "BitRate")) item.stuProperties[j].nBitRate = p["BitRate"].asInt();
                if (Present(p, "SampleBit")) item.stuProperties[j].nSampleBit = p["SampleBit"].asInt();
                if (Present(p, "SampleRate")) item.stuProperties[j].nSampleRate = p["SampleRate"].asInt();
            }
        }
    }
}

}  // namespace

// The record points to a channel array that the caller owns, with nChannelCount giving its
// capacity on entry and the number filled on return. That is why the record is not cleared here:
// clearing would lose both.
int AudioSpiritParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (!beginAudioParse(text, out, outLength, sizeof(tagCFG_AUDIOSPIRIT_SETTING), root)) {
        return 0;
    }
    auto* s = static_cast<tagCFG_AUDIOSPIRIT_SETTING*>(out);
    const Json::Value& t = AnswerTable(root);
    // Read as a number and compared with 0, so true and 1 both switch it on, and a missing key
    // switches it off.
    s->bEnable = t["Enable"].asInt() != 0;
    s->nAudioLimit = t["AudioLimit"].asInt();
    s->nDelayTime = t["DelayTime"].asInt();
    const Json::Value& property = t["Property"];
    if (property.isNull() || s->pstuChannels == nullptr) {
        s->nChannelCount = 0;
    } else {
        // The old count is used as the limit before it is overwritten: room for 4 and 6 entries in
        // the text give 4. After a text with only 2 entries the field says 2, so the caller has to
        // set the capacity again before the next call.
        s->nChannelCount = Capped(property.type() == Json::arrayValue ? property.size() : 0, s->nChannelCount);
        for (int32_t i = 0; i < s->nChannelCount; ++i) {
            const Json::Value& e = property[static_cast<Json::ArrayIndex>(i)];
            if (e.isNull()) {
                // The entry stays counted and keeps whatever the caller's array held at that
                // place.
                continue;
            }
            s->pstuChannels[i].nChannel = e["Channel"].asInt();
            s->pstuChannels[i].nPriority = e["Priority"].asInt();
            s->pstuChannels[i].nPreset = e["Preset"].asInt();
        }
    }
    // Each step of the path gives null when the key is missing, so an absent branch at any level
    // ends as a count of 0.
    const Json::Value& linked = t["Linkage"]["LowerMatrix"]["Out"];
    s->nLinkedOutputCount = Capped(linked.type() == Json::arrayValue ? linked.size() : 0, kLinkedOutputs);
    for (int32_t i = 0; i < s->nLinkedOutputCount; ++i) {
        s->nLinkedOutputs[i] = linked[static_cast<Json::ArrayIndex>(i)].asInt();
    }
    // The size reported is that of the fixed record alone; the channel array behind the pointer is
    // not included.
    SetReturned(returnedLength, sizeof(tagCFG_AUDIOSPIRIT_SETTING));
    return 1;
}

int AudioSpiritPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (!wholeRecord(in, inLength, out, outLength, sizeof(tagCFG_AUDIOSPIRIT_SETTING))) {
        return 0;
    }
    const auto* s = static_cast<const tagCFG_AUDIOSPIRIT_SETTING*>(in);
    Json::Value doc(Json::objectValue);
    doc["Enable"] = s->bEnable != 0;
    doc["AudioLimit"] = s->nAudioLimit;
    doc["DelayTime"] = s->nDelayTime;
    // The count is taken from the caller without a fixed cap, because the array is the caller's
    // own: it must really hold nChannelCount entries. With no array or no entries the "Property"
    // key is left out.
    if (s->pstuChannels != nullptr && s->nChannelCount > 0) {
        for (int32_t i = 0; i < s->nChannelCount; ++i) {
            Json::Value& e = doc["Property"][static_cast<Json::ArrayIndex>(i)];
            e["Channel"] = s->pstuChannels[i].nChannel;
            e["Priority"] = s->pstuChannels[i].nPriority;
            e["Preset"] = s->pstuChannels[i].nPreset;
        }
    }
    // Taking the reference creates the whole path, so "Linkage" is in the text even when no output
    // is linked.
    Json::Value& linked = doc["Linkage"]["LowerMatrix"]["Out"];
    for (int32_t i = 0; i < Capped(s->nLinkedOutputCount, kLinkedOutputs); ++i) {
        linked[static_cast<Json::ArrayIndex>(i)] = s->nLinkedOutputs[i];
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

int AudioMatrixParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (!beginAudioParse(text, out, outLength, sizeof(tagCFG_AUDIOMATRIX_SETTING), root)) {
        return 0;
    }
    auto* s = static_cast<tagCFG_AUDIOMATRIX_SETTING*>(out);
    const Json::Value& table = AnswerTable(root);
    // The position in the text is the position in the record: four rows of eight outputs. A null
    // table ends the loop at once, and the call still succeeds with the record unchanged.
    for (int i = 0; i < 4 && !table.isNull(); ++i) {
        for (int j = 0; j < 8; ++j) {
            const Json::Value& e = table[i][j];
            if (e.isNull()) {
                // The slot is passed over whole, so it keeps the flag and inputs it had before the
                // call.
                continue;
            }
            tagCFG_AUDIOMATRIX_OUTPUT_ITEM& item = s->stuOutputs[i][j];
            const Json::Value& inputs = e["InputChannel"];
            // Valid means that the input list is present, not that it has entries: an empty list
            // gives a valid output with a count of 0.
            item.bValid = !inputs.isNull();
            item.nInputCount = Capped(inputs.type() == Json::arrayValue ? inputs.size() : 0, kMatrixInputs);
            for (int32_t k = 0; k < item.nInputCount; ++k) {
                item.nInputChannels[k] = inputs[static_cast<Json::ArrayIndex>(k)].asInt();
            }
        }
    }
    SetReturned(returnedLength, sizeof(tagCFG_AUDIOMATRIX_SETTING));
    return 1;
}

int AudioMatrixPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // This packet asks more than its neighbours: the text buffer must also be at least as large as
    // the record, however short the text would be.
    if (!wholeRecord(in, inLength, out, outLength, sizeof(tagCFG_AUDIOMATRIX_SETTING)) ||
        outLength < sizeof(tagCFG_AUDIOMATRIX_SETTING)) {
        return 0;
    }
    const auto* s = static_cast<const tagCFG_AUDIOMATRIX_SETTING*>(in);
    Json::Value doc;
    // Outputs are written at their own indexes and gaps stay null. With only row 1, output 2
    // valid, row 0 is null and row 1 starts with two nulls, which keeps the place that
    // AudioMatrixParse reads by.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 8; ++j) {
            const tagCFG_AUDIOMATRIX_OUTPUT_ITEM& item = s->stuOutputs[i][j];
            if (!item.bValid) {
                continue;
            }
            // A valid output without inputs keeps its (empty) input list:
            // left null it would read back as not valid.
            Json::Value& inputs = doc[i][j]["InputChannel"];
            inputs = Json::Value(Json::arrayValue);
            for (int32_t k = 0; k < Capped(item.nInputCount, kMatrixInputs); ++k) {
                inputs[static_cast<Json::ArrayIndex>(k)] = item.nInputChannels[k];
            }
        }
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

int AudioOutputVolumeParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (!beginAudioParse(text, out, outLength, sizeof(tagCFG_OUTPUT_VOLUME_SETTING), root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    // A missing table is a failure here and the record stays untouched, while a table of another
    // kind than an array succeeds with a count of 0.
    if (table.isNull()) {
        return 0;
    }
    auto* s = static_cast<tagCFG_OUTPUT_VOLUME_SETTING*>(out);
    s->nVolumeCount = Capped(table.type() == Json::arrayValue ? table.size() : 0, kVolumes);
    for (int32_t i = 0; i < s->nVolumeCount; ++i) {
        // A volume is held in a signed byte, so values from -128 to 127 come through unchanged.
        // Slots past the count are not cleared.
        s->nVolumes[i] = static_cast<int8_t>(table[static_cast<Json::ArrayIndex>(i)].asInt());
    }
    SetReturned(returnedLength, sizeof(tagCFG_OUTPUT_VOLUME_SETTING));
    return 1;
}

int AudioOutputVolumePacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (!wholeRecord(in, inLength, out, outLength, sizeof(tagCFG_OUTPUT_VOLUME_SETTING))) {
        return 0;
    }
    const auto* s = static_cast<const tagCFG_OUTPUT_VOLUME_SETTING*>(in);
    // Made an array from the start, so that no volumes gives an empty list and not null, which
    // AudioOutputVolumeParse would refuse as a missing table.
    Json::Value doc(Json::arrayValue);
    for (int32_t i = 0; i < Capped(s->nVolumeCount, kVolumes); ++i) {
        doc[static_cast<Json::ArrayIndex>(i)] = static_cast<int32_t>(s->nVolumes[i]);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

int AudioInputParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (!beginAudioParse(text, out, outLength, sizeof(tagCFG_AUDIO_INPUT_SOURCE), root)) {
        return 0;
    }
    auto* s = static_cast<tagCFG_AUDIO_INPUT_SOURCE*>(out);
    // The size is taken from the array member itself, so a change of the field's length needs no
    // change here.
    ReadText(AnswerTable(root)["AudioSource"], s->szAudioSource, sizeof s->szAudioSource);
    SetReturned(returnedLength, sizeof(tagCFG_AUDIO_INPUT_SOURCE));
    return 1;
}

int AudioInputPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (!wholeRecord(in, inLength, out, outLength, sizeof(tagCFG_AUDIO_INPUT_SOURCE))) {
        return 0;
    }
    const auto* s = static_cast<const tagCFG_AUDIO_INPUT_SOURCE*>(in);
    Json::Value doc(Json::objectValue);
    doc["AudioSource"] = TextOf(s->szAudioSource, sizeof s->szAudioSource);
    return WriteText(doc, out, outLength, Output::Kept);
}

// The macro builds Speak_Parse around readSpeakCaps, so there is no written body to look for. The
// rule stands in parentheses because the commas inside its braces would otherwise split it into
// several macro arguments.
CONFIGSDK_OBJECT_ANSWER_RULE(Speak_Parse, tagCFG_SPEAK_CAPS_SETTING,
                             (AnswerRule{.missing = Missing::ReadAsRecord, .member = "caps", .readEmpty = true}),
                             readSpeakCaps)

int VTOParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(tagCFG_VTO_LIST_SETTING)) {
        return 0;
    }
    auto* s = static_cast<tagCFG_VTO_LIST_SETTING*>(out);
    // Cleared before the text is read, so a text that fails to parse or lacks a true result leaves
    // an empty list behind. Only the argument check above returns with the old record intact.
    std::memset(s, 0, sizeof *s);
    Json::Value root;
    if (!ReadAnswer(text, root) || !ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    // Member names can be asked only of an object, so another kind of table is turned into an
    // empty name list and gives zero stations.
    const Json::Value::Members names =
        table.type() == Json::objectValue ? table.getMemberNames() : Json::Value::Members();
    // The names come in key order, not in the order of the text, so with more than 128 stations
    // those kept are the first by id.
    s->nVTOCount = Capped(static_cast<int64_t>(names.size()), kStations);
    for (int32_t k = 0; k < s->nVTOCount; ++k) {
        const Json::Value& v = table[names[k]];
        // Tested before the id is copied, so such a slot has an empty szID and VTOPacket will pass
        // over it.
        if (v.isNull()) {
            continue;  // counted, left cleared
        }
        tagCFG_VTO_ITEM& station = s->stuVTOs[k];
        // The station's id is the member's key and does not appear again inside its value.
        CopyName(names[k], station.szID, sizeof station.szID);
        station.bEnable = v["Enable"].asInt() != 0;
        ReadText(v["Address"], station.szAddress, sizeof station.szAddress);
        // Written as an unsigned number: the 32 bits of either reading are kept.
        station.nPort = static_cast<int32_t>(static_cast<uint32_t>(v["Port"].asInt64()));
        ReadText(v["MiddleNumber"], station.szMiddleNumber, sizeof station.szMiddleNumber);
        ReadText(v["MachineAddress"], station.szMachineAddress, sizeof station.szMachineAddress);
        const char* type = v["Type"].isString() ? v["Type"].asCString() : "";
        // Compared exactly, including case. A missing type, a value that is not a text and an
        // unknown name all end as the unknown type.
        station.emType = std::strcmp(type, kStationTypes[1]) == 0   ? EM_CFG_VTO_TYPE_VTO
                         : std::strcmp(type, kStationTypes[2]) == 0 ? EM_CFG_VTO_TYPE_WALL
                                                                    : EM_CFG_VTO_TYPE_UNKNOWN;
    }
    SetReturned(returnedLength, sizeof(tagCFG_VTO_LIST_SETTING));
    return 1;
}

int VTOPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (!wholeRecord(in, inLength, out, outLength, sizeof(tagCFG_VTO_LIST_SETTING))) {
        return 0;
    }
    const auto* s = static_cast<const tagCFG_VTO_LIST_SETTING*>(in);
    Json::Value doc;
    for (int32_t k = 0; k < Capped(s->nVTOCount, kStations); ++k) {
        const tagCFG_VTO_ITEM& station = s->stuVTOs[k];
        const std::string id = TextOf(station.szID, sizeof station.szID);
        // The id becomes the key, so a station without one has no place in the text. Two stations
        // with the same id share one member, and the later one's values remain.
        if (id.empty()) {
            continue;
        }
        Json::Value& v = doc[id];
        v["Enable"] = station.bEnable != 0;
        v["Address"] = TextOf(station.szAddress, sizeof station.szAddress);
        // The cast undoes the one in VTOParse: 3000000000 is held as -1294967296 in the record and
        // is written as 3000000000 again.
        v["Port"] = static_cast<uint32_t>(station.nPort);
        v["MiddleNumber"] = TextOf(station.szMiddleNumber, sizeof station.szMiddleNumber);
        v["MachineAddress"] = TextOf(station.szMachineAddress, sizeof station.szMachineAddress);
        // The range check guards the table index. Type 0 and numbers outside the table both give
        // an empty text, which VTOParse reads as unknown.
        v["Type"] = station.emType >= 0 && station.emType <= 2 ? kStationTypes[station.emType] : "";
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk
