// The fixed-name configuration converter. Devices without the JSON-RPC
// configuration service keep their configuration in binary records (or in
// the JSON document of the older text protocol); the SDK's configuration by
// name speaks the configuration tables of "configManager". One converter
// object serves one conversion:
//
//     PROTOCOL_FIX_INFO info{};               // zero-filled
//     info.pszName = "Network"; info.pInBuffer = &cfg; info.nInBufferLen = sizeof cfg;
//     CReqConfigProtocolFix fix;
//     fix.SetRequestInfo(info);
//     int length = 0;
//     const char* reply = fix.Serialize(length);  // {"channel","id","params":{"table"},"result"}
//
// and for a write, fix.Deserialize(tableText, length) with pOutBuffer set (the
// text runs to its zero byte; the length is not used), which
// overlays the members present in the table onto the record and returns 1
// (success), -1 (refused: wrong mode, missing or short buffer, a table the
// record cannot take) or 0 (no such name, or a text that is not JSON).
// Records shorter than the configuration's record are refused.
#pragma once

#include <cstdint>
#include <string>

#include "netsdk/include/qxnetsdk.h"
#include "netsdk/include/qxnetsdk_config.h"
#include "netsdk/include/qxnetsdk_config_requests.h"
#include "netsdk/requests/Request.h"
#include "netsdk/transport/platform/JsonValue.h"

struct QX_MSG_HANDLE_EX;

class CReqConfigProtocolFix : public CRequest {
public:
    CReqConfigProtocolFix();

    // Copies the request record; the caller keeps the name, buffers and texts
    // alive until its last call on the object.
    void SetRequestInfo(const PROTOCOL_FIX_INFO& info) { m_info = info; }

    // The reply text, owned by the object until the next Serialize.
    char* Serialize(int& length) override;
    int Deserialize(const char* text, int length) override;

    // The number of configuration names, the i-th name, and whether the
    // converter has routines for a name (any case).
    static int NameCount();
    static const char* NameAt(int i);
    static bool Converts(const char* name);

    // --- value converters
    static const char* Video_Compression(int index);
    static const char* Video_H264(int profile);
    static const char* Video_BitRateControl(int control);
    static int Video_BitRateControl(const std::string& name);
    static void Video_WHTo_ImageSize(int& code, int standard, int width, int height);
    static void Video_ImageSize_ToWH(int code, int standard, int& width, int& height);
    static const char* Audio_Compression(int format);
    static int Audio_Compression(const std::string& name);
    static int ConvertAudioFormatF5ToF6(const NetSDK::Json::Value& in, NetSDK::Json::Value& out);
    static int ConvertAudioFormatF6ToF5(const NetSDK::Json::Value& in, NetSDK::Json::Value& out);
    // "<mask> hh:mm:ss-hh:mm:ss": the times are scanned into the section; the
    // mask, its record-kind bits reordered into the record's, only when all
    // seven numbers are read. Returns 1, or 0 with bEnable unchanged (times
    // read before a mismatch are written).
    static int ParseRecordTime(QX_TSECT& section, const char* text);
    static int PacketNormalTimeEx(const QX_TSECT& section, NetSDK::Json::Value& out);
    // "<first> hh:mm:ss-hh:mm:ss" of a section: the first number is the
    // section's switch as stored (PacketNormalTime), or 1 when it is on and 0
    // when off (PacketRecordTime). Both return 1.
    static int PacketNormalTime(const QX_TSECT& section, NetSDK::Json::Value& out);
    static int PacketRecordTime(const QX_TSECT& section, NetSDK::Json::Value& out);
    // The alarm linkage ("EventHandler") between the table and the binary
    // record (a null record: nothing happens), and between the table and the
    // older text protocol's form: only the members the source has change the
    // other side. The results are -1; callers do not read them.
    static int Parse_EventHandler_Binary(const NetSDK::Json::Value& handler, QX_MSG_HANDLE_EX* out);
    static int Packet_EventHandler_Binary(NetSDK::Json::Value& handler, const QX_MSG_HANDLE_EX* in);
    static int Parse_EventHandler_F5(const NetSDK::Json::Value& table, NetSDK::Json::Value& f5);
    static int Packet_EventHandler_F5(NetSDK::Json::Value& table, const NetSDK::Json::Value& f5);
    static void Parse_StreamPolicy(const NetSDK::Json::Value& policy, QXDEV_TRANSFER_STRATEGY_CFG& cfg);
    static void Packet_StreamPolicy(NetSDK::Json::Value& policy, const QXDEV_TRANSFER_STRATEGY_CFG& cfg);
    static const char* ConvertWhiteBalanceToString(unsigned char code);
    static unsigned char ConvertSignalFormatToByte(const std::string& name);
    static const char* ConvertSignalFormatToString(unsigned char code);

private:
    PROTOCOL_FIX_INFO m_info;
};

// The record-kind mask of a record schedule section and the mask of its text
// form, both ways (bit 0 of the record is bit 1 of the text, bit 1 is bit 2,
// bit 2 is bit 0, bit 3 is bit 4; other bits are dropped).
int32_t RecordMaskFromText(int32_t textMask);
int32_t RecordMaskToText(int32_t recordMask);
