// "ChannelTitle", "VideoColor" and "VideoWidget": each channel's record is
// read into a local of the full declaration and reaches the caller's version
// through the size-aware copy, and back.
#include "configsdk/MediaFamily.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/ParamCopy.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// These caps must not exceed the lengths of the matching arrays in the AV_CFG records. The parsers
// cut a JSON array to them before filling, and the packers clamp the record's own count to them
// before reading, so a larger cap would index past the array.
constexpr int kMaxColors = 24;
constexpr int kMaxCovers = 16;
constexpr int kMaxCustomTitles = 8;
constexpr int kMaxSensors = 2;
constexpr int kMaxDescriptions = 4;

// "TextAlign" of alignment values 1 .. 9.
constexpr int kTextAlign[] = {0, 1, 16, 17, 2, 32, 64, 128, 256};

// The type test comes first, so isMember is asked of an object only. A member that is there but
// null counts as absent, which lets callers keep the value a field already has.
bool present(const Json::Value& v, const char* name)
{
    return v.type() == Json::objectValue && v.isMember(name) && !v[name].isNull();
}

// An object has a size too, its member count, so the type is checked before the size is taken.
// Anything but an array counts as 0 elements and the caller's loop does not run.
Json::ArrayIndex sizeOf(const Json::Value& v)
{
    return v.type() == Json::arrayValue ? v.size() : 0;
}

// Takes a byte count that includes the terminator and must be at least 1, because size - 1 is
// unsigned and would wrap at 0. A text of 70 bytes for a field of 64 is cut to 63 bytes plus the
// terminator. A value that is not a string gives an empty text.
void copyText(const Json::Value& v, char* field, std::size_t size)
{
    const std::string text = v.isString() ? v.asString() : std::string();
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// A caller may fill a field to its last byte without a terminator; strnlen stops at the field's
// end, so the neighbouring member is not read as text.
std::string textOf(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

// The members every overlay block shares, up to its rectangle.
template <typename Block>
void readBlend(const Json::Value& v, Block& b)
{
    // These are plain assignments without a presence test. Unlike the font sizes in
    // ParseVideoWidget, the flags and PreviewBlend of a block that is read replace whatever value
    // the record was prepared with.
    b.bEncodeBlend = v["EncodeBlend"].asBool();
    b.bEncodeBlendExtra1 = v["EncodeBlendExtra1"].asBool();
    b.bEncodeBlendExtra2 = v["EncodeBlendExtra2"].asBool();
    b.bEncodeBlendExtra3 = v["EncodeBlendExtra3"].asBool();
    b.bEncodeBlendSnapshot = v["EncodeBlendSnapshot"].asBool();
    GetJsonColor(v["FrontColor"], b.stFrontColor);
    GetJsonColor(v["BackColor"], b.stBackColor);
    GetJsonRect(v["Rect"], b.stRect);
    b.nPreviewBlend = v["PreviewBlend"].asInt();
}

// Counterpart of readBlend, a template for the same reason: covers, channel title, time title and
// custom titles are separate types that merely use the same member names. Renaming a member in one
// of them breaks the build here.
template <typename Block>
void writeBlend(const Block& b, Json::Value& v)
{
    // The record keeps its flags as integers; comparing with 0 makes the JSON value a boolean, and
    // any nonzero flag becomes true.
    v["EncodeBlend"] = b.bEncodeBlend != 0;
    v["EncodeBlendExtra1"] = b.bEncodeBlendExtra1 != 0;
    v["EncodeBlendExtra2"] = b.bEncodeBlendExtra2 != 0;
    v["EncodeBlendExtra3"] = b.bEncodeBlendExtra3 != 0;
    v["EncodeBlendSnapshot"] = b.bEncodeBlendSnapshot != 0;
    SetJsonColor(v["FrontColor"], b.stFrontColor);
    SetJsonColor(v["BackColor"], b.stBackColor);
    SetJsonRect(v["Rect"], b.stRect);
    v["PreviewBlend"] = b.nPreviewBlend != 0;
}

// --- "ChannelTitle"

bool parseTitle(const Json::Value& in, void* record)
{
    // The cast is unchecked, so this reader may only be paired with the kChannelName layout, as
    // Media_ChannelTitle_Parse does. The record has to be the full declaration, not the caller's
    // possibly shorter one.
    auto& t = *static_cast<AV_CFG_ChannelName*>(record);
    t.nSerial = in["SerialNo"].asInt();
    copyText(in["Name"], t.szName, sizeof t.szName);
    return true;
}

// Has the RecordWriter signature that PacketVersionedRecords calls with its full-layout local. It
// reads the whole AV_CFG_ChannelName, so it must not be handed a caller's record directly.
bool writeTitle(const void* record, Json::Value& out)
{
    const auto& t = *static_cast<const AV_CFG_ChannelName*>(record);
    out["SerialNo"] = t.nSerial;
    out["Name"] = textOf(t.szName, sizeof t.szName);
    return true;
}

// --- "VideoColor"

bool writeColor(const void* record, Json::Value& out)
{
    // PacketVideoColor replaces the value it is given, so each channel becomes an array of its
    // own, nested in the outer array when several records are packed.
    PacketVideoColor(*static_cast<const AV_CFG_ChannelVideoColor*>(record), out);
    return true;
}

// --- "VideoWidget"

bool parseWidget(const Json::Value& in, void* record)
{
    // ParseVideoWidget has no failure result, so a channel of an unexpected shape still counts as
    // read.
    ParseVideoWidget(in, *static_cast<AV_CFG_VideoWidget*>(record));
    return true;
}

bool writeWidget(const void* record, Json::Value& out)
{
    PacketVideoWidget(*static_cast<const AV_CFG_VideoWidget*>(record), out);
    return true;
}

// The descriptor keeps a pointer to the layout, not a copy. The layout has to outlive it, which
// matters because the callers below hold their descriptors in function statics.
Descriptor versioned(const ParamCopy::Layout& layout)
{
    Descriptor d;
    d.form = Form::VersionedTable;
    d.size = layout.size;
    d.layout = &layout;
    return d;
}

}  // namespace

void GetTitleAlign(const Json::Value& title, tagEM_TITLE_TEXT_ALIGN& align)
{
    // With no "TextAlign" the caller's value stays as it is; a value that is present but not in
    // the table gives EM_TEXT_ALIGN_INVALID instead.
    if (!present(title, "TextAlign")) {
        return;
    }
    // Read as 64 bits, so a large number is compared whole and cannot be narrowed into one of the
    // table's values.
    const int64_t word = title["TextAlign"].asInt64();
    align = EM_TEXT_ALIGN_INVALID;
    for (int i = 0; i < 9; ++i) {
        // The table's values are distinct, so at most one index matches. A word of 16 is found at
        // index 2 and gives alignment 3; SetTitleAlign turns 3 back into kTextAlign[2], which is
        // 16.
        if (kTextAlign[i] == word) {
            align = static_cast<tagEM_TITLE_TEXT_ALIGN>(i + 1);
        }
    }
}

void SetTitleAlign(Json::Value& title, tagEM_TITLE_TEXT_ALIGN align)
{
    // Outside 1 to 9 the member is left out altogether, so a title with alignment 0 is written
    // without "TextAlign". The range test also guards the table index.
    if (align >= 1 && align <= 9) {
        title["TextAlign"] = kTextAlign[align - 1];
    }
}

// Fails only when the value is not an array, and then leaves the record untouched;
// Media_VideoColor_Parse relies on that to skip such a channel. An empty array succeeds with
// nColorNum 0.
bool ParseVideoColor(const Json::Value& in, AV_CFG_ChannelVideoColor& color)
{
    if (in.type() != Json::arrayValue) {
        return false;
    }
    // The minimum is taken in the unsigned index type before the cast, so a huge size cannot turn
    // negative. An array of 30 sections gives 24 and the last 6 are dropped.
    color.nColorNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(in.size(), kMaxColors));
    for (int i = 0; i < color.nColorNum; ++i) {
        const Json::Value& e = in[static_cast<Json::ArrayIndex>(i)];
        AV_CFG_VideoColor& c = color.stuColor[i];
        c.nBrightness = e["Brightness"].asInt();
        c.nContrast = e["Contrast"].asInt();
        c.nSaturation = e["Saturation"].asInt();
        c.nHue = e["Hue"].asInt();
        c.nGamma = e["Gamma"].asInt();
        // asCString needs a string, hence the test. Without one the section keeps the time it was
        // prepared with.
        if (e["TimeSection"].isString()) {
            GetTimeSection(e["TimeSection"].asCString(), c.stuTimeSection);
        }
    }
    return true;
}

void PacketVideoColor(const AV_CFG_ChannelVideoColor& color, Json::Value& out)
{
    // Starting from an empty array makes a channel without colours come out as [] rather than
    // null.
    out = Json::Value(Json::arrayValue);
    // nColorNum comes from the caller's record: -1 becomes 0 and 30 becomes 24, so the loop stays
    // within stuColor.
    const int n = std::clamp(color.nColorNum, 0, kMaxColors);
    for (int i = 0; i < n; ++i) {
        const AV_CFG_VideoColor& c = color.stuColor[i];
        Json::Value& e = out[static_cast<Json::ArrayIndex>(i)];
        e["Brightness"] = c.nBrightness;
        e["Contrast"] = c.nContrast;
        e["Saturation"] = c.nSaturation;
        e["Hue"] = c.nHue;
        e["Gamma"] = c.nGamma;
        SetTimeSection(e["TimeSection"], c.stuTimeSection);
    }
}

void InitCfgVideoWidget(AV_CFG_VideoWidget& widget)
{
    ParamCopy::Prepare(ParamCopy::kVideoWidget, &widget);
}

void ParseVideoWidget(const Json::Value& in, AV_CFG_VideoWidget& w)
{
    // Preparing comes first because everything below fills in selectively: an absent font size,
    // block or array leaves the prepared value standing. Moved further down, it could undo what
    // was already read.
    InitCfgVideoWidget(w);
    if (present(in, "FontSizeScale")) w.dbFontSizeScale = in["FontSizeScale"].asDouble();
    if (present(in, "FontSize")) w.nFontSize = in["FontSize"].asInt();
    if (present(in, "FontSizeExtra1")) w.nFontSizeExtra1 = in["FontSizeExtra1"].asInt();
    if (present(in, "FontSizeExtra2")) w.nFontSizeExtra2 = in["FontSizeExtra2"].asInt();
    if (present(in, "FontSizeExtra3")) w.nFontSizeExtra3 = in["FontSizeExtra3"].asInt();
    if (present(in, "FontSizeSnapshot")) w.nFontSizeSnapshot = in["FontSizeSnapshot"].asInt();
    if (present(in, "FontSizeMergeSnapshot")) w.nFontSizeMergeSnapshot = in["FontSizeMergeSnapshot"].asInt();
    const Json::Value& covers = in["Covers"];
    if (covers.type() == Json::arrayValue) {
        // The count is stored only when "Covers" is an array, and it is capped first because it
        // also bounds the loop over stCovers.
        w.nCoverNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(covers.size(), kMaxCovers));
        for (int i = 0; i < w.nCoverNum; ++i) {
            readBlend(covers[static_cast<Json::ArrayIndex>(i)], w.stCovers[i]);
        }
    }
    if (in["ChannelTitle"].type() == Json::objectValue) {
        readBlend(in["ChannelTitle"], w.stChannelTitle);
    }
    if (in["TimeTitle"].type() == Json::objectValue) {
        readBlend(in["TimeTitle"], w.stTimeTitle);
        // "ShowWeek" belongs to the time title alone, so it is read here and not in the shared
        // readBlend.
        w.stTimeTitle.bShowWeek = in["TimeTitle"]["ShowWeek"].asBool();
    }
    const Json::Value& titles = in["CustomTitle"];
    if (titles.type() == Json::arrayValue) {
        w.nCustomTitleNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(titles.size(), kMaxCustomTitles));
        for (int i = 0; i < w.nCustomTitleNum; ++i) {
            const Json::Value& t = titles[static_cast<Json::ArrayIndex>(i)];
            AV_CFG_VideoWidgetCustomTitle& c = w.stCustomTitles[i];
            readBlend(t, c);
            copyText(t["Text"], c.szText, sizeof c.szText);
            copyText(t["TitleType"], c.szTitleType, sizeof c.szTitleType);
            // GetTitleAlign takes a reference to the enum type, so the field goes through a local.
            // Seeding the local with the field's current value keeps that value when the title has
            // no "TextAlign".
            auto align = static_cast<tagEM_TITLE_TEXT_ALIGN>(c.emTextAlign);
            GetTitleAlign(t, align);
            c.emTextAlign = align;
        }
    }
    const Json::Value& sensors = in["SensorInfo"];
    // Unlike covers and custom titles, the sensor count is assigned in every case: sizeOf gives 0
    // for a missing or wrongly typed member, so the record then says 0 sensors. The descriptions
    // inside a sensor follow the same rule.
    w.nSensorInfoNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(sizeOf(sensors), kMaxSensors));
    for (int i = 0; i < w.nSensorInfoNum; ++i) {
        const Json::Value& s = sensors[static_cast<Json::ArrayIndex>(i)];
        AV_CFG_VideoWidgetSensorInfo& info = w.stSensorInfos[i];
        info.bPreviewBlend = s["PreviewBlend"].asBool();
        info.bEncodeBlend = s["EncodeBlend"].asBool();
        GetJsonRect(s["Rect"], info.stRect);
        const Json::Value& d = s["Description"];
        info.nDescriptionNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(sizeOf(d), kMaxDescriptions));
        for (int k = 0; k < info.nDescriptionNum; ++k) {
            info.stDescriptions[k].nID = d[static_cast<Json::ArrayIndex>(k)]["ID"].asInt();
        }
    }
}

// Adds members to the object it is given and writes the channel and time titles unconditionally,
// while the four kinds of list follow their counts. The counts are clamped like nColorNum because
// they come from the caller.
void PacketVideoWidget(const AV_CFG_VideoWidget& w, Json::Value& out)
{
    out["FontSizeScale"] = w.dbFontSizeScale;
    out["FontSize"] = w.nFontSize;
    out["FontSizeExtra1"] = w.nFontSizeExtra1;
    out["FontSizeExtra2"] = w.nFontSizeExtra2;
    out["FontSizeExtra3"] = w.nFontSizeExtra3;
    out["FontSizeSnapshot"] = w.nFontSizeSnapshot;
    out["FontSizeMergeSnapshot"] = w.nFontSizeMergeSnapshot;
    Json::Value& covers = out["Covers"];
    // The reference points at the member inside the document, so this assignment makes "Covers" an
    // empty array there. With a count of 0 it stays [] instead of null.
    covers = Json::Value(Json::arrayValue);
    for (int i = 0; i < std::clamp(w.nCoverNum, 0, kMaxCovers); ++i) {
        writeBlend(w.stCovers[i], covers[static_cast<Json::ArrayIndex>(i)]);
    }
    writeBlend(w.stChannelTitle, out["ChannelTitle"]);
    writeBlend(w.stTimeTitle, out["TimeTitle"]);
    // writeBlend has already made "TimeTitle" an object; this adds one more member to it.
    out["TimeTitle"]["ShowWeek"] = w.stTimeTitle.bShowWeek != 0;
    Json::Value& titles = out["CustomTitle"];
    titles = Json::Value(Json::arrayValue);
    for (int i = 0; i < std::clamp(w.nCustomTitleNum, 0, kMaxCustomTitles); ++i) {
        const AV_CFG_VideoWidgetCustomTitle& c = w.stCustomTitles[i];
        Json::Value& t = titles[static_cast<Json::ArrayIndex>(i)];
        writeBlend(c, t);
        t["Text"] = textOf(c.szText, sizeof c.szText);
        t["TitleType"] = textOf(c.szTitleType, sizeof c.szTitleType);
        SetTitleAlign(t, static_cast<tagEM_TITLE_TEXT_ALIGN>(c.emTextAlign));
    }
    Json::Value& sensors = out["SensorInfo"];
    sensors = Json::Value(Json::arrayValue);
    for (int i = 0; i < std::clamp(w.nSensorInfoNum, 0, kMaxSensors); ++i) {
        const AV_CFG_VideoWidgetSensorInfo& info = w.stSensorInfos[i];
        Json::Value& s = sensors[static_cast<Json::ArrayIndex>(i)];
        s["PreviewBlend"] = info.bPreviewBlend != 0;
        s["EncodeBlend"] = info.bEncodeBlend != 0;
        SetJsonRect(s["Rect"], info.stRect);
        Json::Value& d = s["Description"];
        d = Json::Value(Json::arrayValue);
        for (int k = 0; k < std::clamp(info.nDescriptionNum, 0, kMaxDescriptions); ++k) {
            // Indexing an element that does not exist yet appends it, and naming "ID" turns it
            // into an object, so no separate creation step is needed.
            d[static_cast<Json::ArrayIndex>(k)]["ID"] = info.stDescriptions[k].nID;
        }
    }
}

int Media_ChannelTitle_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // Built on the first call and shared by later ones. C++ makes this initialisation safe when
    // several threads arrive at once, and the descriptor is const afterwards.
    static const Descriptor d = versioned(ParamCopy::kChannelName);
    return ParseWith(d, parseTitle, text, out, outLength, returnedLength);
}

int Media_ChannelTitle_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketVersionedRecords(ParamCopy::kChannelName, writeTitle, in, inLength, out, outLength);
}

int Media_VideoWidget_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    static const Descriptor d = versioned(ParamCopy::kVideoWidget);
    // The layout in the descriptor and the parse function must describe the same record type,
    // since parseWidget casts the untyped pointer without being able to check it.
    return ParseWith(d, parseWidget, text, out, outLength, returnedLength);
}

int Media_VideoWidget_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketVersionedRecords(ParamCopy::kVideoWidget, writeWidget, in, inLength, out, outLength);
}

// One channel is an array of colour objects, all channels an array of such
// arrays.
int Media_VideoColor_Parse(const char* text, void* outPtr, unsigned int outLength, unsigned int* returnedLength)
{
    auto* out = static_cast<uint8_t*>(outPtr);
    // The caller's buffer is input as well as output: its first 4 bytes hold the record size, so a
    // shorter buffer cannot be used.
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < 4) {
        return 0;
    }
    int32_t stride = 0;
    // Copied out bytewise, so the caller's buffer needs no particular alignment.
    std::memcpy(&stride, out, sizeof stride);
    // The stride divides outLength below, so it must not be 0, and at least one whole record has
    // to fit into the buffer.
    if (stride < 1 || static_cast<uint32_t>(stride) > outLength) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root) || !detail::ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    auto setReturned = [&](std::size_t records) {
        if (returnedLength != nullptr) {
            *returnedLength = static_cast<unsigned int>(records * static_cast<uint32_t>(stride));
        }
    };
    // A null table is a success that leaves both the records and returnedLength as the caller had
    // them, whereas the unusable shapes below report a length of 0.
    if (table.isNull()) {
        return 1;
    }
    if (table.type() != Json::arrayValue || table.size() == 0 ||
        (table[0].type() != Json::arrayValue && table[0].type() != Json::objectValue)) {
        setReturned(0);
        return 1;
    }
    // The first element decides the shape: an array means a list of channels, an object means the
    // table itself is the one channel's list of colours.
    const bool allChannels = table[0].type() == Json::arrayValue;
    // Only whole records count. With room for 1000 bytes and a stride of 400, at most 2 channels
    // are returned however many the table holds.
    const std::size_t count =
        allChannels ? std::min<std::size_t>(table.size(), outLength / static_cast<uint32_t>(stride)) : 1;
    std::vector<uint8_t> work(sizeof(AV_CFG_ChannelVideoColor));
    for (std::size_t i = 0; i < count; ++i) {
        // The buffer is reused, so it is cleared and prepared for each channel; otherwise a
        // channel with fewer colours would carry leftovers of the one before.
        std::fill(work.begin(), work.end(), 0);
        ParamCopy::Prepare(ParamCopy::kChannelVideoColor, work.data());
        auto& color = *reinterpret_cast<AV_CFG_ChannelVideoColor*>(work.data());
        // A channel that is not an array leaves its slot in the caller's buffer as it was. Later
        // channels keep their positions, and the slot is still part of the returned length.
        if (!ParseVideoColor(allChannels ? table[static_cast<Json::ArrayIndex>(i)] : table, color)) {
            continue;
        }
        // Records lie at the caller's stride, not at the size of the full declaration, so a caller
        // built with a shorter record finds channel i where it expects it. With a stride of 400,
        // channel 2 starts at byte 800.
        const uint64_t at = i * static_cast<uint64_t>(stride);
        ParamCopy::Copy(ParamCopy::kChannelVideoColor, work.data(), work.size(), out + at,
                        std::min<uint64_t>(static_cast<uint32_t>(stride), outLength - at));
    }
    setReturned(count);
    return 1;
}

int Media_VideoColor_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // Goes through the same record loop as titles and widgets; only the layout and the writer
    // differ, and these two must belong together.
    return PacketVersionedRecords(ParamCopy::kChannelVideoColor, writeColor, in, inLength, out, outLength);
}

// Versioned records at the caller's stride (its first size word): exactly
// one record is one document, any other length an array of the whole
// records it holds (one and a half: an array of one). Each goes through a
// prepared full-layout local. Input without a whole record writes no text:
// "null" would be stored over the device's table.
int PacketVersionedRecords(const ParamCopy::Layout& layout, RecordWriter write, const void* inPtr, unsigned int inLength,
                    char* out, unsigned int outLength)
{
    const auto* in = static_cast<const uint8_t*>(inPtr);
    uint32_t stride = 0;
    if (out == nullptr || outLength == 0 || !ParamCopy::CallerSize(in, inLength, stride)) {
        return 0;
    }
    std::vector<uint8_t> local(layout.size);
    auto one = [&](std::size_t i, Json::Value& into) {
        // Cleared and prepared for every record, so fields that a shorter caller's record does not
        // supply start from the prepared state and not from the previous record's values.
        std::fill(local.begin(), local.end(), 0);
        ParamCopy::Prepare(layout, local.data());
        ParamCopy::Copy(layout, in + i * stride, stride, local.data(), layout.size);
        // The writer's result is not used: a record that has been copied has its place in the
        // document either way.
        write(local.data(), into);
    };
    Json::Value doc;
    if (inLength == stride) {
        one(0, doc);
    } else {
        // Made an array up front, so the result is a list even when the length holds just one
        // whole record and a remainder.
        doc = Json::Value(Json::arrayValue);
        for (std::size_t i = 0; i < inLength / stride; ++i) {
            one(i, doc[static_cast<Json::ArrayIndex>(i)]);
        }
    }
    return WriteText(doc, out, outLength);
}

}  // namespace ConfigSdk
