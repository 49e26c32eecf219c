// Device control's text setups and queries of the older devices: the
// vehicle Wi-Fi entries (210, 211, 226, 227), the backup setups (209, 221),
// the backup option queries (203), a batch of time spans (208) and the
// channels of a multi-channel playback (241). Caller texts are printed with
// a bound; the vehicle Wi-Fi texts are cut in the caller's own record.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "netsdk/config/DevConfig.h"
#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DecoderDevice.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/SearchRecordAndPlayBack.h"
#include "netsdk/include/qxnetsdk_config.h"
#include "netsdk/include/qxnetsdk_control.h"
#include "netsdk/requests/ParamConvert.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

// Turns the caller's control records into text or binary requests and sends them with
// DecoderDevice().SysSetupInfo, whose result is the method's own result once the checks before it
// have passed. The Wi-Fi control prints its fields into CRLF-separated "Key:value" text, while the
// span batch and the playback change fill protocol structures. Some controls need an earlier step:
// the backup option first asks the device for its options, the span batch reads an ability mask,
// and the playback change looks up the connection behind a playback handle. PackControlTime gives
// the 32-bit words for the start and end of a span.
uint32_t PackControlTime(const NET_TIME& t);

namespace {

int code(uint32_t c) { return static_cast<int>(c); }

// A caller text of at most 127 characters, never read past its field.
std::string field(const char* text, std::size_t size)
{
    // One place is kept back from the smaller of the field size and 128, so a 32-byte field gives
    // at most 31 characters and a larger one at most 127, even when no terminator is found. The
    // size must be at least 1, because bound - 1 is unsigned.
    const std::size_t bound = size < 128 ? size : 128;
    std::size_t n = 0;
    while (n < bound - 1 && text[n] != '\0') ++n;
    return std::string(text, n);
}

// A text goes on one line: a line break would start a line of its own.
bool oneLine(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

}  // namespace

// Cuts the caller's texts, copies the record, builds the request for the type and sends it. The
// record must be writable although the parameter is const, since the cuts are made in place. A
// type other than 210, 211 or 226 ends in the disconnect request.
int CDevControl::VehicleWifi(afk_device_s* device, int type, const void* param, int waitMs)
{
    constexpr int kAdd = 210;
    constexpr int kDelete = 211;
    constexpr int kConnect = 226;
    if (param == nullptr) return code(NET_ILLEGAL_PARAM);
    // The texts that are printed are cut to 127 characters in the caller's
    // own record: the SSID always, for an addition also the key and the
    // three addresses.
    auto* caller = static_cast<tagQX_CTRL_VEHICLE_WIFI*>(const_cast<void*>(param));
    caller->szSSID[127] = '\0';
    if (type == kAdd) {
        caller->szKey[127] = '\0';
        caller->szHostIP[127] = '\0';
        caller->szHostNetmask[127] = '\0';
        caller->szHostGateway[127] = '\0';
    }
    tagQX_CTRL_VEHICLE_WIFI wifi;
    // The copy is taken after the cuts, so it carries the terminators too, and everything below
    // reads only the copy.
    std::memcpy(&wifi, param, sizeof wifi);
    static const char* const kSafeTypes[] = {"OPEN ", "RESTRICTE", "WEP", "WPA", "WPA2", "WPA-PSK", "WPA2-PSK"};
    static const char* const kEncryptions[] = {"OPEN", "TKIP", "WEP", "AES", "NONE", "AUTO", "SHARED"};
    const std::string ssid = field(wifi.szSSID, sizeof wifi.szSSID);
    std::string text;
    TextRequest request = TextRequest::WifiConfigAdd;
    if (type == kAdd) {
        // Both numbers index the seven-entry tables above, so only 0 to 6 may pass. The check
        // stays inside the addition because the other requests print neither value.
        if (wifi.nSafeType < 0 || wifi.nSafeType > 6 || wifi.nEncryption < 0 || wifi.nEncryption > 6)
            return code(NET_ILLEGAL_PARAM);
        const std::string key = field(wifi.szKey, sizeof wifi.szKey);
        const std::string host = field(wifi.szHostIP, sizeof wifi.szHostIP);
        const std::string mask = field(wifi.szHostNetmask, sizeof wifi.szHostNetmask);
        const std::string gateway = field(wifi.szHostGateway, sizeof wifi.szHostGateway);
        // A key such as "abc\r\nDhcp:1" would add a Dhcp line of its own to the request, so a
        // break in one of these texts refuses the whole addition.
        if (!oneLine(key) || !oneLine(host) || !oneLine(mask) || !oneLine(gateway)) return code(NET_ILLEGAL_PARAM);
        text = "Method:AddObject\r\nParameterName:Talvo.Device.OnVehicle.Wifi.Config\r\nSSID:" + ssid +
               "\r\nPriority:" + std::to_string(wifi.nPriority) + "\r\nPriLevel:" + std::to_string(wifi.nPriority) +
               "\r\nDhcp:" + std::to_string(wifi.bDhcp) + "\r\nSafeType:" + kSafeTypes[wifi.nSafeType] +
               "\r\nEncryprion:" + kEncryptions[wifi.nEncryption] + "\r\nKey:" + key + "\r\nHostIP:" + host +
               "\r\nHostNetmask:" + mask + "\r\nHostGateway:" + gateway +
               "\r\nWepIndex:" + std::to_string(wifi.byWepIndex) + "\r\n\r\n";
    } else if (type == kDelete) {
        request = TextRequest::WifiConfigDelete;
        text = "Method:DeleteObject\r\nParameterName:Talvo.Device.OnVehicle.Wifi.Config\r\nSSID:" + ssid +
               "\r\nPriority:" + std::to_string(wifi.nPriority) + "\r\nPriLevel:" + std::to_string(wifi.nPriority) +
               "\r\n\r\n";
    } else {
        request = type == kConnect ? TextRequest::WifiConnect : TextRequest::WifiDisconnect;
        text = "Method:Action\r\nParameterName:Talvo.Device.OnVehicle.Wifi.Action\r\nSSID:" + ssid +
               (type == kConnect ? "\r\nDetail:Connect\r\n\r\n" : "\r\nDetail:Disconnect\r\n\r\n");
    }
    // The SSID appears in all the texts built above, so one check here covers every branch. It has
    // to stay ahead of the send; a text already built with a bad SSID is simply dropped.
    if (!oneLine(ssid)) return code(NET_ILLEGAL_PARAM);
    return m_pManager->DecoderDevice().SysSetupInfo(device, request, const_cast<char*>(text.c_str()), waitMs);
}

int CDevControl::BackupSetup(afk_device_s* device, int type, const void* param, int waitMs)
{
    constexpr int kStop = 209;
    // The device name goes on unchanged; an empty one is no request.
    if (param == nullptr || static_cast<const char*>(param)[0] == '\0') return code(NET_ILLEGAL_PARAM);
    // Only 209 stops a backup; every other type becomes the format request, so the caller must
    // pass no type here beyond the two meant for it.
    const TextRequest request = type == kStop ? TextRequest::BackupStop : TextRequest::BackupFormatDevice;
    return m_pManager->DecoderDevice().SysSetupInfo(device, request, const_cast<void*>(param), waitMs);
}

// Sends the set request only after the device has answered the option query. The content of the
// answer is not used further: it only has to be non-empty, and the option that is set comes from
// the first byte of the caller's parameter.
int CDevControl::BackupOptionQueries(afk_device_s* device, const void* param, int waitMs)
{
    if (param == nullptr) return code(NET_ILLEGAL_PARAM);
    char answer[1024] = {};
    int returned = 0;
    const int r = m_pManager->DecoderDevice().SysQueryInfo(device, TextRequest::BackupExtraOptionQuery, nullptr, answer,
                                                           sizeof answer, &returned, waitMs);
    if (r < 0) return r;
    if (returned <= 0 || answer[0] == '\0') {
        CORE_LOG("DevControl", SDKLOG_ERROR, 0x90000020, "empty response data.");
        return code(NET_RETURN_DATA_ERROR);
    }
    uint8_t option = *static_cast<const uint8_t*>(param);
    return m_pManager->DecoderDevice().SysSetupInfo(device, TextRequest::BackupExtraOptionSet, &option, waitMs);
}

// Checks the batch, asks the device about record marks, then flattens each span into nine 32-bit
// words and sends them as one block. The caller must supply as many entries in stuRecords as
// nRecordNum says, because the loop reads that many.
int CDevControl::TimeSpanBatch(afk_device_s* device, const void* param, int waitMs)
{
    constexpr int kMaxRecords = 1024;
    constexpr std::size_t kMarksByte = 116;
    if (param == nullptr) return code(NET_ILLEGAL_PARAM);
    const auto* batch = static_cast<const tagQX_CTRL_TIME_SPAN_BATCH*>(param);
    int32_t count = 0;
    std::memcpy(&count, &batch->nRecordNum, sizeof count);
    if (count < 1) {
        CORE_LOG("DevControl", SDKLOG_ERROR, 0x90000001, "nRecordNum=%d", count);
        return code(NET_ILLEGAL_PARAM);
    }
    afk_backup_start_s start{};
    // The length is bounded by the source field, so a name that fills it without a terminator is
    // not read past its end. The rest of deviceName stays zero from the initialization.
    std::memcpy(start.deviceName, batch->szDeviceName, ::strnlen(batch->szDeviceName, sizeof batch->szDeviceName));
    if (start.deviceName[0] == '\0') {
        CORE_LOG("DevControl", SDKLOG_ERROR, 0x90000001, "szDeviceName is empty");
        return code(NET_ILLEGAL_PARAM);
    }
    // The protocol's block holds 1,024 records: more are refused, not cut.
    if (count > kMaxRecords) return code(NET_ILLEGAL_PARAM);
    // Does the device mark the records it backs up?
    std::vector<char> masks(2048);
    int got = 0;
    // A failed or empty query is no error here, it just means no marks. The buffer starts zeroed,
    // so an answer that ends before byte 116 also reads as "no marks". The query has a fixed wait
    // of 1000 ms, apart from the caller's waitMs.
    const bool marks = m_pManager->DevConfig().GetDevFunctionInfo(device, ABILITY_DEVALL_INFO, masks.data(),
                                                                   static_cast<int>(masks.size()), &got, 1000) >= 0 &&
                       got >= 1 && (static_cast<uint8_t>(masks[kMarksByte]) & 0x80) != 0;
    std::vector<uint32_t> words(static_cast<std::size_t>(count) * 9);
    for (int32_t i = 0; i < count; ++i) {
        tagQX_CTRL_TIME_SPAN e;
        std::memcpy(&e, &batch->stuRecords[i], sizeof e);
        uint32_t* w = &words[static_cast<std::size_t>(i) * 9];
        // Three states are kept apart: 0 when the device does not mark records, 1 for an unflagged
        // record and 2 for a flagged one.
        const uint32_t mark = marks ? (e.bFlag != 0 ? 2u : 1u) : 0u;
        w[0] = static_cast<uint32_t>(e.nChannel);
        // The mark sits above the low byte: a kind of 3 with a flagged record on a marking device
        // gives 3 | (2 << 8) = 0x203, and on a device without marks just 3.
        w[1] = uint32_t{e.bKind} | (mark << 8);
        w[2] = PackControlTime(e.stStart);
        w[3] = PackControlTime(e.stEnd);
        w[4] = static_cast<uint32_t>(e.nA);
        w[5] = static_cast<uint32_t>(e.nB);
        w[6] = static_cast<uint32_t>(e.nC);
        w[7] = e.bE;
        w[8] = e.bD;
    }
    start.count = count;
    // The block only points at the words, so the vector has to stay alive and unresized until
    // SysSetupInfo returns.
    start.records = words.data();
    return m_pManager->DecoderDevice().SysSetupInfo(device, TextRequest::BackupStart, &start, waitMs);
}

int CDevControl::ChangeMultiPlaybackChannels(afk_device_s* device, const tagNET_CTRL_MULTIPLAYBACK_CHANNALES* param,
                                             int waitMs)
{
    if (device == nullptr || param == nullptr || param->dwSize == 0) return code(NET_ILLEGAL_PARAM);
    using T = tagNET_CTRL_MULTIPLAYBACK_CHANNALES;
    // Lists the offset and size of the members to be taken over. dwSize is left out because the
    // copy carries its own size; a member added to the structure needs an entry here before its
    // value can be used.
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::block(offsetof(T, lPlayBackHandle), sizeof(long)),
        ParamConvert::block(offsetof(T, nChannels), sizeof(int32_t) * 64),
        ParamConvert::block(offsetof(T, nChannelNum), sizeof(int32_t)),
    };
    T copy{};
    copy.dwSize = sizeof copy;
    ParamConvert::Convert(param, &copy, kMembers);
    uint32_t connection = 0;
    // The device knows the playback by its connection id, not by the caller's handle, so a handle
    // that cannot be resolved ends the call with the lookup's error.
    const int r = m_pManager->RecordModule().GetPlayBackConnectId(static_cast<LLONG>(copy.lPlayBackHandle), &connection);
    if (r < 0) return r;
    afk_playback_compress_s block{};
    std::string channels;
    // Keeps the loop inside the 64-entry array: 70 becomes 64 and a negative number becomes 0.
    // With 0 the channel text is empty and the request is still sent.
    const int count = std::clamp(copy.nChannelNum, 0, 64);
    for (int i = 0; i < count; ++i) {
        if (i > 0) channels += '&';
        // Channels count from 0 at the caller and from 1 in the text: 0, 2 and 5 become "1&3&6".
        channels += std::to_string(copy.nChannels[i] + 1);
    }
    // The protocol's channel text holds 127 characters (64 channels take
    // 182): a longer list is refused rather than cut.
    if (channels.size() >= 128) return code(NET_ILLEGAL_PARAM);
    // No terminator is copied; the block was zeroed, so the bytes after the text already are zero.
    std::memcpy(block.subChannels, channels.data(), channels.size());
    block.connectionId = static_cast<int32_t>(connection);
    return m_pManager->DecoderDevice().SysSetupInfo(device, TextRequest::PlaybackCompressSet, &block, waitMs);
}
