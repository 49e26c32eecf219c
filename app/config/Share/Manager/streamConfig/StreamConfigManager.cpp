/*
 * Device reads fill the shared s_encInfo and capability records, the choice methods turn these
 * into texts without contacting the device, and the write operations pack their data into JSON
 * text and send it back. The configuration has to be read before the capabilities, because the
 * capability query carries the packed s_encInfo. saveDeviceConifgToLocal then fills one display
 * dictionary per stream. getBitControl, resetFrameRate and resetBitrateRangeWithStreamType depend
 * on those dictionaries and may correct both the dictionary and s_encInfo, so they belong before
 * setDevNewConfig, which sends s_encInfo.
 */
#include "app/config/Share/Manager/streamConfig/StreamConfigManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/config/RemoteConfigView/AccessorSupport.h"
#include "app/config/RemoteConfigView/ConfigLog.h"
#include "app/config/RemoteConfigView/QXConfigDeviceEncodeInfo.h"
#include "app/config/Share/Manager/streamConfig/bitrate_range.h"
#include "app/core/AppText.h"
#include "app/core/MMPublicFun.h"
#include "app/core/Models.h"
#include "app/core/QXPubfun.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxnetsdk_api.h"

namespace talvo::app {

// Position is the profile rank minus one, so rank 2 is the plain "H.264".
const char* const StreamConfigManager::h264Profile[4] = {"H.264B", "H.264", "H.264E", "H.264H"};

// A rank outside 1 to 4 from the device keeps the plain name: looked up, it
// read outside the list.
const char* StreamConfigManager::h264ProfileName(int rank)
{
    return rank >= 1 && rank <= 4 ? h264Profile[rank - 1] : "H.264";
}

namespace {

// Last valid position in kEncodeNames. It also bounds the per-compression arrays in
// getF6Resulution and the bits tested in getDeviceEncodeMask, so it has to change together with
// the name list.
constexpr int kMaxCompression = 8;
// Counts reported by the device are clamped to this before they index the resolution arrays of a
// capability record.
constexpr int kListCap = 64;
// The position is both the compression code and the bit number in m_encodeMask, so the order is
// fixed. "MJPG" and "H.264" are also compared as texts in getBitControl and getH264Profile.
const char* const kEncodeNames[] = {"MPEG4", "MS-MPEG4", "MPEG2", "MPEG1", "H.263",
                                    "MJPG",  "FCC-MPEG4", "H.264", "H.265"};
// Must stay ascending: resetBitrateRangeWithStreamType takes the first entry that reaches the
// minimum and the first that exceeds the maximum.
const char* const kBitrates[] = {"10",   "20",   "32",   "48",   "64",    "80",    "96",    "128",
                                 "160",  "192",  "224",  "256",  "320",   "384",   "448",   "512",
                                 "640",  "768",  "896",  "1024", "1280",  "1536",  "1792",  "2048",
                                 "4096", "6144", "8192", "10240", "12288", "14336", "16384"};
constexpr int kBitrateCount = static_cast<int>(sizeof kBitrates / sizeof kBitrates[0]);

std::string number(long long v) { return std::to_string(v); }

// Empty or non-numeric text gives 0, so a display entry not yet filled compares as 0.
int toInt(const std::string& text) { return std::atoi(text.c_str()); }

// The text of a list at a position, nothing outside the list.
const std::string* at(const StreamConfigManager::TextList& list, long long i)
{
    if (i < 0 || static_cast<std::size_t>(i) >= list.size()) return nullptr;
    return &list[static_cast<std::size_t>(i)];
}

}  // namespace

StreamConfigManager::StreamConfigManager()
{
    // The position is the setting kind, the same key the display dictionaries use. Kinds 1 and 2,
    // the video and audio switches, keep empty lists because they are shown as "0" or "1". The
    // size also sets how many kinds saveDeviceConifgToLocal fills.
    options.resize(8);
    options[0].assign(std::begin(kEncodeNames), std::end(kEncodeNames));
    // The rows must keep the order of res2idx and idx2res2, whose row numbers are used directly as
    // positions in this list.
    for (const char* n : s_resolutionName) options[3].emplace_back(n);
    for (int r = 1; r <= 100; ++r) options[4].push_back(number(r));
    options[5] = {QXPubfun::DPLocalizedString("constant"), QXPubfun::DPLocalizedString("variable")};
    // Image quality counts from 1 in the configuration, so quality 1 is "worst" at position 0 and
    // quality 6 is "best".
    for (const char* k : {"worst", "worse", "bad", "good", "better", "best"})
        options[6].push_back(QXPubfun::DPLocalizedString(k));
    options[7].assign(std::begin(kBitrates), std::end(kBitrates));
}

StreamConfigManager::~StreamConfigManager() = default;

// Gives an empty hold without any message when no channel or device is set; popMsg matters just
// when obtaining the handle fails. A hold that tests true therefore also means m_channel and its
// device are present.
DeviceHandleHold StreamConfigManager::login(bool popMsg) const
{
    if (!m_channel || !m_channel->m_pDevice) return DeviceHandleHold();
    DeviceHandleHold hold = QXRemoteConfigHelper::getDeviceHandle(*m_channel->m_pDevice);
    if (!hold && popMsg) MMPublicFun::showMsgTip(hold.error());
    return hold;
}

bool StreamConfigManager::getNewDevConfig(int channel)
{
    DeviceHandleHold hold = login(true);
    if (!hold) return false;
    std::vector<char> text(kTextSize, '\0');
    if (!accessor::readText(hold.handle(), "Encode", channel, text, nullptr)) {
        configLog("get New Config failed!!");
        return false;
    }
    // Cleared so that members absent from the new text do not keep values of an earlier channel. A
    // failed read leaves the old configuration in place, but after a failed parse it is gone.
    std::memset(&s_encInfo, 0, sizeof s_encInfo);
    // Ends the text even if the read filled the whole buffer.
    text.back() = '\0';
    if (CLIENT_ParseData("Encode", text.data(), &s_encInfo, sizeof s_encInfo, nullptr) == 0) return false;
    return s_encInfo.stuMainStream[0].abVideoEnable;
}

bool StreamConfigManager::getEncodeCaps(int channel)
{
    DeviceHandleHold hold = login(false);
    if (!hold) return false;
    std::memset(&g_sysAttr, 0, sizeof g_sysAttr);
    // Set after the clear, which would otherwise wipe the size.
    g_sysAttr.dwSize = sizeof g_sysAttr;
    uint32_t returned = 0;
    if (CLIENT_GetDevConfig(hold.handle(), 1, 0, &g_sysAttr, sizeof g_sysAttr, &returned, kWaitMs) == 0) return false;
    // Reuses the login already held. The attributes come first because videoStandard() takes from
    // them the standard that decides the size behind a resolution name.
    return deviceCap(hold.handle(), channel);
}

// Repeats the capability query after s_encInfo has changed, without reading the system attributes
// again. The stream type is ignored because one query replaces the records of both streams.
bool StreamConfigManager::getDeviceCap(int channel, int)
{
    DeviceHandleHold hold = login(true);
    if (!hold) return false;
    return deviceCap(hold.handle(), channel);
}

bool StreamConfigManager::deviceCap(int64_t loginHandle, int channel)
{
    std::vector<char> text(kTextSize, '\0');
    // The query sends the configuration as it stands in memory, unsaved edits included, so the
    // answer fits what the user has chosen so far.
    if (!accessor::packet("Encode", &s_encInfo, sizeof s_encInfo, text)) {
        configLog("packetData failed!!");
        return false;
    }
    tagNET_IN_ENCODE_CFG_CAPS in{};
    in.dwSize = sizeof in;
    in.nChannelId = channel;
    in.nStreamType = 0;
    in.pchEncodeJson = text.data();
    auto out = std::make_unique<tagNET_OUT_ENCODE_CFG_CAPS>();
    std::memset(out.get(), 0, sizeof *out);
    out->dwSize = sizeof *out;
    // Each nested record that is read back needs its own size besides that of the outer record.
    out->stuMainFormatCaps[0].dwSize = sizeof(tagNET_STREAM_CFG_CAPS);
    out->stuExtraFormatCaps[0].dwSize = sizeof(tagNET_STREAM_CFG_CAPS);
    if (CLIENT_GetDevCaps(loginHandle, NET_DEVCAPS_ENCODE_CFG, &in, out.get(), kWaitMs) == 0) {
        configLog("%s %d query getDevice Cap failed, error:%x", "getDeviceCap", __LINE__, CLIENT_GetLastError());
        return false;
    }
    // Replaced after the query has succeeded, so a failure keeps the former records. Pointers
    // obtained earlier from capsOf become invalid here.
    s_mainCaps = std::make_unique<tagNET_STREAM_CFG_CAPS>(out->stuMainFormatCaps[0]);
    s_assiCaps = std::make_unique<tagNET_STREAM_CFG_CAPS>(out->stuExtraFormatCaps[0]);
    // Overwrites the mask that getDspInfo may have set; whichever of the two ran last decides what
    // getDeviceEncodeMask lists.
    m_encodeMask = s_mainCaps->dwEncodeModeMask;
    return true;
}

bool StreamConfigManager::getDspInfo(int channel)
{
    DeviceHandleHold hold = login(false);
    if (!hold) return false;
    // Cleared before either source is asked, so if both fail the encode list comes out empty
    // instead of showing old modes.
    m_resolutionMask = 0;
    s_resolutionMask = 0;
    m_encodeMask = 0;
    s_encodeMask = 0;
    int32_t returned = 0;
    std::memset(&s_encCap, 0, sizeof s_encCap);
    // The state query counts as answered when both masks are non-zero; otherwise the
    // "DspEncodeCap" text is tried under the same condition.
    if (CLIENT_QueryDevState(hold.handle(), QX_DEVSTATE_ENCODE_CAPS, reinterpret_cast<char*>(&s_encCap),
                             sizeof s_encCap, &returned, kWaitMs) != 0 &&
        s_encCap.dwImageSizeMask != 0 && s_encCap.dwEncodeModeMask != 0) {
        m_resolutionMask = s_encCap.dwImageSizeMask;
        m_encodeMask = s_encCap.dwEncodeModeMask;
        // Records which source supplied the masks: true for the state query, false for the text. A
        // failure leaves it unchanged.
        queryState = true;
        return true;
    }
    std::vector<char> text(kTextSize, '\0');
    int32_t error = -1;
    if (!accessor::readText(hold.handle(), "DspEncodeCap", channel, text, &error)) return false;
    std::memset(&s_encodeCapInfo, 0, sizeof s_encodeCapInfo);
    text.back() = '\0';
    if (CLIENT_ParseData("DspEncodeCap", text.data(), &s_encodeCapInfo, sizeof s_encodeCapInfo, nullptr) == 0)
        return false;
    if (s_encodeCapInfo.dwImageSizeMask == 0 || s_encodeCapInfo.dwEncodeModeMask == 0) return false;
    m_resolutionMask = s_encodeCapInfo.dwImageSizeMask;
    m_encodeMask = s_encodeCapInfo.dwEncodeModeMask;
    queryState = false;
    return true;
}

void StreamConfigManager::getChannelName(int)
{
    DeviceHandleHold hold = login(true);
    if (!hold) return;
    QXConfigDeviceEncodeInfo::updateDeviceChannelsName(hold.handle(), hold.login().channelNumber,
                                                       m_channel->m_pDevice, m_channel->m_nChannel);
}

bool StreamConfigManager::saveChannelName(const std::string& name, int channel)
{
    DeviceHandleHold hold = login(true);
    if (!hold) return false;
    AV_CFG_ChannelName title{};
    title.nStructSize = sizeof title;
    const std::string cut = cutToField(name, sizeof title.szName);
    // The record starts zeroed and the cut name is shorter than the field, so the copied bytes are
    // followed by a terminator.
    std::memcpy(title.szName, cut.data(), cut.size());
    std::vector<char> text(kTextSize, '\0');
    if (!accessor::packet("ChannelTitle", &title, sizeof title, text)) {
        configLog("pack data failed!!");
        return false;
    }
    int32_t error = -1, restart = 0;
    if (!accessor::writeText(hold.handle(), "ChannelTitle", channel, text, &error, &restart)) {
        configLog("set channel name failed!!");
        return false;
    }
    return true;
}

// Sends s_encInfo as a whole. A change made in a display dictionary alone does not reach the
// device.
bool StreamConfigManager::setDevNewConfig(int channel)
{
    DeviceHandleHold hold = login(true);
    if (!hold) return false;
    std::vector<char> text(kTextSize, '\0');
    if (!accessor::packet("Encode", &s_encInfo, sizeof s_encInfo, text)) {
        configLog("PacketData failed!!");
        return false;
    }
    int32_t error = -1, restart = 0;
    const bool ok = accessor::writeText(hold.handle(), "Encode", channel, text, &error, &restart);
    // Logged before the result is tested, so the text that was sent is also on record for a failed
    // write.
    configLog("%s", text.data());
    if (!ok) {
        configLog("set New Config Failed!!");
        return false;
    }
    return true;
}

// Appends to the list without clearing it.
void StreamConfigManager::getF6Resulution(TextList& list, int compression, const tagNET_STREAM_CFG_CAPS* caps) const
{
    // Codes outside the list (negative ones too) add nothing.
    if (caps == nullptr || compression < 0 || compression > kMaxCompression) return;
    const QX_RESOLUTION_INFO* pairs = caps->stuResolutionTypes;
    int count = caps->nResolutionTypeNum;
    // A device may list sizes separately for each compression; otherwise one shared list serves
    // all of them.
    if (caps->bSupportIndividualResolution) {
        pairs = caps->stuIndividualResolutionTypes[compression];
        count = caps->nIndivResolutionNums[compression];
    }
    count = std::clamp(count, 0, kListCap);
    for (int i = 0; i < count; ++i) {
        const int w = pairs[i].nWidth, h = pairs[i].nHeight;
        if (w == 0 || h == 0) continue;
        // A size in the table gets its table name, another one a text such as "1000*600", which
        // stringToResolutionV can split again.
        const int row = res2idx({w, h});
        if (row >= 0) list.push_back(options[3][static_cast<std::size_t>(row)]);
        else list.push_back(number(w) + "*" + number(h));
    }
}

StreamConfigManager::TextList StreamConfigManager::getDeviceResolutionMaskCode(int stream) const
{
    TextList list;
    getF6Resulution(list, streamOf(stream).stuVideoFormat.emCompression, capsOf(stream));
    // Largest picture first; sizes of equal area keep the order in which the device listed them.
    std::stable_sort(list.begin(), list.end(),
                     [this](const std::string& a, const std::string& b) { return SortResolution(a, b, *this); });
    return list;
}

// "1280*720" gives 1280 by 720. Without a star the height is 0, so the area is 0 as well.
ResolutionV StreamConfigManager::stringToResolutionV(const std::string& text)
{
    const std::size_t star = text.find('*');
    if (star == std::string::npos) return {std::atoi(text.c_str()), 0};
    return {std::atoi(text.substr(0, star).c_str()), std::atoi(text.substr(star + 1).c_str())};
}

bool StreamConfigManager::SortResolution(const std::string& a, const std::string& b, const StreamConfigManager& manager)
{
    auto area = [&manager](const std::string& text) {
        ResolutionV size{};
        const auto& names = manager.options[3];
        const auto it = std::find(names.begin(), names.end(), text);
        if (it != names.end()) {
            // The same name can stand for different sizes under the two video standards, hence the
            // lookup. Width is in the low 32 bits and height in the high 32 bits.
            const uint64_t v = idx2res2(static_cast<int>(it - names.begin()), manager.videoStandard());
            size = {static_cast<int32_t>(v & 0xFFFFFFFFu), static_cast<int32_t>(v >> 32)};
        } else {
            size = stringToResolutionV(text);
        }
        // Multiplied as unsigned because overflow of a signed product is undefined.
        return static_cast<int32_t>(static_cast<uint32_t>(size.width) * static_cast<uint32_t>(size.height));
    };
    // Strictly greater, as the sort requires: equal areas must compare false both ways.
    return area(a) > area(b);
}

StreamConfigManager::TextList StreamConfigManager::getDeviceEncodeMask() const
{
    TextList list;
    // Bit i selects name i: a mask of 0x180 has bits 7 and 8 set and lists "H.264" and "H.265".
    // Higher bits are ignored.
    for (int i = 0; i <= kMaxCompression; ++i)
        if ((m_encodeMask >> i) & 1u) list.push_back(options[0][static_cast<std::size_t>(i)]);
    return list;
}

// Replaces the single "H.264" entry by the profiles the device reports, in rank order. With ranks
// 4 and 2, the list "MJPG", "H.264", "H.265" becomes "MJPG", "H.264", "H.264H", "H.265". Without
// the entry or without ranks the list is returned as it came.
StreamConfigManager::TextList StreamConfigManager::getH264Profile(int stream, const TextList& encodes) const
{
    TextList result = encodes;
    const tagNET_STREAM_CFG_CAPS* caps = capsOf(stream);
    const auto it = std::find(result.begin(), result.end(), "H.264");
    if (it == result.end() || caps == nullptr || caps->nH264ProfileRankNum < 1) return result;
    const int count = std::min(caps->nH264ProfileRankNum, 4);
    TextList names;
    for (int rank = 1; rank <= 4; ++rank)
        for (int i = 0; i < count; ++i)
            if (caps->bH264ProfileRank[i] == rank) {
                names.emplace_back(h264Profile[rank - 1]);
                // A rank the device reports twice adds its name once.
                break;
            }
    // The erase invalidates the old iterator, so the insertion uses the position it returns.
    const auto pos = result.erase(it);
    result.insert(pos, names.begin(), names.end());
    return result;
}

void StreamConfigManager::saveDeviceConifgToLocal()
{
    // A kind is stored once both streams have their text. A code outside its list in either stream
    // therefore leaves this kind and the later ones unchanged for both: image quality 0 looks up
    // position -1 and stops before kinds 6 and 7.
    for (int k = 0; k < static_cast<int>(options.size()); ++k) {
        std::string texts[2];
        for (int s = 0; s < 2; ++s) {
            const tagCFG_VIDEOENC_OPT& opt = streamOf(s);
            const tagCFG_VIDEO_FORMAT& v = opt.stuVideoFormat;
            const std::string* found = nullptr;
            switch (k) {
                case 0: found = at(options[0], v.emCompression); break;
                case 1: texts[s] = number(opt.bVideoEnable ? 1 : 0); break;
                case 2: texts[s] = number(opt.bAudioEnable ? 1 : 0); break;
                case 3: {
                    const int row = res2idx({v.nWidth, v.nHeight});
                    texts[s] = row >= 0 ? options[3][static_cast<std::size_t>(row)]
                                        : number(v.nWidth) + "*" + number(v.nHeight);
                    break;
                }
                // The fraction is dropped: 12.5 is shown as "12".
                case 4: texts[s] = number(static_cast<long long>(v.nFrameRate)); break;
                case 5: found = at(options[5], v.emBitRateControl); break;
                case 6: found = at(options[6], static_cast<long long>(v.emImageQuality) - 1); break;
                case 7: texts[s] = number(v.nBitRate); break;
                default: break;
            }
            if (k == 0 || k == 5 || k == 6) {
                if (found == nullptr) return;  // outside its list: the filling ends here
                texts[s] = *found;
            }
        }
        // The delegate may replace the encode text, and the replacement is what getBitControl
        // later compares with "MJPG".
        if (k == 0 && m_delegate != nullptr) {
            if (auto t = m_delegate->fixWithStreamtype(0, 0, texts[0])) texts[0] = *t;
            if (auto t = m_delegate->fixWithStreamtype(1, 0, texts[1])) texts[1] = *t;
        }
        m_mainConfigDict[k] = texts[0];
        m_assiConfigDict[k] = texts[1];
    }
}

StreamConfigManager::TextList StreamConfigManager::getBitControl(int stream)
{
    TextList result = options[5];
    ConfigDict& dict = dictOf(stream);
    // MJPG allows constant bit rate alone, so the call also changes the stream and its display
    // text and drops "variable", the last entry. It relies on the encode text being filled in
    // beforehand.
    if (dict[0] == "MJPG") {
        streamOf(stream).stuVideoFormat.emBitRateControl = 0;
        dict[5] = options[5][0];
        result.pop_back();
    }
    return result;
}

StreamConfigManager::TextList StreamConfigManager::resetFrameRate(int stream)
{
    const tagNET_STREAM_CFG_CAPS* caps = capsOf(stream);
    tagCFG_VIDEO_FORMAT& v = streamOf(stream).stuVideoFormat;
    // The overall maximum takes precedence; the maximum for the current size is looked up when
    // there is none.
    int limit = caps != nullptr ? caps->nFPSMax : 0;
    // A negative maximum counts as none: taken as the limit it set the
    // stream's frame rate below 0 and offered no choice.
    if (limit <= 0 && caps != nullptr) {
        // The per-size maxima follow the device's own resolution list: they
        // stand at the positions of its sizes, and looked up by the row of
        // the size table they gave another size's maximum.
        const int count = std::clamp(caps->nResolutionTypeNum, 0, kListCap);
        for (int i = 0; i < count; ++i)
            if (caps->stuResolutionTypes[i].nWidth == v.nWidth && caps->stuResolutionTypes[i].nHeight == v.nHeight) {
                limit = caps->nResolutionFPSMax[i];
                break;
            }
    }
    TextList result;
    // With no usable maximum the choice is 1 to 25, and the current rate is left alone even if it
    // is higher.
    if (limit <= 0) {
        for (int r = 1; r <= 25; ++r) result.push_back(number(r));
        return result;
    }
    for (int r = 1; r <= limit; ++r) result.push_back(number(r));
    ConfigDict& dict = dictOf(stream);
    // Display text and stream are lowered together: with a limit of 15, a shown "25" becomes 15 in
    // both.
    if (toInt(dict[4]) > limit) {
        configLog("previous framerate (%s) too large, set to: %d", dict[4].c_str(), limit);
        dict[4] = number(limit);
        v.nFrameRate = static_cast<float>(limit);
    }
    return result;
}

StreamConfigManager::TextList StreamConfigManager::resetBitrateRangeWithStreamType(int stream)
{
    const tagNET_STREAM_CFG_CAPS* caps = capsOf(stream);
    tagCFG_VIDEO_FORMAT& v = streamOf(stream).stuVideoFormat;
    ConfigDict& dict = dictOf(stream);
    int32_t minRate = caps != nullptr ? caps->nMinBitRateOptions : 0;
    int32_t maxRate = caps != nullptr ? caps->nMaxBitRateOptions : 0;
    // The range is computed unless the device gives both ends; a single zero discards the other
    // end too.
    if (minRate == 0 || maxRate == 0) {
        // An emptied text counts as 0 below, so the bitrate is raised to the lowest choice.
        if (dict[0].empty()) dict[7].clear();
        // A size outside the table is computed with its own size.
        ResolutionV size{v.nWidth, v.nHeight};
        const int row = res2idx(size);
        // The row is turned back into a size under the current video standard, which may differ
        // from the configured one.
        if (row >= 0) size = idx2res(row, videoStandard());
        // A frame rate that is no number or beyond an int was an undefined
        // conversion.
        const int f = std::isfinite(v.nFrameRate) ? static_cast<int>(std::clamp(v.nFrameRate, -1e6f, 1e6f)) : 0;
        // The clamp to one million above also keeps the doubled rate within an int.
        get_bitrate_range(f, 2 * f, size.width, size.height, v.emCompression, &minRate, &maxRate);
    }
    // The choices run from minIdx up to but not including maxIdx. For 100 to 1000 they are
    // positions 7 to 18, "128" to "896". A maximum beyond the last entry leaves maxIdx at the
    // count.
    int minIdx = -1, maxIdx = kBitrateCount;
    for (int i = 0; i < kBitrateCount; ++i)
        if (toInt(kBitrates[i]) >= minRate) {
            minIdx = i;
            break;
        }
    for (int i = 0; i < kBitrateCount; ++i)
        if (toInt(kBitrates[i]) > maxRate) {
            maxIdx = i;
            break;
        }
    if (minIdx < 0) {
        configLog("checkBitrateRange: minIdx == NSNotFound");
        return {};
    }
    // No listed bitrate lies in the range: 100 to 120 gives position 7 for both. As with the other
    // empty results, the stream's bitrate stays untouched.
    if (minIdx == maxIdx) {
        configLog("checkBitrateRange: minIdx == maxIdx");
        return {};
    }
    // A device minimum above its maximum: the range ran backwards, past the
    // list's start.
    if (minIdx > maxIdx) return {};
    const int lo = toInt(kBitrates[minIdx]);
    const int hi = toInt(kBitrates[maxIdx - 1]);
    // The positions were found in kBitrates, so options[7] must remain an unchanged copy of it.
    TextList result(options[7].begin() + minIdx, options[7].begin() + maxIdx);
    const int cur = toInt(dict[7]);
    // Just values outside the range are moved, to the nearer end. With choices 128 to 896, 2048
    // becomes 896, while 700 stays although it is not a listed choice.
    if (cur < lo) {
        configLog("previous bitrate (%s) too small, set to: %d", dict[7].c_str(), lo);
        dict[7] = number(lo);
        v.nBitRate = lo;
    } else if (cur > hi) {
        configLog("previous bitrate (%s) too large, set to: %d", dict[7].c_str(), hi);
        dict[7] = number(hi);
        v.nBitRate = hi;
    }
    return result;
}

}  // namespace talvo::app
