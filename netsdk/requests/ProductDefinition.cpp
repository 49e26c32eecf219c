// The product-definition readers: one table of the definition's plain
// members, then the members that need more than one value (lists, masks,
// angle pairs).
#include "netsdk/requests/ProductDefinition.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "netsdk/requests/JsonFields.h"
#include "netsdk/requests/JsonParser.h"
#include "netsdk/transport/platform/SdkText.h"

using NetSDK::Json::Value;

namespace {

using R = tagQX_PRODUCTION_DEFNITION;

// Every member a single value gives, in the structure's order.
const jsonfields::Row kDefinitionRows[] = {
    JSON_FIELD(R, nVideoInChannel, "VideoInputChannels", Int32),
    JSON_FIELD(R, nVideoOutChannel, "VideoOutputChannels", Int32),
    JSON_FIELD(R, nRemoteDecChannel, "RemoteDecodeChannels", Int32),
    JSON_FIELD(R, szDevType, "Device", Text),
    JSON_FIELD(R, szVendor, "Vendor", Text),
    JSON_FIELD(R, nOEMVersion, "OEMVersion", Int32),
    JSON_FIELD(R, nMajorVersion, "MajorVersion", Int32),
    JSON_FIELD(R, nMinorVersion, "MinorVersion", Int32),
    JSON_FIELD(R, nRevision, "Revision", Int32),
    JSON_FIELD(R, szWebVersion, "WebVersion", Text),
    JSON_FIELD(R, szDefLanguage, "DefaultLanguage", Text),
    JSON_FIELD(R, stuBuildDateTime, "BuildDateTime", Time),
    JSON_FIELD(R, nAudioInChannel, "AudioInputChannels", Int32),
    JSON_FIELD(R, nAudioOutChannel, "AudioOutputChannels", Int32),
    JSON_FIELD(R, bGeneralRecord, "IsGeneralRecord", NonZero8),
    JSON_FIELD(R, bLocalStore, "IsLocalStore", NonZero8),
    JSON_FIELD(R, bRemoteStore, "IsRemoteStore", NonZero8),
    JSON_FIELD(R, bLocalurgentStore, "IsLocalurgentStore", NonZero8),
    JSON_FIELD(R, bRealtimeCompress, "IsRealtimeCompress", NonZero8),
    JSON_FIELD(R, nMaxExtraStream, "MaxExtraStream", Int32),
    JSON_FIELD(R, nRemoteRecordChannel, "RemoteRecordChannels", Int32),
    JSON_FIELD(R, nRemoteSnapChannel, "RemoteSnapChannels", Int32),
    JSON_FIELD(R, nRemoteVideoAnalyseChannel, "RemoteVideoAnalyseChannels", Int32),
    JSON_FIELD(R, nRemoteTransmitChannel, "RemoteTransmitChannels", Int32),
    JSON_FIELD(R, nRemoteTransmitFileChannel, "RemoteTransmitFileChannels", Int32),
    JSON_FIELD(R, nStreamTransmitChannel, "StreamTransmitChannels", Int32),
    JSON_FIELD(R, nStreamReadChannel, "StreamReadChannels", Int32),
    JSON_FIELD(R, nMaxStreamSendBitrate, "MaxStreamSendBitrate", Int32),
    JSON_FIELD(R, nMaxStreamRecvBitrate, "MaxStreamRecvBitrate", Int32),
    JSON_FIELD(R, bCompressOldFile, "CompressOldFile", NonZero8),
    JSON_FIELD(R, bRaid, "RAID", NonZero8),
    JSON_FIELD(R, nMaxPreRecordTime, "MaxPreRecordTime", Int32),
    JSON_FIELD(R, bPtzAlarm, "IsPtzAlarm", NonZero8),
    JSON_FIELD(R, bPtz, "HasPtz", NonZero8),
    JSON_FIELD(R, bATM, "ATM", NonZero8),
    JSON_FIELD(R, b3G, "3G", NonZero8),
    JSON_FIELD(R, bNumericKey, "Faceboard.NumericKey", NonZero8),
    JSON_FIELD(R, bShiftKey, "Faceboard.ShiftKey", NonZero8),
    JSON_FIELD(R, bCorrectKeyMap, "Faceboard.CorrectKeyMap", NonZero8),
    JSON_FIELD(R, bNewATM, "Faceboard.NewATM", NonZero8),
    JSON_FIELD(R, nVideoOutputCompositeChannels, "VideoOutputCompositeChannels", Int32),
    JSON_FIELD(R, bSupportedWPS, "SupportedWPS", NonZero8),
    JSON_FIELD(R, nVGAVideoOutputChannels, "VGAVideoOutputChannels", Int32),
    JSON_FIELD(R, nTVVideoOutputChannels, "TVVideoOutputChannels", Int32),
    JSON_FIELD(R, nMaxRemoteInputChannels, "MaxRemoteInputChannels", Int32),
    JSON_FIELD(R, nMaxMatrixInputChannels, "MaxMatrixInputChannels", Int32),
    JSON_FIELD(R, nMaxRoadWays, "MaxRoadWays", Int32),
    JSON_FIELD(R, nMaxParkingSpaceScreen, "Traffic.MaxParkingSpaceScreen", Int32),
    JSON_FIELD(R, bPtzFunctionMenu, "PtzFunctionMenu.Support", NonZero8),
    JSON_FIELD(R, bLightingControl, "LightingControl.Support", NonZero8),
    JSON_FIELD(R, nNearLightNumber, "LightingControl.NearLightNumber", Int32),
    JSON_FIELD(R, nFarLightNumber, "LightingControl.FarLightNumber", Int32),
    JSON_FIELD(R, bFocus, "Focus", NonZero8),
    JSON_FIELD(R, bIris, "Iris", NonZero8),
    JSON_FIELD(R, bRainBrushControl, "RainBrushControl.Support", NonZero8),
    JSON_FIELD(R, nBrushNumber, "RainBrushControl.BrushNumber", Int32),
    JSON_FIELD(R, bSupportVideoAnalyse, "VideoAnalyse.Support", Bool8),
    JSON_FIELD(R, bSupportIntelliTracker, "IntelliTracker.Support", Bool8),
    JSON_FIELD(R, dwSupportBreaking, "Traffic.SupportBreaking", UInt32),
    JSON_FIELD(R, dwSupportBreaking1, "Traffic.SupportBreaking1", UInt32, Integral),
};

// Positions carry meaning in deserialize: entry 0 sets the PAL bit, entry 1 sets the NTSC bit and
// also makes nDefVideoStandard 1, so the two can't be swapped here alone.
const char* const kDefinitionStandards[] = {"PAL", "NTSC"};
// Entry j stands for bit j of dwLightingControlMode. The loop in deserialize runs to a literal 3,
// the length of this table, so a new mode needs both changed.
const char* const kLightingModes[] = {"On-Off", "AdjustBrightness", "ZoomPrio"};

// Stands before each use of a list below, so that a key holding another kind of value is passed
// over as if it were missing.
bool isJsonArray(const Value& v) { return v.type() == NetSDK::Json::arrayValue; }

// Both outputs are set or neither is: [-10, 90] gives low -10 and high 90, while [5] leaves both
// as they were. The pair is stored in the order it comes, without comparing the two, and elements
// after the second are ignored.
void readAnglePair(const Value& angles, int32_t& low, int32_t& high)
{
    if (!isJsonArray(angles) || angles.size() < 2) return;
    low = angles[0].asInt();
    high = angles[1].asInt();
}

// Fills out from the front and leaves the rest alone, so entries past the list's end keep the 0
// that deserialize put there. With a capacity of 4, a list of 6 gives its first 4 numbers. The
// capacity must not exceed the array behind out.
void readInts(const Value& list, int32_t* out, unsigned capacity)
{
    if (!isJsonArray(list)) return;
    const unsigned n = std::min(list.size(), capacity);
    for (unsigned i = 0; i < n; ++i) out[i] = list[i].asInt();
}

// N and W are deduced from the member passed in, so the number of texts and their width follow the
// structure's declaration. There is no array test in here: both calls in deserialize make it
// first.
template <std::size_t N, std::size_t W>
void readTexts(const Value& list, char (&out)[N][W])
{
    const unsigned n = std::min<unsigned>(list.size(), N);
    for (unsigned i = 0; i < n; ++i) CopyJsonText(list[i], out[i], static_cast<int>(W));
}

// "a;b;c" of the list's texts (in the local code page), cut to the field.
void readProtocols(const Value& list, char* out, std::size_t size)
{
    // Returning here leaves the field as it was, which is the empty text left by the zeroing in
    // deserialize.
    if (!isJsonArray(list) || list.size() == 0) return;
    std::string joined;
    // Nothing past the field's end is ever needed: stop once it is full.
    for (unsigned i = 0; i < list.size() && joined.size() < size; ++i) {
        // The separator depends on the position, not on what was added before it: ["a", 5, "b"]
        // becomes "a;;b", because the number adds no text but still has its place.
        if (i > 0) joined += ';';
        if (list[i].isString()) joined += ConvertUtf8ToAnsi(list[i].asString());
    }
    // One byte is kept for the terminator: with a size of 8, "abcd;efgh" is cut to the 7 bytes
    // "abcd;ef". The size must be at least 1, or size - 1 would wrap round.
    const std::size_t n = std::min(joined.size(), size - 1);
    std::memcpy(out, joined.data(), n);
    out[n] = '\0';
}

}  // namespace

// The plain members come from the row table in one pass, and the members after it are read by
// hand. The result is true even when nothing was found, so a caller can't use it to tell whether
// the device sent a definition.
bool deserialize(const Value& params, tagQX_PRODUCTION_DEFNITION& out)
{
    // This has to come before any reading: the helpers leave their target untouched when a key is
    // missing or of the wrong kind, and such a member is 0 or empty only because of this step.
    std::memset(static_cast<void*>(&out), 0, sizeof out);
    out.dwSize = sizeof out;
    const Value& d = params["definition"];
    jsonfields::Read(d, &out, kDefinitionRows);

    const Value& standards = d["VideoStandards"];
    // The array test sits in the loop condition, so another kind of value gives no pass at all.
    // Bits are added with OR, so order and repeats don't matter: ["NTSC", "PAL"] sets both, and an
    // unknown name sets none.
    for (unsigned i = 0; isJsonArray(standards) && i < standards.size(); ++i) {
        const std::string s = standards[i].asString();
        if (s == kDefinitionStandards[0]) out.dwVideoStandards |= QX_VIDEO_STANDARD_PAL;
        else if (s == kDefinitionStandards[1]) out.dwVideoStandards |= QX_VIDEO_STANDARD_NTSC;
    }
    // Only the exact text "NTSC" gives 1. Any other name gives 0, so 0 doesn't prove that the
    // device named PAL.
    out.nDefVideoStandard = d["DefaultVideoStandard"].asString() == kDefinitionStandards[1] ? 1 : 0;

    // Without this member the four angles stay 0. The two axes are read separately, so a malformed
    // pair on one doesn't stop the other.
    if (d.isMember("PtzMotionRange")) {
        const Value& range = d["PtzMotionRange"];
        readAnglePair(range["HorizontalAngle"], out.nPtzHorizontalAngleMin, out.nPtzHorizontalAngleMax);
        readAnglePair(range["VerticalAngle"], out.nPtzVerticalAngleMin, out.nPtzVerticalAngleMax);
    }
    // Each mode is compared with the name at its own position only.
    const Value& modes = d["LightingControl"]["ModeList"];
    // A full list in the expected order gives 1 + 2 + 4 = 7. For ["On-Off", "ZoomPrio"] the result
    // is 1, since "ZoomPrio" stands at position 1 and is compared with "AdjustBrightness" there.
    for (unsigned j = 0; isJsonArray(modes) && j < 3; ++j)
        if (modes[j].isString() && modes[j].asString() == kLightingModes[j]) out.dwLightingControlMode |= 1u << j;

    readProtocols(d["PtzProtocolList"], out.szPtzProtocolList, sizeof out.szPtzProtocolList);
    // readInts trusts the capacity it is given, so QX_MAX_LOWER_MATRIX must not be larger than
    // either of these two arrays.
    readInts(d["LowerMatrixInputChannels"], out.nLowerMatrixInputChannels, QX_MAX_LOWER_MATRIX);
    readInts(d["LowerMatrixOutputChannels"], out.nLowerMatrixOutputChannels, QX_MAX_LOWER_MATRIX);

    if (d.isMember("VideoAnalyse")) {
        const Value& analyse = d["VideoAnalyse"];
        // The same "Support" value also fills bSupportVideoAnalyse through its row in
        // kDefinitionRows, so a change to how it is read belongs in both places.
        out.stuVideoAnalyse.bSupport = analyse["Support"].asBool();
        // The rules are read only beside a list of scenes.
        if (isJsonArray(analyse["SupportScenes"])) {
            readTexts(analyse["SupportScenes"], out.stuVideoAnalyse.szSupportScenes);
            if (isJsonArray(analyse["SupportRules"])) readTexts(analyse["SupportRules"], out.stuVideoAnalyse.szSupportRules);
        }
    }
    return true;
}

// Unlike the reader above, this one doesn't clear the structure: it writes the count and the first
// n entries, and the entries after them keep what the caller had there. Go by byChannelNum when
// walking nChannels.
bool deserialize(const Value& params, PICINPIC_CHANNEL& out)
{
    const Value& d = params["definition"];
    // The count is one byte: a longer list is cut to 255 entries rather than
    // wrapping round (256 entries would read as none). A "definition" that
    // is not a list counts none (its member count would report channel 0
    // entries the device never named).
    const unsigned n = isJsonArray(d) ? std::min(d.size(), 255u) : 0;
    out.byChannelNum = static_cast<uint8_t>(n);
    // With n at most 255, the index stays inside the 256 entries of nChannels. Each number is
    // narrowed to 16 bits.
    for (unsigned i = 0; i < n; ++i) out.nChannels[i] = static_cast<uint16_t>(d[i]["Channel"].asInt());
    return true;
}
