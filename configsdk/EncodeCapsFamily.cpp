// What a device's encoders can do ("encode.getCaps", "DspEncodeCap",
// "SnapInfo") and a channel's watermark ("WaterMark"). These answers carry no
// "result" to check; each fills exactly one record.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "configsdk/Contract.h"
#include "configsdk/EncodeFamily.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// This marks unused places in the byte lists of image sizes. Zero could not do that, since 0 is
// itself a size code; in turn, 255 cannot be used as a code.
constexpr uint8_t kListEnd = 255;

// A null member counts as absent, so a field guarded by this test keeps its value in both cases.
// The type is tested first because isMember is meant for objects.
bool present(const Json::Value& v, const char* name)
{
    return v.type() == Json::objectValue && v.isMember(name) && !v[name].isNull();
}

// Anything but an array counts as empty, so the loops built on this do nothing for a missing or
// wrong member. The size of an object would be its number of members, not a list length.
Json::ArrayIndex sizeOf(const Json::Value& v)
{
    return v.type() == Json::arrayValue ? v.size() : 0;
}

// --- "encode.getCaps"

bool parseEncodeCaps(const Json::Value& caps, void* record)
{
    auto& c = *static_cast<tagCFG_ENCODE_CAPS_INFO*>(record);
    const Json::Value& devices = caps["VideoEncodeDevices"];
    // The limit is applied before the count is stored, so nEncodeDeviceCount does not promise more
    // entries than were filled. With 300 devices it says 256.
    const Json::ArrayIndex n = std::min<Json::ArrayIndex>(sizeOf(devices), 256);
    c.nEncodeDeviceCount = static_cast<int32_t>(n);
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        c.stEncodeDevices[i].nMaxCIFPFrameSize = devices[i]["MaxCIFPFrameSize"].asInt();
        c.stEncodeDevices[i].nMinCIFPFrameSize = devices[i]["MinCIFPFrameSize"].asInt();
    }
    // A mode that is not a string is passed as null, which PreviewModeStrToEm turns into 0.
    c.emPreviewMode = PreviewModeStrToEm(caps["PreviewMode"].isString() ? caps["PreviewMode"].asCString() : nullptr);
    const Json::Value& split = caps["PreviewSplitNumList"];
    if (split.type() == Json::arrayValue) {
        const Json::ArrayIndex m = std::min<Json::ArrayIndex>(split.size(), 8);
        c.nSplitNumCount = static_cast<int32_t>(m);
        for (Json::ArrayIndex i = 0; i < m; ++i) {
            c.nSplitNums[i] = split[i].asInt();
        }
    } else {
        // No list at all is marked by a single -1, which keeps it apart from an empty list, whose
        // count is 0.
        c.nSplitNumCount = 1;
        c.nSplitNums[0] = -1;
    }
    return true;
}

// --- "DspEncodeCap"

bool parseDsp(const Json::Value& d, void* record)
{
    // Numbers are taken one by one where present, and arrays up to the room in the record. The two
    // masks have to be read before the image sizes, because the sizes are worked out from them
    // when the device sends no list.
    auto& c = *static_cast<tagCFG_DSPENCODECAP_INFO*>(record);
    if (present(d, "ChannelMaxSetSync")) c.wChannelMaxSetSync = static_cast<uint16_t>(d["ChannelMaxSetSync"].asUInt());
    if (present(d, "EncodeCap")) c.bEncodeCap = d["EncodeCap"].asBool() ? 1 : 0;
    if (present(d, "EncodeModeMask")) c.dwEncodeModeMask = d["EncodeModeMask"].asUInt();
    if (present(d, "ImageSizeMask")) c.dwImageSizeMask = d["ImageSizeMask"].asUInt();
    const Json::Value& assi = d["ImageSizeMask_Assi"];
    // There are 32 entries, one for each bit of dwImageSizeMask: entry j belongs to size code j.
    for (Json::ArrayIndex i = 0; i < std::min<Json::ArrayIndex>(sizeOf(assi), 32); ++i) {
        c.dwImageSizeMask_Assi[i] = assi[i].asUInt();
    }
    if (present(d, "MaxEncodePower")) c.dwMaxEncodePower = d["MaxEncodePower"].asUInt();
    const Json::Value& frames = d["MaxFrameOfImageSize"];
    for (Json::ArrayIndex i = 0; i < std::min<Json::ArrayIndex>(sizeOf(frames), 256); ++i) {
        c.bMaxFrameOfImageSize[i] = static_cast<uint8_t>(frames[i].asUInt());
    }
    if (present(d, "MaxSupportChannel")) c.wMaxSupportChannel = static_cast<uint16_t>(d["MaxSupportChannel"].asUInt());
    if (present(d, "VideoStandardMask")) c.dwVideoStandardMask = d["VideoStandardMask"].asUInt();
    if (present(d, "StreamCap")) c.dwStreamCap = d["StreamCap"].asUInt();
    const Json::Value& r0 = d["Resolution"];
    const Json::Value& r1 = d["Resolution_1"];
    for (Json::ArrayIndex i = 0; i < std::min<Json::ArrayIndex>(sizeOf(r0), 256); ++i) {
        c.byResolution[i] = static_cast<uint8_t>(r0[i].asUInt());
    }
    for (Json::ArrayIndex i = 0; i < std::min<Json::ArrayIndex>(sizeOf(r1), 256); ++i) {
        c.byResolution_1[i] = static_cast<uint8_t>(r1[i].asUInt());
    }
    if (present(d, "ResolutionNum")) c.byResolutionNum = static_cast<uint8_t>(d["ResolutionNum"].asInt());
    if (present(d, "ResolutionNum_1")) c.byResolutionNum_1 = static_cast<uint8_t>(d["ResolutionNum_1"].asInt());
    // Both lists are filled with the end mark before either branch writes to them. What follows
    // the last code is then already an end; zeros left there would read as more entries of code 0.
    std::memset(c.byImageSize, kListEnd, sizeof c.byImageSize);
    std::memset(c.byImageSize_Assi, kListEnd, sizeof c.byImageSize_Assi);
    // Lists sent by the device win over the masks. A present "ImageSize" that is not an array also
    // takes this branch and leaves the list empty.
    if (present(d, "ImageSize")) {
        const Json::Value& sizes = d["ImageSize"];
        for (Json::ArrayIndex i = 0; i < std::min<Json::ArrayIndex>(sizeOf(sizes), 256); ++i) {
            c.byImageSize[i] = static_cast<uint8_t>(sizes[i].asUInt());
        }
        const Json::Value& rows = d["ImageSize_Assi"];
        for (Json::ArrayIndex j = 0; j < std::min<Json::ArrayIndex>(sizeOf(rows), 256); ++j) {
            const Json::Value& row = rows[j];
            for (Json::ArrayIndex k = 0; k < std::min<Json::ArrayIndex>(sizeOf(row), 256); ++k) {
                c.byImageSize_Assi[j][k] = static_cast<uint8_t>(row[k].asUInt());
            }
        }
    } else {
        // Derived from the masks: every size code, and the codes that go with it.
        int n = 0;
        // n counts the codes stored and j is the code. With the mask 5, bits 0 and 2 are set, so
        // byImageSize begins 0, 2. If dwImageSizeMask_Assi[2] is 3, row 1 begins 0, 1: the mask is
        // looked up by code, and the row is stored by place.
        for (int j = 0; j < 32; ++j) {
            // The shift binds tighter than the &, so this tests bit j alone.
            if ((c.dwImageSizeMask >> j & 1u) == 0) {
                continue;
            }
            c.byImageSize[n] = static_cast<uint8_t>(j);
            int k = 0;
            for (int l = 0; l < 32; ++l) {
                if (c.dwImageSizeMask_Assi[j] >> l & 1u) {
                    c.byImageSize_Assi[n][k++] = static_cast<uint8_t>(l);
                }
            }
            ++n;
        }
    }
    return true;
}

// Masks and lists are both written, each from its own fields, without a check that they agree.
// After changing one, the caller must change the other too.
bool writeDsp(const void* record, Json::Value& out)
{
    const auto& c = *static_cast<const tagCFG_DSPENCODECAP_INFO*>(record);
    Json::Value& d = out["DspEncodeCap"];
    d["VideoStandardMask"] = c.dwVideoStandardMask;
    d["ImageSizeMask"] = c.dwImageSizeMask;
    d["EncodeModeMask"] = c.dwEncodeModeMask;
    d["StreamCap"] = c.dwStreamCap;
    for (Json::ArrayIndex i = 0; i < 32; ++i) {
        d["ImageSizeMask_Assi"][i] = c.dwImageSizeMask_Assi[i];
    }
    d["MaxEncodePower"] = c.dwMaxEncodePower;
    d["MaxSupportChannel"] = c.wMaxSupportChannel;
    d["ChannelMaxSetSync"] = c.wChannelMaxSetSync;
    d["EncodeCap"] = c.bEncodeCap ? 1 : 0;
    d["ResolutionNum"] = c.byResolutionNum;
    d["ResolutionNum_1"] = c.byResolutionNum_1;
    // All 256 places are written, used or not; byResolutionNum and byResolutionNum_1 do not
    // shorten the lists.
    for (Json::ArrayIndex i = 0; i < 256; ++i) {
        d["MaxFrameOfImageSize"][i] = c.bMaxFrameOfImageSize[i];
        d["Resolution"][i] = c.byResolution[i];
        d["Resolution_1"][i] = c.byResolution_1[i];
    }
    Json::Value& sizes = d["ImageSize"];
    // Assigning an array first makes a list without codes come out as an empty array and not as
    // null.
    sizes = Json::Value(Json::arrayValue);
    Json::Value& rows = d["ImageSize_Assi"];
    rows = Json::Value(Json::arrayValue);
    // The list ends at the first 255: 0, 2, 255 writes two sizes and their two rows. The caller
    // must set that mark, since a zeroed record has none and would be written as 256 sizes of code
    // 0.
    for (Json::ArrayIndex i = 0; i < 256 && c.byImageSize[i] != kListEnd; ++i) {
        sizes[i] = c.byImageSize[i];
        Json::Value& row = rows[i];
        row = Json::Value(Json::arrayValue);
        for (Json::ArrayIndex k = 0; k < 256 && c.byImageSize_Assi[i][k] != kListEnd; ++k) {
            row[k] = c.byImageSize_Assi[i][k];
        }
    }
    return true;
}

// --- "SnapInfo": lists are texts of integers separated by ":".

// Reads the list of member name; false for a present member whose text is empty.
template <typename Each>
bool readList(const Json::Value& s, const char* name, Each each)
{
    // An absent member is not an error: the result is true, and each is not called.
    if (!present(s, name)) {
        return true;
    }
    const std::string text = s[name].asString();
    if (text.empty()) {
        return false;
    }
    std::size_t at = 0;
    // With "1:2" the passes start at 0 and 2, and the next start of 4 ends the loop. The test
    // includes the text's size, so "1:" has a second, empty piece, which strtol reads as 0. substr
    // allows a start equal to the size.
    while (at <= text.size()) {
        std::size_t end = text.find(':', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        each(static_cast<int32_t>(std::strtol(text.substr(at, end - at).c_str(), nullptr, 10)));
        at = end + 1;
    }
    return true;
}

// A bit per value; a negative value names no bit (its remainder modulo 32 is
// negative, and a shift by it is undefined).
void setBit(uint32_t& mask, int32_t value)
{
    if (value >= 0) {
        // The remainder keeps the shift below 32, where it is defined. Values 32 apart share a
        // bit: 1 and 33 both set bit 1.
        mask |= 1u << (value % 32);
    }
}

// --- "WaterMark"

bool parseWaterMark(const Json::Value& w, void* record)
{
    auto& m = *static_cast<tagCFG_WATERMARK_INFO*>(record);
    // Channels count from 1 in the text and from 0 in the record, so "Chn" 1 becomes 0.
    // writeWaterMark adds the one back.
    if (present(w, "Chn")) m.nChannel = w["Chn"].asInt() - 1;
    if (present(w, "En")) m.bEnable = w["En"].asInt() != 0 || (w["En"].isBool() && w["En"].asBool());
    if (present(w, "Stream")) m.nStream = w["Stream"].asInt();
    if (present(w, "Key")) m.nKey = w["Key"].asInt();
    if (present(w, "String")) {
        const std::string text = w["String"].asString();
        // One byte is kept for the terminator, which memcpy does not bring along and the line
        // after it sets. A longer text is cut to fit.
        const std::size_t n = std::min(text.size(), sizeof m.szString - 1);
        std::memcpy(m.szString, text.data(), n);
        m.szString[n] = '\0';
    }
    return true;
}

bool writeWaterMark(const void* record, Json::Value& out)
{
    const auto& m = *static_cast<const tagCFG_WATERMARK_INFO*>(record);
    Json::Value& w = out["WaterMark"];
    // Widening before the addition keeps the largest channel number from overflowing.
    w["Chn"] = static_cast<Json::Int64>(m.nChannel) + 1;
    w["En"] = m.bEnable;
    w["Stream"] = m.nStream;
    w["Key"] = m.nKey;
    // strnlen stops at the end of the field, so a text that fills it without a terminator is
    // written whole and nothing behind it is read.
    w["String"] = std::string(m.szString, strnlen(m.szString, sizeof m.szString));
    return true;
}

// The shared settings of this family: one record, no check of a result, and an object as output.
// member names the object to look in; it is null for the capability form, whose parser gets the
// values directly.
Descriptor oneRecord(Form form, uint32_t size, const char* member)
{
    Descriptor d;
    d.form = form;
    d.size = size;
    d.member = member;
    d.checkResult = false;
    d.clear = true;
    d.shape = PacketShape::AlwaysObject;
    return d;
}

}  // namespace

// Case is ignored, so "splitsnap" gives 3. Null, an empty text and an unknown name all give 0.
int PreviewModeStrToEm(const char* text)
{
    static constexpr const char* kModes[] = {"", "SnapShot", "SplitEncode", "SplitSnap"};
    if (text == nullptr) {
        return 0;
    }
    for (int i = 0; i < 4; ++i) {
        if (strcasecmp(kModes[i], text) == 0) {
            return i;
        }
    }
    return 0;
}

int EncodeCaps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    static const Descriptor d = oneRecord(Form::Capability, sizeof(tagCFG_ENCODE_CAPS_INFO), nullptr);
    return ParseWith(d, parseEncodeCaps, text, out, outLength, returnedLength);
}

int Comm_HdvrDsp_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    static const Descriptor d = oneRecord(Form::NamedObject, sizeof(tagCFG_DSPENCODECAP_INFO), "DspEncodeCap");
    return ParseWith(d, parseDsp, text, out, outLength, returnedLength);
}

int Comm_HdvrDsp_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // These settings must stay equal to those in Comm_HdvrDsp_Parse. The member name is also
    // written out in writeDsp, so a change of name has to be made in all three places.
    static const Descriptor d = oneRecord(Form::NamedObject, sizeof(tagCFG_DSPENCODECAP_INFO), "DspEncodeCap");
    return PacketWith(d, writeDsp, in, inLength, out, outLength);
}

int Encode_SnapCap_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_SNAP_CAPS_INFO)) {
        return 0;
    }
    // The whole buffer is cleared, not just one record, and this comes before the text is read. A
    // text that cannot be read therefore leaves zeros and not the caller's old content.
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    // When the root is not an object, the null value stands in. Every present test then fails, and
    // the call succeeds with a zeroed record.
    const Json::Value& s = root.type() == Json::objectValue ? root["SnapInfo"] : Json::Value::nullSingleton();
    // Values are gathered in a local record and copied out at the end, so a list that fails
    // halfway leaves no partial result in the caller's buffer.
    tagCFG_SNAP_CAPS_INFO c{};
    if (present(s, "Chn")) {
        c.nChannel = s["Chn"].asInt() - 1;
    }
    // The lists are read in this order, and && stops at the first member with an empty text, which
    // fails the whole parse. Absent members do not stop it.
    const bool ok = readList(s, "Size",
                             [&](int32_t v) {
                                 // Values beyond the array's room are dropped, while the rest of
                                 // the text is still walked. The count serves as the next free
                                 // index, so it cannot pass 256.
                                 if (c.nSizeCount < 256) c.nSizes[c.nSizeCount++] = v;
                             }) &&
                    readList(s, "FPS",
                             [&](int32_t v) {
                                 if (c.nFPSCount < 1024) c.nFPS[c.nFPSCount++] = v;
                             }) &&
                    readList(s, "Mode", [&](int32_t v) { setBit(c.dwModeMask, v); }) &&
                    readList(s, "Format", [&](int32_t v) { setBit(c.dwFormatMask, v); }) &&
                    readList(s, "Quality", [&](int32_t v) {
                        if (c.nQualityCount < 32) c.nQualities[c.nQualityCount++] = v;
                    });
    if (!ok) {
        return 0;
    }
    std::memcpy(out, &c, sizeof c);
    if (returnedLength != nullptr) {
        *returnedLength = sizeof c;
    }
    return 1;
}

int Encode_SnapCap_Packet(const void*, unsigned int, char*, unsigned int)
{
    return 0;  // the capabilities are the device's to say
}

int Encode_WaterMark_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    static const Descriptor d = oneRecord(Form::NamedObject, sizeof(tagCFG_WATERMARK_INFO), "WaterMark");
    return ParseWith(d, parseWaterMark, text, out, outLength, returnedLength);
}

int Encode_WaterMark_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    // The same form, size and member as in Encode_WaterMark_Parse, so what is written can be read
    // back. writeWaterMark spells out the member name itself and has to follow any change here.
    static const Descriptor d = oneRecord(Form::NamedObject, sizeof(tagCFG_WATERMARK_INFO), "WaterMark");
    return PacketWith(d, writeWaterMark, in, inLength, out, outLength);
}

}  // namespace ConfigSdk
