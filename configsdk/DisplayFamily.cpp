// Video inputs and their boundary, video outputs, the source of each window
// of an output, and output titles.
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/DisplayFamily.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/ParamCopy.h"

namespace ConfigSdk {

namespace {

using namespace detail;

// This limits both the windows taken in by parseWindows and the window numbers that
// Media_DisplaySource_Packet accepts, which run from 0 to 127.
constexpr int kOutputWindows = 128;
// A title record is nothing but a character buffer of this size, so this is both the text limit
// and the record size.
constexpr std::size_t kTitleSize = 128;

// The video signal interfaces; 0 is no signal type.
const char* const kSignalTypes[] = {"", "CVBS", "SDI", "VGA", "DVI", "HDMI", "YPBPR", "SFP", "OPTRA"};
// The index is the register way's number. Entry 0 is also what an unknown name turns into.
const char* const s_arRegisterWay[] = {"StandardSIP3261", "PasswordDoubleCertificate", "DigitalDoubleCertificate"};
const char* const kOutputFormats[] = {"Auto", "TV", "VGA", "DVI"};

// The match is exact in case. A value that is not a string and a name not in the table both give
// 0, so entry 0 of a table passed here must be its default: in kSignalTypes "HDMI" gives 5 and
// "hdmi" gives 0.
template <std::size_t N>
int32_t exactIndex(const char* const (&table)[N], const Json::Value& v)
{
    const char* text = v.isString() ? v.asCString() : "";
    for (std::size_t i = 0; i < N; ++i) {
        if (std::strcmp(table[i], text) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return 0;
}

// --- "VideoIn"

// The name of a signal type: empty for none and for a value outside the
// table.
const char* ConvertVideoSignalType(int32_t type)
{
    return type >= 0 && type < static_cast<int32_t>(std::size(kSignalTypes)) ? kSignalTypes[type] : "";
}

// A register way by its name (an unknown name is 0), and the name of a way
// (empty for a value outside the table).
int32_t ConvertRegisterWay(const char* name)
{
    // strcmp needs a real string, so the caller passes "" in place of a missing name; that matches
    // no entry and gives 0.
    for (std::size_t i = 0; i < std::size(s_arRegisterWay); ++i) {
        if (std::strcmp(s_arRegisterWay[i], name) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return 0;
}
const char* ConvertRegisterWay(int32_t way)
{
    return way >= 0 && way < static_cast<int32_t>(std::size(s_arRegisterWay)) ? s_arRegisterWay[way] : "";
}

// The result is true whatever the object holds. Texts go in with the size of their target field,
// and the flags are reduced to 0 or 1.
bool ParseVideoIn(const Json::Value& v, tagCFG_VIDEO_IN_INFO& in)
{
    ReadText(v["Type"], in.szType, sizeof in.szType);
    ReadText(v["ID"], in.szID, sizeof in.szID);
    ReadText(v["Name"], in.szName, sizeof in.szName);
    ReadText(v["Manufacturer"], in.szManufacturer, sizeof in.szManufacturer);
    ReadText(v["Model"], in.szModel, sizeof in.szModel);
    ReadText(v["Address"], in.szAddress, sizeof in.szAddress);
    ReadText(v["CivilCode"], in.szCivilCode, sizeof in.szCivilCode);
    ReadText(v["Owner"], in.szOwner, sizeof in.szOwner);
    in.bParental = v["Parental"].asInt() != 0;
    in.bEnable = v["Enable"].asInt() != 0;
    in.bSecrecy = v["Secrecy"].asInt() != 0;
    // Without "UpperDevice" the device name and output channel stay as the record had them, while
    // the other fields are assigned from v each time. The type is tested first because isMember is
    // meant for objects.
    if (v.type() == Json::objectValue && v.isMember("UpperDevice")) {
        ReadText(v["UpperDevice"]["Device"], in.szUpperDevice, sizeof in.szUpperDevice);
        in.nOutputChannel = v["UpperDevice"]["OutputChannel"].asInt();
    }
    ReadText(v["RemoteName"], in.szRemoteName, sizeof in.szRemoteName);
    // A missing or non-string way is looked up as "", which gives 0, the same number as
    // "StandardSIP3261".
    in.emRegisterWay = ConvertRegisterWay(v["RegisterWay"].isString() ? v["RegisterWay"].asCString() : "");
    in.emSignalType = exactIndex(kSignalTypes, v["SignalType"]);
    return true;
}

bool PacketVideoIn(const tagCFG_VIDEO_IN_INFO& in, Json::Value& v)
{
    v["Type"] = TextOf(in.szType, sizeof in.szType);
    v["ID"] = TextOf(in.szID, sizeof in.szID);
    v["Name"] = TextOf(in.szName, sizeof in.szName);
    v["Manufacturer"] = TextOf(in.szManufacturer, sizeof in.szManufacturer);
    v["Model"] = TextOf(in.szModel, sizeof in.szModel);
    v["Address"] = TextOf(in.szAddress, sizeof in.szAddress);
    v["CivilCode"] = TextOf(in.szCivilCode, sizeof in.szCivilCode);
    v["Owner"] = TextOf(in.szOwner, sizeof in.szOwner);
    v["Parental"] = in.bParental != 0;
    v["Enable"] = in.bEnable != 0;
    v["Secrecy"] = in.bSecrecy != 0;
    // A way outside the table is written as an empty text, and reading that text back gives 0. The
    // member is there in either case.
    v["RegisterWay"] = ConvertRegisterWay(in.emRegisterWay);
    v["UpperDevice"]["Device"] = TextOf(in.szUpperDevice, sizeof in.szUpperDevice);
    v["UpperDevice"]["OutputChannel"] = in.nOutputChannel;
    v["RemoteName"] = TextOf(in.szRemoteName, sizeof in.szRemoteName);
    // Unlike "RegisterWay", this member is left out when there is no name to write, for 0 as well
    // as for a value outside the table. exactIndex turns the missing member back into 0.
    if (*ConvertVideoSignalType(in.emSignalType) != '\0') {
        v["SignalType"] = ConvertVideoSignalType(in.emSignalType);
    }
    return true;
}

// --- "VideoInBoundary"

bool parseBoundary(const Json::Value& v, void* record)
{
    // The record arrives as an untyped pointer. The type named here must be the one whose size the
    // descriptor in VideoInBoundaryParse gives; change them together.
    auto& b = *static_cast<tagCFG_VIDEO_IN_BOUNDARY*>(record);
    b.nLeft = v["Left"].asInt();
    b.nUp = v["Up"].asInt();
    b.nRight = v["Right"].asInt();
    b.nBottom = v["Bottom"].asInt();
    return true;
}

bool writeBoundary(const void* record, Json::Value& v)
{
    const auto& b = *static_cast<const tagCFG_VIDEO_IN_BOUNDARY*>(record);
    v["Left"] = b.nLeft;
    v["Up"] = b.nUp;
    v["Right"] = b.nRight;
    v["Bottom"] = b.nBottom;
    return true;
}

// --- "VideoOut"

bool parseVideoOut(const Json::Value& v, void* record)
{
    auto& o = *static_cast<AV_CFG_VideoOutAttr*>(record);
    const Json::Value& margin = v["Margin"];
    // The margins are taken as a set of four, in the order left, top, right, bottom. A shorter
    // array or another type leaves all four fields unchanged, so a half-read margin cannot occur.
    if (margin.type() == Json::arrayValue && margin.size() >= 4) {
        o.nMarginLeft = margin[0].asInt();
        o.nMarginTop = margin[1].asInt();
        o.nMarginRight = margin[2].asInt();
        o.nMarginBottom = margin[3].asInt();
    }
    const Json::Value& color = v["Color"];
    o.nBrightness = color["Brightness"].asInt();
    o.nContrast = color["Contrast"].asInt();
    o.nSaturation = color["Saturation"].asInt();
    o.nHue = color["Hue"].asInt();
    const Json::Value& mode = v["Mode"];
    o.nWidth = mode["Width"].asInt();
    o.nHeight = mode["Height"].asInt();
    o.nBPP = mode["BPP"].asInt();
    o.nFormat = exactIndex(kOutputFormats, mode["Format"]);
    o.nRefreshRate = mode["RefreshRate"].asInt();
    // "IQIMode" sits beside "Mode" in the object, while "ScanFormat" on the next line is inside
    // it. writeVideoOut keeps the same places.
    o.bIQIMode = v["IQIMode"].asBool() ? 1 : 0;
    // Exactly "INTERLACE" gives 1; any other text, or none, gives 0, which is written back as
    // "PROGRESSIVE".
    o.nScanFormat = mode["ScanFormat"].isString() && std::strcmp(mode["ScanFormat"].asCString(), "INTERLACE") == 0;
    return true;
}

bool writeVideoOut(const void* record, Json::Value& v)
{
    const auto& o = *static_cast<const AV_CFG_VideoOutAttr*>(record);
    Json::Value& margin = v["Margin"];
    margin[0] = o.nMarginLeft;
    margin[1] = o.nMarginTop;
    margin[2] = o.nMarginRight;
    margin[3] = o.nMarginBottom;
    Json::Value& color = v["Color"];
    color["Brightness"] = o.nBrightness;
    color["Contrast"] = o.nContrast;
    color["Saturation"] = o.nSaturation;
    color["Hue"] = o.nHue;
    Json::Value& mode = v["Mode"];
    mode["Width"] = o.nWidth;
    mode["Height"] = o.nHeight;
    mode["BPP"] = o.nBPP;
    // Format 2 gives "VGA". Both 0 and a number outside the table become "Auto", so the index
    // stays within kOutputFormats.
    mode["Format"] = o.nFormat >= 1 && o.nFormat <= 3 ? kOutputFormats[o.nFormat] : "Auto";
    mode["RefreshRate"] = o.nRefreshRate;
    mode["ScanFormat"] = o.nScanFormat == 1 ? "INTERLACE" : "PROGRESSIVE";
    v["IQIMode"] = o.bIQIMode != 0;
    return true;
}

// --- "DisplaySource"

int32_t streamType(const Json::Value& v)
{
    // The start value of 0 is the answer for anything that is not a string. The converter's own
    // result is not looked at.
    int type = 0;
    if (v.isString()) {
        ConvertStreamTypeToInt(v.asCString(), type);
    }
    return type;
}

std::string streamName(int32_t type)
{
    std::string text;
    ConvertStreamTypeToString(type, text);
    return text;
}

// Windows are stored without gaps, and the place in the list is kept as the window number. A list
// of a window, null and a window gives nWindowNum 2 with the numbers 0 and 2.
void parseWindows(const Json::Value& list, AV_CFG_ChannelDisplaySource& out)
{
    for (Json::ArrayIndex i = 0; i < list.size() && out.nWindowNum < kOutputWindows; ++i) {
        const Json::Value& w = list[i];
        if (w.isNull()) {
            continue;
        }
        // nWindowNum is both the count and the next free place, so the caller must pass a record
        // in which it starts at 0.
        AV_CFG_DisplaySource& s = out.stuSource[out.nWindowNum++];
        s.nStructSize = sizeof s;
        s.nWindowID = static_cast<int32_t>(i);
        s.bEnable = w["Enable"].asBool() ? 1 : 0;
        ReadText(w["Device"], s.szDeviceID, sizeof s.szDeviceID);
        s.nVideoChannel = w["VideoChannel"].asInt();
        s.nVideoStream = streamType(w["VideoStream"]);
        s.nAudioChannel = w["AudioChannel"].asInt();
        s.nAudioStream = streamType(w["AudioStream"]);
    }
}

// Sets up the records of fixed size. Fields not assigned here keep Descriptor's defaults;
// VideoOutTitlePacket adds its own settings on top.
Descriptor fixedDescriptor(uint32_t size, bool clear)
{
    Descriptor d;
    d.form = Form::FixedTable;
    d.size = size;
    d.clear = clear;
    return d;
}

// --- "VideoOutputTitle"

bool parseTitle(const Json::Value& v, void* record)
{
    ReadText(v["Name"], static_cast<char*>(record), kTitleSize);
    return true;
}

bool writeTitle(const void* record, Json::Value& v)
{
    v["Name"] = TextOf(static_cast<const char*>(record), kTitleSize);
    return true;
}

}  // namespace

// The call is checked before returnedLength is touched, so bad arguments leave the caller's number
// alone, while an answer refused later leaves 0.
int Media_VideoIn_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(tagCFG_VIDEO_IN_INFO)) {
        return 0;
    }
    SetReturned(returnedLength, 0);  // also what a refused answer leaves
    // The descriptor is a local static: it is built on the first call, safely even when two
    // threads arrive together, and only read after that.
    static const Descriptor d = fixedDescriptor(sizeof(tagCFG_VIDEO_IN_INFO), false);
    // The lambda turns the untyped record pointer into the type ParseVideoIn expects. The cast is
    // right as long as the descriptor's size is that of the same type.
    return ParseWith(
        d,
        [](const Json::Value& v, void* record) { return ParseVideoIn(v, *static_cast<tagCFG_VIDEO_IN_INFO*>(record)); },
        text, out, outLength, returnedLength);
}

int Media_VideoIn_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    static const Descriptor d = fixedDescriptor(sizeof(tagCFG_VIDEO_IN_INFO), false);
    return PacketWith(
        d,
        [](const void* record, Json::Value& v) {
            return PacketVideoIn(*static_cast<const tagCFG_VIDEO_IN_INFO*>(record), v);
        },
        in, inLength, out, outLength);
}

int VideoInBoundaryParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(tagCFG_VIDEO_IN_BOUNDARY)) {
        return 0;
    }
    SetReturned(returnedLength, 0);  // also what a refused answer leaves
    static const Descriptor d = fixedDescriptor(sizeof(tagCFG_VIDEO_IN_BOUNDARY), true);
    return ParseWith(d, parseBoundary, text, out, outLength, returnedLength);
}

// Exactly one record is one object; any other length an array of the whole
// records it holds (one and a half: an array of one). Less than one record
// writes no text: an empty list, stored with success, would replace the
// device's boundaries.
int VideoInBoundaryPacket(const void* inPtr, unsigned int inLength, char* out, unsigned int outLength)
{
    constexpr std::size_t kRecord = sizeof(tagCFG_VIDEO_IN_BOUNDARY);
    const auto* in = static_cast<const uint8_t*>(inPtr);
    // After this test there is at least one whole record, so the loop below cannot produce an
    // empty array. A refused call leaves the output buffer as it was, because the clearing comes
    // afterwards.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < kRecord) {
        return 0;
    }
    std::memset(out, 0, outLength);
    Json::Value doc;
    if (inLength == kRecord) {
        writeBoundary(in, doc);
    } else {
        doc = Json::Value(Json::arrayValue);
        // The division drops an incomplete record at the end: with two and a half records, i takes
        // 0 and 1, and no byte past the second record is read.
        for (std::size_t i = 0; i < inLength / kRecord; ++i) {
            writeBoundary(in + i * kRecord, doc[static_cast<Json::ArrayIndex>(i)]);
        }
    }
    return WriteText(doc, out, outLength);
}

int Media_VideoOut_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    // The lambda fills the settings one by one and runs once, on the first call. Size and layout
    // must stay the same as in Media_VideoOut_Packet, since both describe AV_CFG_VideoOutAttr.
    static const Descriptor d = [] {
        Descriptor v;
        v.form = Form::VersionedTable;
        v.size = sizeof(AV_CFG_VideoOutAttr);
        v.layout = &ParamCopy::kVideoOutAttr;
        v.nullTableFails = true;
        v.nullTableKeepsLength = true;
        v.objectFullSize = true;
        return v;
    }();
    return ParseWith(d, parseVideoOut, text, out, outLength, returnedLength);
}

int Media_VideoOut_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    static const Descriptor d = [] {
        Descriptor v;
        v.form = Form::VersionedTable;
        v.size = sizeof(AV_CFG_VideoOutAttr);
        v.layout = &ParamCopy::kVideoOutAttr;
        v.packetOutput = Output::Kept;
        return v;
    }();
    return PacketWith(d, writeVideoOut, in, inLength, out, outLength);
}

// This parse does its own walk because the answer has two shapes: one output's list of windows, or
// a list of such lists. Each output is read into a full work record and then copied into the
// caller's slot, whose size the caller states in the first slot.
int Media_DisplaySource_Parse(const char* text, void* outPtr, unsigned int outLength, unsigned int* returnedLength)
{
    auto* out = static_cast<uint8_t*>(outPtr);
    // Four bytes are the least that can hold the size word read next.
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < 4) {
        return 0;
    }
    const int32_t stride = SizeWord(out);
    // The signed test comes first, as a negative size would become a large number when cast. It
    // also keeps 0 away from the division by stride further down.
    if (stride < 1 || static_cast<uint32_t>(stride) > outLength) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root) || !ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    // A null table is an answer with no outputs: success, a returned length of 0 and an untouched
    // buffer. An empty array, by contrast, fails below.
    if (table.isNull()) {
        SetReturned(returnedLength, 0);
        return 1;
    }
    if (table.type() != Json::arrayValue || table.size() == 0 ||
        (table[0].type() != Json::arrayValue && table[0].type() != Json::objectValue)) {
        return 0;
    }
    // The first element decides the shape: an array there means one list per output, an object
    // means the table is itself the window list of a single output.
    const bool allOutputs = table[0].type() == Json::arrayValue;
    // Whole slots only: three outputs with room for two and a half slots give a count of 2, and
    // the third output is dropped. A single list needs one slot, which the stride test has already
    // ensured.
    const std::size_t count = allOutputs ? std::min<std::size_t>(table.size(), outLength / stride) : 1;
    // One work record serves all outputs in turn. It is reset in each pass, so that the windows of
    // one output do not reach the next and the window count starts at 0.
    auto work = std::make_unique<AV_CFG_ChannelDisplaySource>();
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& list = allOutputs ? table[static_cast<Json::ArrayIndex>(i)] : table;
        // An entry that is not a list is passed over. Its slot keeps the caller's content, and
        // later outputs still land at their own index.
        if (list.type() != Json::arrayValue) {
            continue;
        }
        *work = AV_CFG_ChannelDisplaySource{};
        work->nStructSize = sizeof(AV_CFG_ChannelDisplaySource);
        parseWindows(list, *work);
        // Slot i starts at i times the size the caller stated, not at i times this build's own
        // record size, so a caller with another record size finds its slots where it expects them.
        // The product is taken in 64 bits.
        const uint64_t at = i * static_cast<uint64_t>(stride);
        ParamCopy::Copy(ParamCopy::kChannelDisplaySource, work.get(), sizeof(AV_CFG_ChannelDisplaySource), out + at,
                        std::min<uint64_t>(static_cast<uint32_t>(stride), outLength - at));
    }
    // The length covers every slot counted, in the caller's slot size: two outputs return twice
    // the stride.
    SetReturned(returnedLength, count * static_cast<uint64_t>(stride));
    return 1;
}

// One output is written, the record at the start of the input; anything after its stated size is
// not read.
int Media_DisplaySource_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < 4) {
        return 0;
    }
    const int32_t stride = SizeWord(in);
    if (stride < 1 || static_cast<uint32_t>(stride) > inLength) {
        return 0;  // no whole record: nothing to write is a failure, not "null"
    }
    auto work = std::make_unique<AV_CFG_ChannelDisplaySource>();
    // Prepare must run before Copy, which then brings the caller's record in over it. The source
    // length is the size the record states, which was checked above to lie within the input.
    ParamCopy::Prepare(ParamCopy::kChannelDisplaySource, work.get());
    ParamCopy::Copy(ParamCopy::kChannelDisplaySource, in, static_cast<uint32_t>(stride), work.get(),
                    sizeof(AV_CFG_ChannelDisplaySource));
    Json::Value doc(Json::arrayValue);
    // nWindowNum is the caller's number and k indexes stuSource, so the loop limit is capped at
    // the number of windows an output can have.
    for (int32_t k = 0; k < Capped(work->nWindowNum, kOutputWindows); ++k) {
        const AV_CFG_DisplaySource& s = work->stuSource[k];
        // A window number past the output's windows would make the array
        // that long: such windows are left out.
        if (s.nWindowID < 0 || s.nWindowID >= kOutputWindows) {
            continue;
        }
        // The window number is the place in the array, whatever the order of the records. The
        // numbers 0 and 2 leave a null at 1, which parseWindows skips, so both come back with
        // their numbers. Of two records with the same number, the later one stays.
        Json::Value& w = doc[static_cast<Json::ArrayIndex>(s.nWindowID)];
        w["Enable"] = s.bEnable != 0;
        w["Device"] = TextOf(s.szDeviceID, sizeof s.szDeviceID);
        w["VideoChannel"] = s.nVideoChannel;
        w["VideoStream"] = streamName(s.nVideoStream);
        w["AudioChannel"] = s.nAudioChannel;
        w["AudioStream"] = streamName(s.nAudioStream);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

int VideoOutTitleParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    static const Descriptor d = fixedDescriptor(kTitleSize, false);
    return ParseWith(d, parseTitle, text, out, outLength, returnedLength);
}

// Exactly one title is one object; any other length an array of the whole
// titles it holds (one and a half: an array of one).
int VideoOutTitlePacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // What VideoInBoundaryPacket does by hand, one object or an array by length, is a setting of
    // the descriptor here. The lambda starts from the shared fixed form and changes only these two
    // fields.
    static const Descriptor d = [] {
        Descriptor t = fixedDescriptor(kTitleSize, false);
        t.shape = PacketShape::ObjectWhenExact;
        t.packetOutput = Output::Kept;
        return t;
    }();
    return PacketWith(d, writeTitle, in, inLength, out, outLength);
}

}  // namespace ConfigSdk
