// Picture configuration names: "Encode" (the streams of a channel and its
// snapshots), "VideoColor" (the two colour sections of a channel),
// "VideoInOptions" (the camera options) and "VideoStandard". "Encode" and
// "VideoColor" also convert the older text protocol's "Encode" document.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/requests/ConfigFixRoutines.h"
#include "netsdk/requests/ReqConfigProtocolFix.h"

namespace cfgfix {
namespace {

// ---------------------------------------------------------------------------
// Word tables

const Word kCompressions[] = {{"MPEG4", 0}, {"MS-MPEG4", 1}, {"MPEG2", 2},     {"MPEG1", 3},
                              {"H.263", 4}, {"MJPG", 5},     {"FCC-MPEG4", 6}, {"H.264", 7}};
// A name that matches nothing stores the "none" code: 255 for compression,
// bit-rate control and profile, 0 for audio.
constexpr int kNoCode = 255;
const WordMap mCompressions = wordsOr(kCompressions, true, "", kNoCode);
const Word kBitRateControls[] = {{"CBR", 0}, {"VBR", 1}};
const WordMap mBitRateControls = wordsOr(kBitRateControls, false, "", kNoCode);
const Word kProfiles[] = {{"Baseline", 1}, {"Main", 2}, {"Extended", 3}, {"High", 4}};
const WordMap mProfiles = wordsOr(kProfiles, true, nullptr, kNoCode);
const Word kAudioFormats[] = {{"G.711A", 0}, {"PCM", 1}, {"G.711Mu", 2}, {"AMR", 3}, {"AAC", 4}};
// The fallback 0 is also the code of "G.711A", so once parsed, an audio name outside the list
// cannot be told from "G.711A".
const WordMap mAudioFormats = wordsOr(kAudioFormats, false, "", 0);
const Word kWhiteBalances[] = {
    {"Disable", 0},  {"Auto", 1},  {"Custom", 2},  {"Sunny", 3},
    {"Cloudy", 4},   {"Home", 5},  {"Office", 6},  {"Night", 7},
    {"HighColorTemperature", 8},   {"LowColorTemperature", 9},
    {"AutoColorTemperature", 10},  {"CustomColorTemperature", 11},
};
// Codes without a name pack as the first name; names outside the list parse as 0.
const WordMap mWhiteBalances = wordsOr(kWhiteBalances, false, "Disable", 0);
const Word kSignalFormats[] = {{"Inside", 0}, {"BT656", 1}, {"720p", 2}, {"1080p", 3}, {"1080i", 4}, {"1080sF", 5}};
// The fallbacks work as for the white balances: a code without a name packs as "Inside" and a name
// outside the list parses as 0, which is the code of "Inside" too.
const WordMap mSignalFormats = wordsOr(kSignalFormats, false, "Inside", 0);
const Word kStandards[] = {{"PAL", 0}, {"NTSC", 1}};
// Built with words, not wordsOr, so unlike the maps above it names no fallback word or code of its
// own.
const WordMap mStandards = words(kStandards, true);

// ---------------------------------------------------------------------------
// "Encode"

// The quality byte of a stream: the value in its seven low bits, the scale in
// the top bit (1: 1..100, 0: levels).
constexpr uint8_t kQualityMask = 0x7F;
// Example: 0xBC is the scale bit plus 60, so it packs as range 100 and quality 60, while 0x04
// packs as range 6 and quality 4.
constexpr uint8_t kPercentScale = 0x80;
constexpr int kPercentRange = 100;
// Also the number of entries in kLevelPercent. snapQualityIn uses it as the bound for its index,
// so the two must change together.
constexpr int kLevelRange = 6;
// Snapshot qualities stored in percent from this value up read as levels.
constexpr int kFirstPercent = 10;
// The index is the level minus one, so level 3 is 50 percent. Each value must be at least
// kFirstPercent, or a stored one would be taken for a level, and must fit the seven value bits.
constexpr int kLevelPercent[] = {10, 30, 50, 60, 80, 100};  // levels 1..6

// These counts index the stream arrays of the records as well as the JSON lists, so none may
// exceed the size of its array.
constexpr int kMainStreams = 3;
constexpr int kExtraStreams = 3;
// kSnapStreamsEnd below spells this count out as STREAM_ENC_OPT[2]; if it changes, that length
// must change too, or the buffer checks no longer cover the streams the loops touch.
constexpr int kSnapStreams = 2;

// The stream members every main and extra stream shares (the picture size and
// quality are the routine's).
#define STREAM_ROWS(profileFlags)                                                                                  \
    CFGFIX_ROW(STREAM_ENC_OPT, byVideoEnable, "VideoEnable", Bool, .flags = EqOne),                                \
        CFGFIX_ROW(STREAM_ENC_OPT, byBitRateControl, "Video.BitRateControl", Enum, .map = &mBitRateControls),     \
        CFGFIX_ROW(STREAM_ENC_OPT, byFramesPerSec, "Video.FPS", UInt),                                             \
        CFGFIX_ROW(STREAM_ENC_OPT, byEncodeMode, "Video.Compression", Enum, .map = &mCompressions),                \
        CFGFIX_ROW(STREAM_ENC_OPT, wLimitStream, "Video.BitRate", UInt),                                           \
        CFGFIX_ROW(STREAM_ENC_OPT, byAudioEnable, "AudioEnable", Bool, .flags = EqOne),                            \
        CFGFIX_ROW(STREAM_ENC_OPT, wFormatTag, "Audio.Compression", Enum, .map = &mAudioFormats),                  \
        CFGFIX_ROW(STREAM_ENC_OPT, wBitsPerSample, "Audio.Depth", UInt),                                           \
        CFGFIX_ROW(STREAM_ENC_OPT, bH264ProfileRank, "Video.Profile", Enum, .flags = profileFlags, .map = &mProfiles), \
        CFGFIX_ROW(STREAM_ENC_OPT, nSamplesPerSec, "Audio.Frequency", UInt),                                       \
        CFGFIX_ROW(STREAM_ENC_OPT, bIFrameInterval, "Video.GOP", UInt)

// With no flags on the profile row, the profile of a main stream travels in both directions.
const Row kMainStreamRows[] = {STREAM_ROWS(0)};
const Table tMainStream = table(kMainStreamRows, sizeof(STREAM_ENC_OPT));
// Extra streams take no profile back.
const Row kExtraStreamRows[] = {STREAM_ROWS(PacketOnly)};
const Table tExtraStream = table(kExtraStreamRows, sizeof(STREAM_ENC_OPT));
#undef STREAM_ROWS

// Compression is the only snapshot member a row can carry. The size depends on the video standard,
// the rate may be negative, and the quality can be held in two ways, so Packet_Encode and
// Parse_Encode convert those themselves.
const Row kSnapStreamRows[] = {
    CFGFIX_ROW(STREAM_ENC_OPT, byEncodeMode, "Video.Compression", Enum, .map = &mCompressions),
};
const Table tSnapStream = table(kSnapStreamRows, sizeof(STREAM_ENC_OPT));

// The names of the text protocol's stream entries.
const Rename kStreamRenames[] = {
    {"VideoEn", "VideoEnable", Carry::Flag},
    {"AudioEn", "AudioEnable", Carry::Flag},
    {"Video.Compression", "Video.Compression", Carry::Copy},
    {"Video.Width", "Video.Width", Carry::Copy},
    {"Video.Height", "Video.Height", Carry::Copy},
    {"Video.BitRateControl", "Video.BitRateControl", Carry::Copy},
    {"Video.Quality", "Video.Quality", Carry::Copy},
    {"Video.BitRate", "Video.BitRate", Carry::Copy},
    {"Video.FPS", "Video.FPS", Carry::Copy, PacketOnly},
    {"Video.FPS", "Video.FPS", Carry::Whole, ParseOnly},
    {"Video.GOP", "Video.GOP", Carry::Copy, PacketOnly},
};
// Only main streams carry their GOP into the text.
const Rename kMainGopRenames[] = {
    {"Video.GOP", "Video.GOP", Carry::Int, ParseOnly},
};

// Fetches the byte that holds both the scale bit and the value by its offset in the record.
// Callers split it with kPercentScale and kQualityMask; setQuality writes the same byte.
uint8_t qualityByte(const STREAM_ENC_OPT& s)
{
    return reinterpret_cast<const uint8_t*>(&s)[QX_STREAM_QUALITY_BYTE];
}
// The quality goes into the seven-bit field as a bit field takes it (its
// low seven bits); the scale bit stays.
void setQuality(STREAM_ENC_OPT& s, int64_t quality)
{
    uint8_t& byte = reinterpret_cast<uint8_t*>(&s)[QX_STREAM_QUALITY_BYTE];
    // Example: a stored 0x86 given 75 becomes 0x80 | 0x4B = 0xCB. Values past 127 lose their high
    // bits and are not clamped, so 200 is stored as 72.
    byte = static_cast<uint8_t>((byte & kPercentScale) | (static_cast<uint64_t>(quality) & kQualityMask));
}

// The record keeps a size code whose width and height depend on the video standard. Both start at
// 0, so 0 is what gets packed if the converter sets nothing.
void packSize(const STREAM_ENC_OPT& s, int standard, Json::Value& video)
{
    int width = 0;
    int height = 0;
    CReqConfigProtocolFix::Video_ImageSize_ToWH(s.byImageSize, standard, width, height);
    video["Width"] = width;
    video["Height"] = height;
}

// Reverse of packSize; it needs the same standard to arrive at the same code. The code stands for
// the pair, so a table with only a width or only a height leaves the stored size as it is.
void parseSize(const Json::Value& video, int standard, STREAM_ENC_OPT& s)
{
    // A size without a code stores 0.
    if (present(video["Width"]) && present(video["Height"])) {
        int code = 0;
        CReqConfigProtocolFix::Video_WHTo_ImageSize(code, standard, video["Width"].asInt(), video["Height"].asInt());
        s.byImageSize = static_cast<uint8_t>(code);
    }
}

// Packs one main or extra stream. The rows of the table come first, then the size and quality,
// which rows cannot express because they depend on the video standard and on the scale bit.
void packStream(const Table& t, const STREAM_ENC_OPT& s, int standard, Json::Value& entry)
{
    Pack(t, bytesOf(&s), entry);
    packSize(s, standard, entry["Video"]);
    const uint8_t quality = qualityByte(s);
    // For main and extra streams the range sits beside "Video", while for snapshots it sits inside
    // "Video". It tells the reader of the table which scale "Quality" is in.
    entry["QualityRange"] = (quality & kPercentScale) != 0 ? kPercentRange : kLevelRange;
    entry["Video"]["Quality"] = quality & kQualityMask;
}

// Applies one table entry on top of the record, so the previous contents matter: a missing entry,
// size or quality leaves the stored one in place.
void parseStream(const Table& t, const Json::Value& entry, int standard, STREAM_ENC_OPT& s)
{
    if (!present(entry)) {
        return;
    }
    Parse(t, entry, bytesOf(&s));
    const Json::Value& video = entry["Video"];
    parseSize(video, standard, s);
    if (present(video["Quality"])) {
        // "QualityRange" is not read back. The number is taken in the scale the record already
        // has: 5 turns 0x04 into 0x05, but 0x84 into 0x85.
        setQuality(s, integerOf(video["Quality"]));
    }
}

// Snapshot rates: a negative byte is one picture every that many seconds.
Json::Value snapRateOut(int rate)
{
    // Example: -4 becomes 0.25 pictures a second. The conversion to double comes before the minus
    // sign, because negating the lowest int would overflow.
    return rate >= 0 ? Json::Value(rate) : Json::Value(1.0 / -static_cast<double>(rate));
}
// A table's rate as a stored rate within [-limit - 1, limit]: the integer
// part of a rate of 1 or more, minus the seconds between pictures below 1.
int64_t snapRateIn(double fps, int64_t limit)
{
    if (fps >= 1) {
        // 12.7 is stored as 12. The limit is applied while the number is still a double, since
        // converting an out-of-range double to an integer is undefined.
        return static_cast<int64_t>(std::min(std::floor(fps), static_cast<double>(limit)));
    }
    if (fps > 0) {
        // The seconds are rounded to the nearest whole number: 0.5 gives floor(2 + 0.5) = 2,
        // stored as -2, and 0.3 gives floor(3.83) = 3, stored as -3. The bound is limit + 1
        // because the negative side reaches one further, so with a limit of 127 a rate of 0.001 is
        // stored as -128.
        return -static_cast<int64_t>(std::min(std::floor(1 / fps + 0.5), static_cast<double>(limit) + 1));
    }
    // Zero, negative rates and NaN all end here, as NaN fails both comparisons.
    return 0;
}
// The record's signed byte: clamped to -128..127, since a rate past 127 read
// back as a negative byte (FPS 200 became one picture every 56 seconds) and a
// rate past the byte did not convert at all.
int8_t snapRateByte(double fps)
{
    return static_cast<int8_t>(snapRateIn(fps, INT8_MAX));
}
// The text protocol's number has no byte to overflow; only a rate beyond a
// 32-bit number (a conversion the language leaves undefined) is clamped.
Json::Int64 snapRateNumber(double fps)
{
    return snapRateIn(fps, INT32_MAX);
}

// Gives a snapshot quality in the scale announced by "QualityRange". With the scale bit set, or
// with a value below 10, the value goes out unchanged: 0xD0 gives 80 and 0x05 gives 5. Otherwise
// the byte holds a percentage that stands for a level: 0x50 is 80 and gives level 5.
int snapQualityOut(uint8_t byte)
{
    const int value = byte & kQualityMask;
    if ((byte & kPercentScale) != 0 || value < kFirstPercent) {
        return value;
    }
    for (std::size_t level = 0; level < std::size(kLevelPercent); ++level) {
        if (kLevelPercent[level] == value) {
            return static_cast<int>(level) + 1;
        }
    }
    // A percentage that is not in kLevelPercent, such as 55, has no level and is reported as 0.
    return 0;
}

// Reverse of snapQualityOut. The byte already in the record decides how the new value is written,
// so it must hold the earlier setting when this is called.
void snapQualityIn(int64_t q, STREAM_ENC_OPT& s)
{
    const uint8_t byte = qualityByte(s);
    if ((byte & kPercentScale) != 0 || (byte & kQualityMask) < kFirstPercent) {
        // The record holds a plain percentage or a plain level, so the number goes in as it came:
        // a stored 3 given 5 becomes 5.
        setQuality(s, q);
    } else if (q >= 1 && q <= kLevelRange) {
        // The record holds levels as percentages, so a stored 50 given level 5 becomes 80. Numbers
        // outside 1..6 would index past kLevelPercent and leave the byte unchanged.
        setQuality(s, kLevelPercent[q - 1]);
    }
}

// Bytes of the encode block up to the end of the second snapshot stream.
constexpr std::size_t kSnapStreamsEnd =
    offsetof(QX_ENCODE_BLOCK, stSnap) + offsetof(QXDEV_SNAP_CFG_EX, stSnapEncOpt) + sizeof(STREAM_ENC_OPT[2]);

// Builds the "Encode" table from the older document. That document has one audio format for the
// whole channel and no quality scale, so the format is copied into each main and extra stream and
// the range is always given as levels.
int packEncodeText(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    Json::Value doc;
    if (!textIn(info, doc)) {
        return kRefused;
    }
    // Held as a const reference so that looking up a missing member yields null; the non-const
    // operator would insert it.
    const Json::Value& encode = doc["Encode"];
    Json::Value audio;
    CReqConfigProtocolFix::ConvertAudioFormatF5ToF6(encode["Audio"]["Format"], audio);
    for (const auto& [key, count] : {std::pair{"MainFormat", kMainStreams}, std::pair{"ExtraFormat", kExtraStreams}}) {
        for (int i = 0; i < count; ++i) {
            // Taking this reference creates the list element, so the table gets all three entries
            // of both lists even if the text has fewer.
            Json::Value& entry = out[key][i];
            RenameToTable(kStreamRenames, encode[key][i], entry);
            entry["QualityRange"] = kLevelRange;
            entry["Audio"]["Compression"] = audio;
        }
    }
    for (int k = 0; k < kSnapStreams; ++k) {
        // Missing members read as 0 through asInt, so a snapshot stream absent from the text still
        // gets an entry, with size, quality and rate 0.
        const Json::Value& from = encode["SnapFormat"][k]["Video"];
        Json::Value& video = out["SnapFormat"][k]["Video"];
        video["Width"] = from["Width"].asInt();
        video["Height"] = from["Height"].asInt();
        video["QualityRange"] = kLevelRange;
        video["Quality"] = from["Quality"].asInt();
        // The text holds snapshot rates with the same negative convention as the record: -5 goes
        // out as 0.2.
        video["FPS"] = snapRateOut(from["FPS"].asInt());
    }
    return kDone;
}

// Carries the table's values into the document from textOut and hands the result to textWriteBack.
// Only members present in the table are touched, so the rest of the document survives.
int parseEncodeText(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    Json::Value doc;
    if (!textOut(info, doc)) {
        return kRefused;
    }
    Json::Value& encode = doc["Encode"];
    // The text has room for one audio format only, so the first main stream decides it and the
    // formats of the other streams are ignored.
    const Json::Value& audio = in["MainFormat"][0]["Audio"]["Compression"];
    if (present(audio)) {
        CReqConfigProtocolFix::ConvertAudioFormatF6ToF5(audio, encode["Audio"]["Format"]);
    }
    for (int i = 0; i < kMainStreams; ++i) {
        const Json::Value& entry = in["MainFormat"][i];
        // The check comes first because naming encode["MainFormat"][i] in the calls below would
        // already add an empty entry to the document.
        if (present(entry)) {
            RenameToText(kStreamRenames, entry, encode["MainFormat"][i]);
            // A second pass is needed because the GOP row of kStreamRenames applies to packing
            // only. Extra streams skip this pass, so their GOP does not reach the text.
            RenameToText(kMainGopRenames, entry, encode["MainFormat"][i]);
        }
    }
    for (int j = 0; j < kExtraStreams; ++j) {
        const Json::Value& entry = in["ExtraFormat"][j];
        if (present(entry)) {
            RenameToText(kStreamRenames, entry, encode["ExtraFormat"][j]);
        }
    }
    for (int k = 0; k < kSnapStreams; ++k) {
        const Json::Value& video = in["SnapFormat"][k]["Video"];
        // Skipped before the reference below is taken, since that reference would create the
        // snapshot entry in the document.
        if (!present(video)) {
            continue;
        }
        Json::Value& text = encode["SnapFormat"][k]["Video"];
        for (const char* key : {"Width", "Height", "Quality"}) {
            if (present(video[key])) {
                text[key] = video[key].asInt();
            }
        }
        if (present(video["FPS"])) {
            // 0.2 is written as -5. A rate of 500 stays 500 here, while the binary record would
            // store 127.
            text["FPS"] = snapRateNumber(video["FPS"].asDouble());
        }
    }
    // A changed document that does not fit leaves the buffer and still succeeds.
    return textWriteBack(info, doc, kDone);
}

int Packet_Encode(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    if (info.nMode == QX_FIX_MODE_TEXT) {
        return packEncodeText(info, out);
    }
    // The length must exceed the channel record, as the snapshots follow it. The comparison is
    // signed, so a negative length is refused here and cannot turn into a huge one when it is cast
    // to size_t further down.
    if (info.nMode != QX_FIX_MODE_BINARY || info.pInBuffer == nullptr ||
        info.nInBufferLen <= static_cast<int32_t>(sizeof(QXDEV_CHANNEL_CFG))) {
        return kRefused;
    }
    // The pointer has the type of the whole block although only the channel part is known to be
    // present. stSnap must not be touched before the check against kSnapStreamsEnd.
    const auto* block = static_cast<const QX_ENCODE_BLOCK*>(info.pInBuffer);
    const QXDEV_CHANNEL_CFG& channel = block->stChannel;
    for (int i = 0; i < kMainStreams; ++i) {
        packStream(tMainStream, channel.stMainVideoEncOpt[i], info.nVideoStandard, out["MainFormat"][i]);
    }
    for (int j = 0; j < kExtraStreams; ++j) {
        packStream(tExtraStream, channel.stAssiVideoEncOpt[j], info.nVideoStandard, out["ExtraFormat"][j]);
    }
    // A buffer that ends before the second snapshot stream is refused only now, when the main and
    // extra streams are already in the table.
    if (static_cast<std::size_t>(info.nInBufferLen) < kSnapStreamsEnd) {
        return kRefused;
    }
    for (int k = 0; k < kSnapStreams; ++k) {
        const STREAM_ENC_OPT& s = block->stSnap.stSnapEncOpt[k];
        Json::Value& video = out["SnapFormat"][k]["Video"];
        Pack(tSnapStream, bytesOf(&s), out["SnapFormat"][k]);
        packSize(s, info.nVideoStandard, video);
        // Agrees with snapQualityOut: a stored 0x50 has no scale bit, so it goes out as level 5 of
        // 6.
        video["QualityRange"] = (qualityByte(s) & kPercentScale) != 0 ? kPercentRange : kLevelRange;
        video["Quality"] = snapQualityOut(qualityByte(s));
        // The cast brings back the sign of the stored byte: 0xFE is -2, one picture every two
        // seconds, and goes out as 0.5.
        video["FPS"] = snapRateOut(static_cast<int8_t>(s.byFramesPerSec));
    }
    // The record has a single switch for timed snapshots, so it is packed into the first entry
    // only; Parse_Encode looks for it there.
    out["SnapFormat"][0]["SnapEnable"] = block->stSnap.bSnapEnable != 0;
    return kDone;
}

// Writes the table over an existing block. Stream members the table does not mention keep their
// stored values, and the stored quality bytes decide how new qualities are written, so the
// caller's buffer must hold the current configuration.
int Parse_Encode(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    if (info.nMode == QX_FIX_MODE_TEXT) {
        return parseEncodeText(info, in);
    }
    if (info.nMode != QX_FIX_MODE_BINARY || info.pOutBuffer == nullptr ||
        info.nOutBufferLen <= static_cast<int32_t>(sizeof(QXDEV_CHANNEL_CFG))) {
        return kRefused;
    }
    auto* block = static_cast<QX_ENCODE_BLOCK*>(info.pOutBuffer);
    QXDEV_CHANNEL_CFG& channel = block->stChannel;
    for (int i = 0; i < kMainStreams; ++i) {
        parseStream(tMainStream, in["MainFormat"][i], info.nVideoStandard, channel.stMainVideoEncOpt[i]);
    }
    for (int j = 0; j < kExtraStreams; ++j) {
        parseStream(tExtraStream, in["ExtraFormat"][j], info.nVideoStandard, channel.stAssiVideoEncOpt[j]);
    }
    // The main and extra streams have been written by this point, so a refusal here does not mean
    // that the buffer is unchanged.
    if (static_cast<std::size_t>(info.nOutBufferLen) <= kSnapStreamsEnd) {
        return kRefused;
    }
    for (int k = 0; k < kSnapStreams; ++k) {
        const Json::Value& video = in["SnapFormat"][k]["Video"];
        // A snapshot stream without "Video" keeps its record as it is.
        if (!present(video)) {
            continue;
        }
        STREAM_ENC_OPT& s = block->stSnap.stSnapEncOpt[k];
        Parse(tSnapStream, in["SnapFormat"][k], bytesOf(&s));
        parseSize(video, info.nVideoStandard, s);
        if (present(video["FPS"])) {
            // The signed result is stored as its bit pattern: 0.5 becomes -2 and then 0xFE, which
            // Packet_Encode reads back as -2.
            s.byFramesPerSec = static_cast<uint8_t>(snapRateByte(video["FPS"].asDouble()));
        }
        if (present(video["Quality"])) {
            // snapQualityIn looks at the quality byte still in the record, so nothing before this
            // call may clear it.
            snapQualityIn(integerOf(video["Quality"]), s);
        }
    }
    // The table is the whole configuration: without "SnapEnable" timed
    // snapshots are off.
    block->stSnap.bSnapEnable = static_cast<uint8_t>(in["SnapFormat"][0]["SnapEnable"].asInt());
    return kDone;
}

// ---------------------------------------------------------------------------
// "VideoColor"

const Row kColourRows[] = {
    CFGFIX_ROW(COLOR_SECTION, byBrightness, "Brightness", UInt),
    CFGFIX_ROW(COLOR_SECTION, byContrast, "Contrast", UInt),
    CFGFIX_ROW(COLOR_SECTION, bySaturation, "Saturation", UInt),
    CFGFIX_ROW(COLOR_SECTION, byHue, "Hue", UInt),
};
// Covers one colour section and is applied once for each. The section's time is not a row;
// PacketRecordTime and ParseRecordTime convert it.
const Table tColour = table(kColourRows, sizeof(COLOR_SECTION));
// The text branches copy these members by name without going through tColour, so a member added to
// kColourRows must be added here as well to reach the text protocol.
const char* const kColourKeys[] = {"Brightness", "Contrast", "Saturation", "Hue"};

// The text has one set of colours and no time section, so it fills only the first element of the
// list. The binary record gives one element per section, each with its "TimeSection".
int Packet_VideoColor(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    if (info.nMode == QX_FIX_MODE_TEXT) {
        Json::Value doc;
        if (!textIn(info, doc)) {
            return kRefused;
        }
        for (const char* key : kColourKeys) {
            const Json::Value& v = doc["Encode"]["VideoColor"][key];
            // Members missing from the text are left out of the table and not packed as null.
            if (present(v)) {
                out[0][key] = v;
            }
        }
        return kDone;
    }
    const auto* channel = binaryIn<QXDEV_CHANNEL_CFG>(info);
    if (channel == nullptr) {
        return kRefused;
    }
    for (int s = 0; s < QX_N_COL_TSECT; ++s) {
        const COLOR_SECTION& section = channel->stColorCfg[s];
        Pack(tColour, bytesOf(&section), out[s]);
        CReqConfigProtocolFix::PacketRecordTime(section.stSect, out[s]["TimeSection"]);
    }
    return kDone;
}

void parseColourSection(const Json::Value& entry, COLOR_SECTION& section)
{
    Parse(tColour, entry, bytesOf(&section));
    // The temporary string lives only until the end of this statement, so the pointer is valid for
    // this one call.
    CReqConfigProtocolFix::ParseRecordTime(section.stSect, entry["TimeSection"].asString().c_str());
}

// Takes either a single object, which stands for the first section, or a list of sections.
int Parse_VideoColor(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    if (info.nMode == QX_FIX_MODE_TEXT) {
        Json::Value doc;
        if (!textOut(info, doc)) {
            return kRefused;
        }
        static const Json::Value kNone;
        // All three choices are const lvalues, so entry refers to the value without copying it. A
        // string or number is replaced by null, because jsoncpp rejects a lookup by name on those,
        // while on null it finds nothing and the document stays unchanged.
        const Json::Value& entry = in.type() == Json::objectValue ? in : isArray(in) ? in[0] : kNone;
        for (const char* key : kColourKeys) {
            if (present(entry[key])) {
                doc["Encode"]["VideoColor"][key] = entry[key];
            }
        }
        // No result is given here for a document that does not fit, whereas parseEncodeText asks
        // for kDone in that case.
        return textWriteBack(info, doc);
    }
    auto* channel = binaryOut<QXDEV_CHANNEL_CFG>(info);
    if (channel == nullptr) {
        return kRefused;
    }
    if (in.type() == Json::objectValue) {
        parseColourSection(in, channel->stColorCfg[0]);
    } else if (isArray(in)) {
        // Elements beyond the record's sections are ignored, and a shorter list leaves the later
        // sections as they were.
        const int sections = std::min<int>(static_cast<int>(in.size()), QX_N_COL_TSECT);
        for (int s = 0; s < sections; ++s) {
            parseColourSection(in[s], channel->stColorCfg[s]);
        }
    }
    return kDone;
}

// ---------------------------------------------------------------------------
// "VideoInOptions" and "VideoStandard"

#define NIGHT(member) stNightOptions.member
// The "NightOptions" rows mirror many of the day settings but write to members of stNightOptions,
// so a change to a day row does not carry over to its night counterpart.
const Row kCameraRows[] = {
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byExposureSpeed, "ExposureSpeed", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byBacklight, "Backlight", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byMirror, "Mirror", Bool),
    // "Flip" is packed as the stored number and taken back as a switch.
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byFlip, "Flip", UInt, .flags = PacketOnly),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byFlip, "Flip", Bool, .flags = ParseOnly),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byIrisAuto, "IrisAuto", Bool),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byWhiteBalance, "WhiteBalance", Enum, .map = &mWhiteBalances),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, bySignalFormat, "SignalFormat", Enum, .map = &mSignalFormats),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byRotate90, "Rotate90", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, fExposureValue1, "ExposureValue1", Float),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, fExposureValue2, "ExposureValue2", Float),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(bySunriseHour), "NightOptions.SunriseHour", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(bySunriseMinute), "NightOptions.SunriseMinute", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(bySunriseSecond), "NightOptions.SunriseSecond", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(bySunsetHour), "NightOptions.SunsetHour", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(bySunsetMinute), "NightOptions.SunsetMinute", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(bySunsetSecond), "NightOptions.SunsetSecond", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(byWhiteBalance), "NightOptions.WhiteBalance", Enum, .map = &mWhiteBalances),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(byGainRed), "NightOptions.GainRed", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(byGainBlue), "NightOptions.GainBlue", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(byGainGreen), "NightOptions.GainGreen", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(byGain), "NightOptions.Gain", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(byGainAuto), "NightOptions.GainAuto", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(byBrightnessThreshold), "NightOptions.BrightnessThreshold", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(byReferenceLevel), "NightOptions.ReferenceLevel", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(byExposureSpeed), "NightOptions.ExposureSpeed", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(fExposureValue1), "NightOptions.ExposureValue1", Float),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(fExposureValue2), "NightOptions.ExposureValue2", Float),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, NIGHT(byWideDynamicRange), "NightOptions.WideDynamicRange", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byGainRed, "GainRed", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byGainBlue, "GainBlue", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byGainGreen, "GainGreen", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byFlashMode, "FlashControl.Mode", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byFlashValue, "FlashControl.Value", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byFlashPole, "FlashControl.Pole", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byExternalSyncPhase, "ExternalSyncPhase", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byFlashPreValue, "FlashControl.PreValue", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, wExternalSync, "ExternalSync", UInt),
    CFGFIX_ROW(__QXDEV_CAMERA_CFG, byWideDynamicRange, "WideDynamicRange", UInt),
};
#undef NIGHT
const Table tCamera = table(kCameraRows, sizeof(__QXDEV_CAMERA_CFG));

// The record is one bare 32-bit number and not a struct, so the row is spelled out with offset 0
// and width 4, where CFGFIX_ROW would need a member to name.
const Row kStandardRows[] = {
    cfgfix::Row{.key = "", .offset = 0, .op = Op::Enum, .width = 4, .flags = String, .map = &mStandards},
};
const Table tStandard = table(kStandardRows, sizeof(uint32_t));

// The camera options and the video standard: their records through their
// field tables.
int Packet_VideoInOptions(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    return packTable<__QXDEV_CAMERA_CFG, tCamera>(info, out);
}
int Parse_VideoInOptions(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    return parseTable<__QXDEV_CAMERA_CFG, tCamera>(info, in);
}
int Packet_VideoStandard(const PROTOCOL_FIX_INFO& info, Json::Value& out)
{
    // The record type must have the size tStandard was built with; the same holds for
    // __QXDEV_CAMERA_CFG and tCamera.
    return packTable<uint32_t, tStandard>(info, out);
}
int Parse_VideoStandard(const PROTOCOL_FIX_INFO& info, const Json::Value& in)
{
    return parseTable<uint32_t, tStandard>(info, in);
}

// Ties each configuration name to its packing routine and then its parsing routine. Their
// signatures differ in the constness of the JSON argument, so swapping the two does not compile.
const Routine kMediaRoutines[] = {
    {"Encode", Packet_Encode, Parse_Encode},
    {"VideoColor", Packet_VideoColor, Parse_VideoColor},
    {"VideoInOptions", Packet_VideoInOptions, Parse_VideoInOptions},
    {"VideoStandard", Packet_VideoStandard, Parse_VideoStandard},
};

// Lists every field table defined above under a readable name. The three stream tables appear
// separately although they describe the same record type, since their rows or flags differ.
const NamedTable kMediaTables[] = {
    {"Encode/main stream", &tMainStream}, {"Encode/extra stream", &tExtraStream}, {"Encode/snapshot", &tSnapStream},
    {"VideoColor/section", &tColour},     {"VideoInOptions", &tCamera},           {"VideoStandard", &tStandard},
};

}  // namespace

// The only definition outside the unnamed namespace, and so the way by which the routines and
// tables above are reached.
const Group kMediaGroup = group(kMediaRoutines, kMediaTables);

}  // namespace cfgfix
