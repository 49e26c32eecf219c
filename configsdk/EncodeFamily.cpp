// "Encode": per channel, three main, three extra and three snapshot streams,
// each member written back only when the device's text had it. A word that a
// name table lacks clears the member's presence flag instead of reading as a
// guessed value, so a record written back leaves the device's own value alone.
#include "configsdk/EncodeFamily.h"

#include <strings.h>

#include <cstring>
#include <utility>

#include "configsdk/Contract.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// Turns a channel's encode settings between the device's JSON and tagCFG_ENCODE_INFO, in both
// directions. Reading runs from Encode_Common_Parse through ParseWith, parseRecord and ParseEncode
// down to ParseEncodeFormat for one stream; writing runs from Encode_Common_Packet through
// writeRecord and PacketEncode down to PacketEncodeFormat. The presence flags in the record link
// the two: the reader sets them from what it found, and the writer emits just the flagged members.
// The word tables serve both ways, so a change to a row alters what is read and what is written.
struct Word {
    const char* text;
    int32_t value;
};

// Words are matched with letter case respected, and a code with no row, such as 1 or 6, can't come
// out of a read.
constexpr Word kVideoCompressions[] = {{"MPEG4", 0}, {"MPEG2", 2}, {"MPEG1", 3}, {"H.263", 4},
                                       {"MJPG", 5},  {"H.264", 7}, {"H.265", 8}};
constexpr Word kAudioFormats[] = {{"G.711A", AUDIO_FORMAT_G711A},
                                  {"PCM", AUDIO_FORMAT_PCM},
                                  {"G.711Mu", AUDIO_FORMAT_G711U},
                                  {"AMR", AUDIO_FORMAT_AMR},
                                  {"AAC", AUDIO_FORMAT_AAC}};
constexpr Word kProfiles[] = {
    {"Baseline", PROFILE_BASELINE}, {"Main", PROFILE_MAIN}, {"Extended", PROFILE_EXTENDED}, {"High", PROFILE_HIGH}};
// The row for reading; BitRateControlIntToStr does not consult it, so a new word here needs a
// change there too.
constexpr Word kBitRateControls[] = {{"CBR", 0}, {"VBR", 1}};

// Picture sizes: the first text is the one written.
struct SizeWords {
    const char* first;
    // A second spelling accepted when reading, or null when there is none; it is never written.
    const char* second;
};
// The row number is the picture size code, so rows can't be reordered or removed. "1280x960"
// matches the second text of row 19, reads as code 19 and is written back as "1_3M".
constexpr SizeWords kSizes[] = {
    {"D1", nullptr},        {"HD1", nullptr},       {"BCIF", "2CIF"},       {"CIF", nullptr},
    {"QCIF", nullptr},      {"VGA", nullptr},       {"QVGA", nullptr},      {"SVCD", nullptr},
    {"QQVGA", nullptr},     {"SVGA", nullptr},      {"XVGA", nullptr},      {"WXGA", nullptr},
    {"SXGA", nullptr},      {"WSXGA", nullptr},     {"UXGA", nullptr},      {"WUXGA", nullptr},
    {"ND1", nullptr},       {"720", nullptr},       {"1080", nullptr},      {"1_3M", "1280x960"},
    {"2_5M", "1872x1408"},  {"5M", "3744x1408"},    {"3M", "2048x1536"},    {"5_0M", "2432x2048"},
    {"1_2M", "1216x1024"},  {"1408x1024", nullptr}, {"3296x2472", nullptr}, {"5_1M", "2560x1920"},
    {"960H", nullptr},      {"DV720P", nullptr},    {"2560x1600", nullptr}, {"2336x1752", nullptr},
    {"2592x2048", nullptr},
};
// ParseResolution checks a code against IMAGE_SIZE_NR and then indexes this table, so a missing
// row would let it read past the end.
static_assert(sizeof kSizes / sizeof kSizes[0] == IMAGE_SIZE_NR, "one row per picture size code");

template <std::size_t N>
bool lookUp(const Word (&table)[N], const char* text, bool ignoreCase, int32_t& value)
{
    // Both comparison functions need a real string, so null is answered here as an unknown word.
    if (text == nullptr) {
        return false;
    }
    for (const Word& w : table) {
        // The first matching row wins, and value is assigned on a match alone; callers count on it
        // staying untouched otherwise.
        if (ignoreCase ? strcasecmp(w.text, text) == 0 : std::strcmp(w.text, text) == 0) {
            value = w.value;
            return true;
        }
    }
    return false;
}

// The reverse look-up: null means no row has this value, and the callers put their own default in
// its place.
template <std::size_t N>
const char* textOf(const Word (&table)[N], int64_t value)
{
    for (const Word& w : table) {
        if (w.value == value) {
            return w.text;
        }
    }
    return nullptr;
}

// The member named name, or null when v has none or it is null (one look-up).
const Json::Value* member(const Json::Value& v, const char* name)
{
    // The look-up takes the name as a begin and end pair, hence the strlen. A JSON null counts as
    // absent, so a null member clears its flag just as a missing one does.
    const Json::Value* m = v.find(name, name + std::strlen(name));
    return m != nullptr && !m->isNull() ? m : nullptr;
}

// A named member: its flag says whether the text had a word the table knows.
template <typename Read>
void readWord(const Json::Value& v, const char* name, bool& flag, int32_t& value, Read read)
{
    // Cleared first, so a missing member, a non-string or an unknown word all end with the flag
    // down. The old value stays in the record, which makes the flag the one thing that tells
    // whether the value came from this text.
    flag = false;
    if (const Json::Value* m = member(v, name)) {
        // The word is read into a local, so the record changes only after read has accepted it.
        int32_t parsed = 0;
        if (m->isString() && read(m->asCString(), parsed)) {
            value = parsed;
            flag = true;
        }
    }
}

// Unlike readWord there is no table to fail against: a member that is there and not null raises
// the flag.
void readInt(const Json::Value& v, const char* name, bool& flag, int32_t& value)
{
    const Json::Value* m = member(v, name);
    flag = m != nullptr;
    if (flag) {
        value = m->asInt();
    }
}

// "PS" 1; "QXAV" 0; any other word is not one this record can carry.
bool packFromText(const char* text, int32_t& value)
{
    if (std::strcmp(text, "PS") == 0) {
        value = 1;
        return true;
    }
    if (std::strcmp(text, "QXAV") == 0) {
        value = 0;
        return true;
    }
    return false;
}

// Null for anything but 0 and 1; writeWord then leaves "Pack" out even when its flag is up.
const char* packText(int32_t value)
{
    return value == 1 ? "PS" : value == 0 ? "QXAV" : nullptr;
}

// Writes nothing unless the flag is up and there is a text. StaticString keeps the pointers
// instead of copying the characters, so name and text must outlive the document; the literals and
// table words passed here do.
void writeWord(Json::Value& v, const char* name, bool flag, const char* text)
{
    if (flag && text != nullptr) {
        v[Json::StaticString(name)] = Json::StaticString(text);
    }
}

// True when no presence flag of the stream is up, the nested audio and video flags included. A
// flag added to the record has to be added here as well, or a stream carrying nothing else would
// be written as null.
bool streamIsEmpty(const tagCFG_VIDEOENC_OPT& o)
{
    const tagCFG_VIDEO_FORMAT& f = o.stuVideoFormat;
    const tagCFG_AUDIO_FORMAT& a = o.stuAudioFormat;
    return !(o.abVideoEnable || o.abAudioEnable || o.abSnapEnable || o.abAudioAdd || o.abAudioFormat ||
             f.abCompression || f.abWidth || f.abHeight || f.abBitRateControl || f.abBitRate || f.abFrameRate ||
             f.abIFrameInterval || f.abImageQuality || f.abFrameType || f.abProfile || a.abCompression || a.abDepth ||
             a.abFrequency || a.abMode || a.abFrameType || a.abPacketPeriod);
}

// The order must match streamsOf: index 0 is main, 1 extra, 2 snapshot.
constexpr const char* kStreamArrays[] = {"MainFormat", "ExtraFormat", "SnapFormat"};

tagCFG_VIDEOENC_OPT* streamsOf(tagCFG_ENCODE_INFO& info, int which)
{
    return which == 0 ? info.stuMainStream : which == 1 ? info.stuExtraStream : info.stuSnapFormat;
}
const tagCFG_VIDEOENC_OPT* streamsOf(const tagCFG_ENCODE_INFO& info, int which)
{
    return which == 0 ? info.stuMainStream : which == 1 ? info.stuExtraStream : info.stuSnapFormat;
}

// The version is set before the members are read. ParseEncode does not fill nChannelID; its place
// in the record is handed on through the descriptor.
bool parseRecord(const Json::Value& in, void* record)
{
    auto& info = *static_cast<tagCFG_ENCODE_INFO*>(record);
    info.nProtocolVer = 3;
    return ParseEncode(in, info) == 1;
}

bool writeRecord(const void* record, Json::Value& out)
{
    return PacketEncode(*static_cast<const tagCFG_ENCODE_INFO*>(record), out) == 1;
}

// channelOffset is a byte offset into the record, so it follows by itself when fields before
// nChannelID change.
Descriptor encodeDescriptor()
{
    Descriptor d;
    d.form = Form::ChannelTable;
    d.size = sizeof(tagCFG_ENCODE_INFO);
    d.channelOffset = offsetof(tagCFG_ENCODE_INFO, nChannelID);
    return d;
}

}  // namespace

bool VideoCompressionStrToInt(const char* text, int32_t& value)
{
    return lookUp(kVideoCompressions, text, false, value);
}

// Never null: a code without a row gives "H.263", so writeWord writes "Compression" whenever its
// flag is up. Codes that came through readWord always have a row.
const char* VideoCompressionIntToStr(int64_t value)
{
    const char* text = textOf(kVideoCompressions, value);
    return text != nullptr ? text : "H.263";
}

bool AudioCompressionStrToInt(const char* text, int32_t& value)
{
    return lookUp(kAudioFormats, text, false, value);
}
const char* AudioCompressionIntToStr(int64_t value)
{
    const char* text = textOf(kAudioFormats, value);
    return text != nullptr ? text : "G.711A";
}
bool ProfileStrToInt(const char* text, int32_t& value)
{
    return lookUp(kProfiles, text, false, value);
}
const char* ProfileIntToStr(int64_t value)
{
    const char* text = textOf(kProfiles, value);
    return text != nullptr ? text : "Baseline";
}
// The one word reader here that ignores letter case: "vbr" reads as 1 and is written back as
// "VBR".
bool BitRateControlStrtoInt(const char* text, int32_t& value)
{
    return lookUp(kBitRateControls, text, true, value);
}
const char* BitRateControlIntToStr(int64_t value)
{
    return value == 1 ? "VBR" : "CBR";
}

tagCFG_CAPTURE_SIZE ParseResolution(const char* text)
{
    if (text != nullptr) {
        // The index of the matching row is itself the code: "2cif" matches the second text of row
        // 2 and gives 2, which is written as "BCIF".
        for (std::size_t i = 0; i < sizeof kSizes / sizeof kSizes[0]; ++i) {
            if (strcasecmp(kSizes[i].first, text) == 0 ||
                (kSizes[i].second != nullptr && strcasecmp(kSizes[i].second, text) == 0)) {
                return static_cast<tagCFG_CAPTURE_SIZE>(i);
            }
        }
    }
    return IMAGE_SIZE_NR;
}

const char* ParseResolution(tagCFG_CAPTURE_SIZE value)
{
    // Widened to a signed type so that the lower bound is tested as a plain number before the
    // value is used as an index.
    const auto v = static_cast<int64_t>(value);
    return v >= 0 && v < IMAGE_SIZE_NR ? kSizes[v].first : "";
}

// Reads one stream. The enable members and "Video" members have their flags set afresh each time,
// up or down, so an earlier read does not show through them.
int ParseEncodeFormat(const Json::Value& stream, tagCFG_VIDEOENC_OPT& opt)
{
    const Json::Value* audioEnable = member(stream, "AudioEnable");
    opt.abAudioEnable = audioEnable != nullptr;
    if (audioEnable != nullptr) {
        opt.bAudioEnable = audioEnable->asBool();
    }
    const Json::Value* audio = member(stream, "Audio");
    // Without "Audio" the flags inside stuAudioFormat are not touched, but PacketEncodeFormat
    // looks at them only when abAudioFormat is up.
    opt.abAudioFormat = audio != nullptr;
    if (audio != nullptr) {
        const Json::Value& a = *audio;
        tagCFG_AUDIO_FORMAT& f = opt.stuAudioFormat;
        readInt(a, "PacketPeriod", f.abPacketPeriod, f.nPacketPeriod);
        readWord(a, "Compression", f.abCompression, f.emCompression, AudioCompressionStrToInt);
        readInt(a, "Depth", f.abDepth, f.nDepth);
        readWord(a, "Pack", f.abFrameType, f.nFrameType, packFromText);
        readInt(a, "Frequency", f.abFrequency, f.nFrequency);
        readInt(a, "Mode", f.abMode, f.nMode);
    }
    const Json::Value* videoEnable = member(stream, "VideoEnable");
    opt.abVideoEnable = videoEnable != nullptr;
    if (videoEnable != nullptr) {
        opt.bVideoEnable = videoEnable->asBool();
    }
    const Json::Value* video = member(stream, "Video");
    // With no "Video" the reads below run against a null value, find nothing and so clear each
    // video flag; no separate branch is needed.
    const Json::Value& v = video != nullptr ? *video : Json::Value::nullSingleton();
    tagCFG_VIDEO_FORMAT& f = opt.stuVideoFormat;
    readInt(v, "BitRate", f.abBitRate, f.nBitRate);
    readWord(v, "BitRateControl", f.abBitRateControl, f.emBitRateControl, BitRateControlStrtoInt);
    readWord(v, "Compression", f.abCompression, f.emCompression, VideoCompressionStrToInt);
    const Json::Value* fps = member(v, "FPS");
    f.abFrameRate = fps != nullptr;
    if (fps != nullptr) {
        // Read as a float, so a fractional rate such as 12.5 is kept.
        f.nFrameRate = fps->asFloat();
    }
    readWord(v, "Pack", f.abFrameType, f.nFrameType, packFromText);
    readInt(v, "Height", f.abHeight, f.nHeight);
    readInt(v, "GOP", f.abIFrameInterval, f.nIFrameInterval);
    // The quality is carried as a plain number, with no word table, despite the prefix of its
    // field.
    readInt(v, "Quality", f.abImageQuality, f.emImageQuality);
    readInt(v, "Width", f.abWidth, f.nWidth);
    readWord(v, "Profile", f.abProfile, f.emProfile, ProfileStrToInt);
    const Json::Value* snapEnable = member(stream, "SnapEnable");
    opt.abSnapEnable = snapEnable != nullptr;
    if (snapEnable != nullptr) {
        opt.bSnapEnable = snapEnable->asBool();
    }
    return 1;
}

int ParseEncode(const Json::Value& channel, tagCFG_ENCODE_INFO& info)
{
    for (int which = 0; which < 3; ++which) {
        const Json::Value* list = member(channel, kStreamArrays[which]);
        // A list that is missing or not an array leaves its three streams exactly as the record
        // held them on entry, flags included.
        if (list == nullptr || list->type() != Json::arrayValue) {
            continue;
        }
        tagCFG_VIDEOENC_OPT* streams = streamsOf(info, which);
        // Bounded by both lengths: a fourth entry is ignored, and with two entries the third
        // stream is left as it was.
        for (Json::ArrayIndex i = 0; i < list->size() && i < 3; ++i) {
            ParseEncodeFormat((*list)[i], streams[i]);
        }
    }
    return 1;
}

int PacketEncodeFormat(const tagCFG_VIDEOENC_OPT& opt, Json::Value& stream)
{
    // A stream with nothing flagged becomes null rather than an empty object, which keeps its
    // place in the list without naming any member.
    if (streamIsEmpty(opt)) {
        stream = Json::Value();
        return 1;
    }
    stream = Json::Value(Json::objectValue);
    if (opt.abAudioEnable) {
        stream[Json::StaticString("AudioEnable")] = opt.bAudioEnable;
    }
    if (opt.abAudioFormat) {
        const tagCFG_AUDIO_FORMAT& f = opt.stuAudioFormat;
        Json::Value a(Json::objectValue);
        writeWord(a, "Compression", f.abCompression, AudioCompressionIntToStr(f.emCompression));
        if (f.abDepth) {
            a[Json::StaticString("Depth")] = f.nDepth;
        }
        writeWord(a, "Pack", f.abFrameType, packText(f.nFrameType));
        if (f.abFrequency) {
            a[Json::StaticString("Frequency")] = f.nFrequency;
        }
        if (f.abMode) {
            a[Json::StaticString("Mode")] = f.nMode;
        }
        if (f.abPacketPeriod) {
            a[Json::StaticString("PacketPeriod")] = f.nPacketPeriod;
        }
        // "Audio" may have been there with no member this record can carry. For
        // {"Compression":"XYZ"} abAudioFormat is up but abCompression is down, so the object stays
        // empty and is left out.
        if (a.size() > 0) {
            stream[Json::StaticString("Audio")] = std::move(a);
        }
    }
    if (opt.abVideoEnable) {
        stream[Json::StaticString("VideoEnable")] = opt.bVideoEnable;
    }
    const tagCFG_VIDEO_FORMAT& f = opt.stuVideoFormat;
    Json::Value v(Json::objectValue);
    if (f.abBitRate) {
        v[Json::StaticString("BitRate")] = f.nBitRate;
    }
    writeWord(v, "BitRateControl", f.abBitRateControl, BitRateControlIntToStr(f.emBitRateControl));
    writeWord(v, "Compression", f.abCompression, VideoCompressionIntToStr(f.emCompression));
    if (f.abFrameRate) {
        v[Json::StaticString("FPS")] = static_cast<double>(f.nFrameRate);
    }
    writeWord(v, "Pack", f.abFrameType, packText(f.nFrameType));
    if (f.abHeight) {
        v[Json::StaticString("Height")] = f.nHeight;
    }
    if (f.abIFrameInterval) {
        v[Json::StaticString("GOP")] = f.nIFrameInterval;
    }
    if (f.abImageQuality) {
        v[Json::StaticString("Quality")] = f.emImageQuality;
    }
    if (f.abWidth) {
        v[Json::StaticString("Width")] = f.nWidth;
    }
    writeWord(v, "Profile", f.abProfile, ProfileIntToStr(f.emProfile));
    // There is no flag for "Video" as a whole, so having at least one member decides whether it is
    // written.
    if (v.size() > 0) {
        stream[Json::StaticString("Video")] = std::move(v);
    }
    if (opt.abSnapEnable) {
        stream[Json::StaticString("SnapEnable")] = opt.bSnapEnable;
    }
    return 1;
}

int PacketEncode(const tagCFG_ENCODE_INFO& info, Json::Value& channel)
{
    for (int which = 0; which < 3; ++which) {
        Json::Value list(Json::arrayValue);
        const tagCFG_VIDEOENC_OPT* streams = streamsOf(info, which);
        for (Json::ArrayIndex i = 0; i < 3; ++i) {
            // list[i] creates the entry, so the array always has three. With only the third stream
            // flagged the result is null, null, object, and the position still names the stream.
            PacketEncodeFormat(streams[i], list[i]);
        }
        channel[Json::StaticString(kStreamArrays[which])] = std::move(list);
    }
    return 1;
}

int Encode_Common_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // Built on the first call and shared by later ones; it is const and the same for each call.
    static const Descriptor d = encodeDescriptor();
    return ParseWith(d, parseRecord, text, out, outLength, returnedLength);
}

int Encode_Common_Packet(const void* inPtr, unsigned int inLength, char* out, unsigned int outLength)
{
    if (inPtr == nullptr || out == nullptr || inLength == 0 || outLength == 0) {
        return 0;
    }
    // Clearing comes after the null and zero checks but before the length check, so a record that
    // is too short still leaves an empty text in out.
    std::memset(out, 0, outLength);
    constexpr std::size_t kRecord = sizeof(tagCFG_ENCODE_INFO);
    if (inLength < kRecord) {
        return 0;  // no whole record: no text
    }
    const auto* in = static_cast<const uint8_t*>(inPtr);
    // Exactly one record is one object; any other length an array of the
    // whole records it holds (one and a half records: an array of one).
    Json::Value doc;
    if (inLength == kRecord) {
        writeRecord(in, doc);
    } else {
        doc = Json::Value(Json::arrayValue);
        for (std::size_t i = 0; i < inLength / kRecord; ++i) {
            // Steps in bytes, record by record; inLength / kRecord rounds down, so a partial
            // record at the end is never read.
            writeRecord(in + i * kRecord, doc[static_cast<Json::ArrayIndex>(i)]);
        }
    }
    return WriteText(doc, out, outLength);
}

}  // namespace ConfigSdk
