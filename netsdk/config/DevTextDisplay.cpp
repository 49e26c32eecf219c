// Text-protocol configurations of decoder and display devices: the video
// output, the TV margins, the decoder tour and the RTSP sources.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "netsdk/config/DevTextConfig.h"
#include "netsdk/config/TextConfigUtil.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/platform/SdkTables.h"

using namespace textconfig;

namespace {



constexpr int kVideoOutReply = 1024;
constexpr int kShortReply = 512;
constexpr int kUrlReply = 1024;
constexpr int kTourBuffer = 32768;
constexpr std::size_t kWideValue = 128;  // value buffer of the first tour keys
constexpr std::size_t kValue = 64;
constexpr std::size_t kShortText = 31;    // the longest user name, password or number of a tour
constexpr std::size_t kUrlValue = 260;
constexpr int kStandardBits = 32;
constexpr const char* kTourName = "Talvo.Device.Decode.TourCfg";
// The position is the number in byServiceType: 0 for "TCP", 2 for "MCAST". "AUTO" is handled apart
// because its number, QX_TOUR_AUTO, is not taken from a position.
constexpr const char* kServiceNames[] = {"TCP", "UDP", "MCAST"};

// Searches from the start of the reply on each call, so the keys may arrive in any order. The
// array reference fixes the buffer at kValue bytes at compile time.
bool value(const std::string& reply, const char* key, char (&out)[kValue])
{
    return CTextConfig::GetProtocolValue(reply, key, 0, out, sizeof out) != std::string::npos;
}

// Every value of a key in order, each with whether it fitted `size`.
struct Found {
    std::string text;
    bool fits;
};
// Values that are too long stay in the list, marked by fits, because the tour getter uses the list
// position as the entry number: dropping one would move the following values to the wrong entries.
// With a size of 64, 63 characters fit and 64 do not, which leaves room for a terminator.
std::vector<Found> allValues(const std::string& reply, const std::string& key, std::size_t size)
{
    std::vector<Found> out;
    std::size_t at = reply.find(key);
    while (at != std::string::npos) {
        const std::size_t begin = at + key.size();
        // A last line without a line break ends at the end of the reply: find then gives npos, and
        // min turns it into the size.
        const std::size_t end = std::min(reply.find("\r\n", begin), reply.size());
        out.push_back({reply.substr(begin, end - begin), end - begin < size});
        // The search goes on from the start of this value, not from behind its line break. A key
        // such as "\r\nPort:" begins with that line break and would be missed if it had been
        // passed over.
        at = reply.find(key, begin);
    }
    return out;
}



// The tour limit the device allows: the cached one, or asked once.
}  // namespace

// Asks the device's own info store first and queries only when that gives no positive limit.
// "TourMaxChn:16" sets limit to 16 and stores it, so a later call can return without a query.
// device is dereferenced at once and must not be null; the tour setter checks it beforehand.
int CTextConfig::TourLimit(afk_device_s* device, int waitMs, int& limit)
{
    limit = 0;
    if (device->get_info != nullptr) device->get_info(device, DeviceInfo::CoreValue52, &limit);
    if (limit > 0) return 0;
    std::string reply;
    const int r = Query(device, TextRequest::DecodeConfigQuery, nullptr, kShortReply, reply, waitMs);
    if (r < 0) return r;
    char tour[kValue] = {}, most[kValue] = {};
    if (!value(reply, "DecodeTour:", tour) || !value(reply, "TourMaxChn:", most)) return kRefused;
    limit = std::atoi(most);
    if (limit <= 0) return kRefused;
    if (device->set_info != nullptr) device->set_info(device, DeviceInfo::CoreValue52, &limit);
    return 0;
}

// Appends key and value as one line, or refuses the value whole and appends nothing. The refusal
// stays in m_ok while later lines are still added, so a caller may add everything and test ok()
// once before sending.
bool TextLines::add(const char* key, const std::string& value)
{
    // A zero byte inside the value would end the request early, since the setters hand the text to
    // the transport as a bare char pointer. An empty m_forbidden has to be skipped: find would
    // match it at position 0 and refuse every value.
    if (!CTextConfig::LineValueOk(value.c_str(), value.size() + 1) || value.find('\0') != std::string::npos ||
        (!m_forbidden.empty() && value.find(m_forbidden) != std::string::npos)) {
        m_ok = false;
        return false;
    }
    m_text += std::string(key) + value + "\r\n";
    return true;
}

// --- video output -----------------------------------------------------------------

int CTextConfig::GetDevNewConfig_VideoOut(afk_device_s* device, __DEV_VIDEOOUT_INFO& info, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    std::memset(&info, 0, sizeof info);
    std::string reply;
    const int r = Query(device, TextRequest::VideoOutNamesQuery, nullptr, kVideoOutReply, reply, waitMs);
    if (r < 0) return r;
    for (const Found& f : allValues(reply, "SupportItem:", kValue)) {
        if (!f.fits) continue;
        if (::strcasecmp(f.text.c_str(), "PAL") == 0) info.dwVideoStandardMask |= 1u;
        else if (::strcasecmp(f.text.c_str(), "NTSC") == 0) info.dwVideoStandardMask |= 2u;
    }
    char v[kValue] = {};
    if (!value(reply, "DefaultItem:", v)) return kRefused;
    info.nVideoStandard = std::atoi(v);
    // Each listed resolution number sets the bit of that number: 5 sets 1u << 5. The remainder by
    // 32 keeps the shift within the width of the mask, so 33 falls on bit 1.
    for (const Found& f : allValues(reply, "SupportResolution:", kValue))
        if (f.fits) info.dwImageSizeMask |= 1u << (static_cast<unsigned>(std::atoi(f.text.c_str())) % kStandardBits);
    if (value(reply, "DefaultResolution:", v)) info.nImageSize = std::atoi(v);
    return r;
}

int CTextConfig::SetDevNewConfig_VideoOut(afk_device_s* device, const __DEV_VIDEOOUT_INFO* info, int waitMs)
{
    if (info == nullptr) return kIllegal;
    // This request carries two integers instead of text, and their order is their only label: the
    // standard first, then the image size. The masks are not sent.
    int32_t words[2] = {info->nVideoStandard, info->nImageSize};
    if (!m_transport.setup) return code(NET_UNSUPPORTED);
    return m_transport.setup(device, TextRequest::VideoOutDefaultSet, words, waitMs);
}

// --- TV margins ---------------------------------------------------------------------

int CTextConfig::GetDevNewConfig_TVAdjustCfg(afk_device_s* device, int channel, __DEV_TVADJUST_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return kIllegal;
    std::memset(cfg, 0, sizeof *cfg);
    std::string reply;
    // The TV number travels as the request's value itself.
    void* tv = reinterpret_cast<void*>(static_cast<intptr_t>(channel));
    // tv is not an address: channel 3 becomes a pointer with the value 3 and channel 0 a null
    // pointer, so it must not be dereferenced.
    const int r = Query(device, TextRequest::TvAdjustQuery, tv, kShortReply, reply, waitMs);
    if (r < 0) return r;
    struct Margin {
        const char* key;
        int32_t* field;
    } margins[] = {{"Top:", &cfg->nTop}, {"Bottom:", &cfg->nBottom}, {"Right:", &cfg->nRight}, {"Left:", &cfg->nLeft}};
    // All four margins are required. Each is searched from the start of the reply, so the table
    // order need not match the device's; a missing one ends the read with the earlier margins
    // already stored.
    for (const Margin& m : margins) {
        char v[kValue] = {};
        if (!value(reply, m.key, v)) return kRefused;
        *m.field = std::atoi(v);
    }
    return r;
}

int CTextConfig::SetDevNewConfig_TVAdjustCfg(afk_device_s* device, int channel, const __DEV_TVADJUST_CFG* cfg,
                                             int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    // The words have no keys, so the order channel, top, bottom, left, right is the format. It
    // differs from the table in the getter, where right comes before left.
    int32_t words[5] = {channel, cfg->nTop, cfg->nBottom, cfg->nLeft, cfg->nRight};
    if (!m_transport.setup) return code(NET_UNSUPPORTED);
    return m_transport.setup(device, TextRequest::TvAdjustSet, words, waitMs);
}

// --- decoder tour ---------------------------------------------------------------------

int CTextConfig::GetDevNewConfig_DecoderTourConfig(afk_device_s* device, int channel, __DEV_DECODER_TOUR_CFG* cfg,
                                                   int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    TextLines request;
    request.add("Method:", "GetParameterValues");
    request.add("ParameterName:", kTourName);
    request.add("DisChn:", channel + 1);
    std::string text = request.text();
    std::string reply;
    const int r = Query(device, TextRequest::DecodeTourQuery, text.data(), kTourBuffer, reply, waitMs);
    if (r < 0) return r;
    std::memset(cfg, 0, sizeof *cfg);
    // Gives the n-th value of a key to the n-th tour entry, for each key on its own. The reply
    // must therefore repeat a key in entry order; values beyond QX_MAX_DECODER_TOUR are ignored.
    auto each = [&reply](const char* key, std::size_t size, const std::function<void(__DEV_DECODER_TOUR_SINGLE&, const Found&)>& put,
                         __DEV_DECODER_TOUR_CFG* c) {
        const std::vector<Found> found = allValues(reply, key, size);
        for (std::size_t i = 0; i < found.size() && i < QX_MAX_DECODER_TOUR; ++i) put(c->tourCfg[i], found[i]);
    };
    each("IP:", kWideValue, [cfg](__DEV_DECODER_TOUR_SINGLE& e, const Found& f) {
        // An address that did not fit leaves szIP of its entry empty and is not counted in
        // nCfgNum, but it still uses up its position, so the next address goes to the next entry.
        if (!f.fits) return;
        putText(e.szIP, f.text);
        ++cfg->nCfgNum;
    }, cfg);
    auto number = [](int32_t __DEV_DECODER_TOUR_SINGLE::*field) {
        return [field](__DEV_DECODER_TOUR_SINGLE& e, const Found& f) {
            if (f.fits) e.*field = std::atoi(f.text.c_str());
        };
    };
    auto shortNumber = [](int32_t __DEV_DECODER_TOUR_SINGLE::*field) {
        return [field](__DEV_DECODER_TOUR_SINGLE& e, const Found& f) {
            if (f.fits && f.text.size() <= kShortText) e.*field = std::atoi(f.text.c_str());
        };
    };
    // The leading line break is needed: a plain "Port:" is also the tail of "HttpPort:" and
    // "RtspPort:", and their values would be taken for entries of their own.
    each("\r\nPort:", kWideValue, number(&__DEV_DECODER_TOUR_SINGLE::nPort), cfg);
    each("DstChn:", kWideValue, number(&__DEV_DECODER_TOUR_SINGLE::nDstChn), cfg);
    each("DstPicType:", kWideValue, [](__DEV_DECODER_TOUR_SINGLE& e, const Found& f) {
        if (!f.fits) return;
        if (::strcasecmp(f.text.c_str(), "main") == 0) e.nDstPicType = 0;
        else if (::strcasecmp(f.text.c_str(), "second") == 0) e.nDstPicType = 1;
    }, cfg);
    each("UserName:", kWideValue, [](__DEV_DECODER_TOUR_SINGLE& e, const Found& f) {
        if (f.fits && f.text.size() <= kShortText) putText(e.szUserName, f.text);
    }, cfg);
    each("PassWord:", kWideValue, [](__DEV_DECODER_TOUR_SINGLE& e, const Found& f) {
        if (f.fits && f.text.size() <= kShortText) putText(e.szPassword, f.text);
    }, cfg);
    each("Interval:", kValue, shortNumber(&__DEV_DECODER_TOUR_SINGLE::nInterval), cfg);
    each("ManuFactory:", kValue, [](__DEV_DECODER_TOUR_SINGLE& e, const Found& f) {
        if (f.fits && f.text.size() <= kShortText) e.nManuFactory = TranslateIPCType(f.text.c_str());
    }, cfg);
    each("HttpPort:", kValue, shortNumber(&__DEV_DECODER_TOUR_SINGLE::nHttpPort), cfg);
    each("RtspPort:", kValue, shortNumber(&__DEV_DECODER_TOUR_SINGLE::nRtspPort), cfg);
    each("ServiceType:", kValue, [](__DEV_DECODER_TOUR_SINGLE& e, const Found& f) {
        if (!f.fits) return;
        // An unknown service name leaves the cleared 0, which is also the number of "TCP".
        for (uint8_t k = 0; k < std::size(kServiceNames); ++k)
            if (::strcasecmp(f.text.c_str(), kServiceNames[k]) == 0) e.byServiceType = k;
        if (::strcasecmp(f.text.c_str(), "AUTO") == 0) e.byServiceType = QX_TOUR_AUTO;
    }, cfg);
    return r;
}

int CTextConfig::SetDevNewConfig_DecoderTourConfig(afk_device_s* device, int channel, __DEV_DECODER_TOUR_CFG* cfg,
                                                   int waitMs)
{
    if (cfg == nullptr || device == nullptr) return kIllegal;
    int limit = 0;
    // Without the limit the device allows nothing would be sent: an empty
    // tour would replace the device's one.
    const int known = TourLimit(device, waitMs, limit);
    if (known < 0) return known;
    TextLines lines;
    lines.add("Method:", "SetParameterValues");
    lines.add("ParameterName:", kTourName);
    lines.add("DisChn:", channel + 1);
    // The smallest of the three counts wins: with a limit of 4 and an nCfgNum of 10, entries 0 to
    // 3 are sent and the rest are left out without an error. The cast gives min three operands of
    // one type.
    const int n = std::min({limit, cfg->nCfgNum, static_cast<int32_t>(QX_MAX_DECODER_TOUR)});
    for (int i = 0; i < n; ++i) {
        __DEV_DECODER_TOUR_SINGLE& e = cfg->tourCfg[i];
        // The address and the account are terminated at their last byte in
        // the caller's record before they are sent.
        e.szIP[sizeof e.szIP - 1] = '\0';
        e.szUserName[sizeof e.szUserName - 1] = '\0';
        e.szPassword[sizeof e.szPassword - 1] = '\0';
        if (e.nDstPicType > 1) return kIllegal;
        char manufacturer[16] = {};
        TranslateIPCTypeTostr(static_cast<unsigned char>(e.nManuFactory), manufacturer);
        const char* service = e.byServiceType < std::size(kServiceNames) ? kServiceNames[e.byServiceType]
                              : e.byServiceType == QX_TOUR_AUTO          ? "AUTO"
                                                                         : "";
        lines.add("IP:", fieldText(e.szIP));
        lines.add("Port:", e.nPort);
        lines.add("DstChn:", e.nDstChn);
        lines.add("DstPicType:", e.nDstPicType == 0 ? "main" : "second");
        lines.add("UserName:", fieldText(e.szUserName));
        lines.add("PassWord:", fieldText(e.szPassword));
        lines.add("Interval:", e.nInterval);
        lines.add("ManuFactory:", manufacturer);
        lines.add("HttpPort:", e.nHttpPort);
        lines.add("RtspPort:", e.nRtspPort);
        lines.add("ServiceType:", service);
    }
    if (!lines.ok()) return kIllegal;
    std::string text = lines.text();
    // Leaves room for a terminating zero in the buffer: 32767 characters pass, 32768 do not.
    if (text.size() >= static_cast<std::size_t>(kTourBuffer)) return kIllegal;
    if (!m_transport.setup) return code(NET_UNSUPPORTED);
    return m_transport.setup(device, TextRequest::DecodeTourSet, text.data(), waitMs);
}

// --- RTSP sources ------------------------------------------------------------------------

int CTextConfig::GetDevNewConfig_RtspUrlCfg(afk_device_s* device, int channel, __QXDEV_DECODER_URL_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return kIllegal;
    std::string reply;
    int32_t chn = channel;
    const int r = Query(device, TextRequest::RtspUrlQuery, &chn, kUrlReply, reply, waitMs);
    if (r < 0) return r;
    // The record is not cleared in this call: a URL missing from the reply leaves the caller's
    // text as it was. The buffer can serve both URLs because it is copied out only after a
    // successful lookup.
    char url[kUrlValue] = {};
    if (GetProtocolValue(reply, "MainStreamUrl:", 0, url, sizeof url) != std::string::npos)
        putText(cfg->szMainStreamUrl, url);
    if (GetProtocolValue(reply, "ExtraStreamUrl:", 0, url, sizeof url) != std::string::npos)
        putText(cfg->szExtraStreamUrl, url);
    return r;
}

int CTextConfig::SetDevNewConfig_RtspUrlCfg(afk_device_s* device, int channel, const __QXDEV_DECODER_URL_CFG* cfg,
                                            int waitMs)
{
    if (device == nullptr || cfg == nullptr) return kIllegal;
    afk_rtsp_url_s url{};
    url.channel = channel;
    const std::string mainUrl = fieldText(cfg->szMainStreamUrl), extraUrl = fieldText(cfg->szExtraStreamUrl);
    // A URL the request cannot carry whole, or one that would break its line,
    // is refused rather than cut.
    if (mainUrl.size() >= sizeof url.mainUrl || extraUrl.size() >= sizeof url.extraUrl ||
        !LineValueOk(mainUrl.c_str(), mainUrl.size() + 1) || !LineValueOk(extraUrl.c_str(), extraUrl.size() + 1))
        return kIllegal;
    putText(url.mainUrl, mainUrl);
    putText(url.extraUrl, extraUrl);
    std::string reply;
    // This write goes through Query rather than the setup function, so it takes an answer from the
    // device; the answer's text is ignored and only the result is passed on.
    return Query(device, TextRequest::RtspUrlSet, &url, kShortReply, reply, waitMs);
}
