// The numbered configurations whose device side is the text protocol with a
// fixed request per kind: the IP address filter, the talkback encoding, the
// record packet length, the mobile message notification, SMS and dial-in
// activation and the download rate. Replies are "Key:value" lines read
// through one table of keys per kind; writes hand the device layer values
// that were checked first: a value that would end its line or start another
// (CR or LF) is refused and nothing is sent.
//
// Readers clear the caller's record and set its size; writers read the
// caller's record and never change it. Every operation runs on the caller's
// thread and blocks for at most one text exchange.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "netsdk/config/TextTransport.h"
#include "netsdk/include/qxnetsdk_config.h"
#include "netsdk/include/qxnetsdk_textconfig.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

// The one builder of request texts: "Key:value" lines, a value refused when
// it holds CR or LF (it would end its line and start another key).
class TextLines {
public:
    // False (and the text marked bad) when the value cannot stand in a line.
    bool add(const char* key, const std::string& value);
    // A text the values must not hold either (a separator of the format).
    void forbid(std::string token) { m_forbidden = std::move(token); }
    // A line of the format's own, added as it is.
    void raw(const std::string& line) { m_text += line + "\r\n"; }
    bool add(const char* key, long value) { return add(key, std::to_string(value)); }
    bool ok() const { return m_ok; }
    // The lines and the closing empty line.
    std::string text() const { return m_text + "\r\n"; }
    // The lines alone.
    const std::string& lines() const { return m_text; }

private:
    std::string m_text;
    std::string m_forbidden;
    bool m_ok = true;
};

class CTextConfig {
public:
    explicit CTextConfig(TextConfigTransport transport) : m_transport(std::move(transport)) {}

    int GetDevNewConfig_IPFilter(afk_device_s* device, QXDEV_IPIFILTER_CFG& cfg, int waitMs);
    int GetDevNewConfig_IPFilter_EX(afk_device_s* device, QXDEV_IPIFILTER_CFG_EX& cfg, int waitMs);
    int SetDevNewConfig_IPFilter(afk_device_s* device, const QXDEV_IPIFILTER_CFG* cfg, int waitMs);
    int SetDevNewConfig_IPFilter_EX(afk_device_s* device, const QXDEV_IPIFILTER_CFG_EX* cfg, int waitMs);
    int GetDevNewConfig_TalkEncode(afk_device_s* device, QXDEV_TALK_ENCODE_CFG& cfg, int waitMs);
    int SetDevNewConfig_TalkEncode(afk_device_s* device, const QXDEV_TALK_ENCODE_CFG* cfg, int waitMs);
    int GetDevNewConfig_RecordPacketLen(afk_device_s* device, QXDEV_RECORD_PACKET_CFG& cfg, int waitMs);
    int SetDevNewConfig_RecordPacketLen(afk_device_s* device, const QXDEV_RECORD_PACKET_CFG* cfg, int waitMs);
    int GetDevNewConfig_MMS(afk_device_s* device, QXDEV_MMS_CFG& cfg, int waitMs);
    int SetDevNewConfig_MMS(afk_device_s* device, const QXDEV_MMS_CFG* cfg, int waitMs);
    int GetDevNewConfig_SMSACTIVE(afk_device_s* device, QXDEV_SMSACTIVATION_CFG& cfg, int waitMs);
    int SetDevNewConfig_SMSACTIVE(afk_device_s* device, const QXDEV_SMSACTIVATION_CFG* cfg, int waitMs);
    int GetDevNewConfig_DIALIN(afk_device_s* device, QXDEV_DIALINACTIVATION_CFG& cfg, int waitMs);
    int SetDevNewConfig_DIALIN(afk_device_s* device, const QXDEV_DIALINACTIVATION_CFG* cfg, int waitMs);
    // 1 with the rate, or a negative SDK code.
    int GetDevNewConfig_DownloadRate(afk_device_s* device, int& rate, int waitMs);

    // --- decoder and display devices ---------------------------------------
    int GetDevNewConfig_VideoOut(afk_device_s* device, __DEV_VIDEOOUT_INFO& info, int waitMs);
    int SetDevNewConfig_VideoOut(afk_device_s* device, const __DEV_VIDEOOUT_INFO* info, int waitMs);
    int GetDevNewConfig_TVAdjustCfg(afk_device_s* device, int channel, __DEV_TVADJUST_CFG* cfg, int waitMs);
    int SetDevNewConfig_TVAdjustCfg(afk_device_s* device, int channel, const __DEV_TVADJUST_CFG* cfg, int waitMs);
    int GetDevNewConfig_DecoderTourConfig(afk_device_s* device, int channel, __DEV_DECODER_TOUR_CFG* cfg, int waitMs);
    // Sends at most as many sources as the device's tour allows; fails when
    // that limit cannot be learnt.
    int SetDevNewConfig_DecoderTourConfig(afk_device_s* device, int channel, __DEV_DECODER_TOUR_CFG* cfg,
                                          int waitMs);
    int GetDevNewConfig_RtspUrlCfg(afk_device_s* device, int channel, __QXDEV_DECODER_URL_CFG* cfg, int waitMs);
    int SetDevNewConfig_RtspUrlCfg(afk_device_s* device, int channel, const __QXDEV_DECODER_URL_CFG* cfg, int waitMs);

    // --- vehicle Wi-Fi access points ----------------------------------------
    int GetDevNewConfig_WifiApConfig(afk_device_s* device, QXDEV_VEHICLE_WIFI_AP_CFG* cfg, int waitMs);
    int GetDevNewConfig_WifiApConfig_EX(afk_device_s* device, QXDEV_VEHICLE_WIFI_AP_CFG_EX* cfg, int waitMs);
    // Sends at most 64 entries; the caller's count is not changed.
    int SetDevNewConfig_WifiApConfig(afk_device_s* device, QXDEV_VEHICLE_WIFI_AP_CFG* cfg, int waitMs);
    // Sends the caller's count of entries (at most its capacity).
    int SetDevNewConfig_WifiApConfig_EX(afk_device_s* device, const QXDEV_VEHICLE_WIFI_AP_CFG_EX* cfg, int waitMs);
    // The list of a reply into at most `capacity` entries: 0, or 0x80000015
    // with the entries before the first incomplete one counted.
    static int GetOneWifiApCfg(const std::string& text, int capacity, int& count, bool& enabled,
                               QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG* entries);
    // The write text of `count` entries: 0, or 0x80000007 for a value that
    // cannot be sent.
    static int SetOneWifiApCfg(std::string& text, int count, bool enabled,
                               const QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG* entries);

    // The value of the first occurrence of `key` (a plain substring, such as
    // "Enable:") from `from` up to the next CR LF, when it is shorter than
    // `size`: the position just after the key, or npos when the key is
    // missing or its value too long.
    static std::size_t GetProtocolValue(const std::string& text, const char* key, std::size_t from, char* value,
                                        std::size_t size);

    // The value of `key` in a text reply whose key stands at the start of the
    // text or of a line and is followed by ":": its length, 0 when it does not
    // fit `value` with its terminator, -1 when the key is missing, -2 for bad
    // arguments, -3 when the first occurrence does not stand as a key.
    static int GetValueFormNewPacket(const char* text, const char* key, char* value, int size);

    // Whether a value can stand in one "Key:value" line (no CR, no LF).
    static bool LineValueOk(const char* value, std::size_t limit);

    // One key of a reply and where its value goes in the record.
    enum class Field {
        Number,    // i32
        Byte,      // u8, the number's low byte
        Positive,  // u8: 1 when the number is above 0
        NonZero,   // u8: 1 when the number is not 0
        Text,      // char[width], cut to width - 1
        TextList,  // repeated key, one entry per value
    };
    struct KeyRow {
        const char* key;
        bool required;
        Field field;
        std::size_t offset;       // of the value (the first entry of a list)
        std::size_t width;        // of a text, or of one list entry
        int bound;                // list entries at most
        std::size_t countOffset;  // of a list's count
        std::size_t valueSize = 0;  // a value must be shorter than this (0: 64)
    };

    // Reads the keys of a table from `text` into the record: 0, or
    // 0x80000015 for a missing required key (what was read before stays).
    static int ReadKeys(const std::string& text, const KeyRow* rows, std::size_t count, void* record);

    // --- named-parameter configurations --------------------------------------
    int GetDevNewConfig_Point(afk_device_s* device, _QXDEV_POINT_CFG& cfg, int waitMs);
    // Refused when the text would not fit the request.
    int SetDevNewConfig_Point(afk_device_s* device, const _QXDEV_POINT_CFG* cfg, int waitMs);
    int GetDevNewConfig_AtmOverlayGeneral(afk_device_s* device, QXDEV_ATM_OVERLAY_GENERAL* cfg, int waitMs);
    int GetDevNewConfig_AtmOverlayConfig(afk_device_s* device, QXDEV_ATM_OVERLAY_CONFIG_EX* cfg, int waitMs);
    // Refused when the text would not fit the request.
    int SetDevNewConfig_AtmOverlayConfig(afk_device_s* device, const QXDEV_ATM_OVERLAY_CONFIG_EX* cfg, int waitMs);

    int GetDevNewConfig_OSDEnable(afk_device_s* device, QXDEV_OSD_ENABLE_CFG* cfg, int waitMs);
    int SetDevNewConfig_OSDEnable(afk_device_s* device, const QXDEV_OSD_ENABLE_CFG* cfg, int waitMs);
    int GetDevNewConfig_VehicleCfg(afk_device_s* device, QXDEV_ABOUT_VEHICLE_CFG* cfg, int waitMs);
    int SetDevNewConfig_VehicleCfg(afk_device_s* device, const QXDEV_ABOUT_VEHICLE_CFG* cfg, int waitMs);
    int GetDevNewConfig_SIPConfig(afk_device_s* device, int channel, _QXDEV_SIP_CFG* cfg, int waitMs);
    int SetDevNewConfig_SIPConfig(afk_device_s* device, int channel, _QXDEV_SIP_CFG* cfg, int waitMs);
    // 0 with the protocol, or 0x80000172 for any failure.
    int GetDevNewConfig_SIPAbility(afk_device_s* device, QX_STREAM_MEDIA_EN* ability, int waitMs);

    // --- ATM sniffer ---------------------------------------------------------
    // One group (the channel plus 1): its node, 6 frames and 48 contents.
    int GetDevNewConfig_Sniffer(afk_device_s* device, QX_ATM_SNIFFER_CFG_EX* cfg, int channel, int waitMs);
    int SetDevNewConfig_Sniffer(afk_device_s* device, QX_ATM_SNIFFER_CFG_EX* cfg, int channel, int waitMs);

private:
    // One text query into a reply of `size` bytes: the transport's result,
    // 0x80000015 for an empty reply, 0x80000001 without memory.
    int Query(afk_device_s* device, TextRequest type, void* param, int size, std::string& reply, int waitMs);
    // The decoder tour's limit: cached in the device, or asked once.
    int TourLimit(afk_device_s* device, int waitMs, int& limit);
    int Read(afk_device_s* device, TextRequest type, int replySize, const KeyRow* rows, std::size_t rowCount,
             void* record, bool checkHandle, int waitMs);
    template <typename Filter>
    int SetIPFilter(afk_device_s* device, const Filter* cfg, int waitMs);
    int SetNumbers(afk_device_s* device, TextRequest type, const QXDEV_MOBILE_NUMBERS_CFG* cfg, int waitMs);
    int ReadWifiList(afk_device_s* device, int capacity, uint8_t& enabled, int32_t& count,
                     QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG* entries, int waitMs);
    int WriteWifiList(afk_device_s* device, int count, bool enabled, const QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG* entries,
                      int waitMs);

    TextConfigTransport m_transport;
};
