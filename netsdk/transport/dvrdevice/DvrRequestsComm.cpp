// The send layer (_comm): the name query of a name-server device, and each
// builder behind its device-type test.
#include "netsdk/transport/dvrdevice/DvrRequests.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "netsdk/transport/dvrdevice/DvrRequestsShared.h"

using namespace DvrRequestsShared;

// Puts a device-type test in front of the request builders, and holds the name query for
// name-server devices. Most functions call standard() and pass their arguments on unchanged; a
// refused device gives 0, or -1 from the three senders of file data. Some downloads and the
// configuration export first send the same request with start false and then the real one. The
// name query tests for one device type instead, and the two GPS senders test nothing and return
// the builder's result.
int sendQueryIPByName_DDNS(CDvrDevice* d, const char* name, int length)
{
    // A negative length is refused here because the conversion to size_t for the copy would turn
    // it into a huge number.
    if (d == nullptr || d->GetMainSocket() == nullptr || name == nullptr || length < 0) return 0;
    unsigned char p[96] = {};
    // The name field runs from byte 32 to the end of the 96-byte packet, which leaves 64 bytes. A
    // 70-byte name is cut to 64, and the length field carries the cut value. Shorter names are
    // followed by zeros, as the packet starts cleared.
    const int n = length < 64 ? length : 64;
    p[0] = 0x81;
    DvrPacket::SetU32(p + 4, static_cast<uint32_t>(n));
    DvrPacket::SetU16(p + 8, 50);
    std::memcpy(p + 32, name, static_cast<std::size_t>(n));
    return d->GetMainSocket()->WriteData(reinterpret_cast<char*>(p), sizeof p) >= 0 ? 1 : 0;
}

int sendQueryIPByName_comm(CDvrDevice* d, const char* name, int length)
{
    // The qualified call picks the afk_device_s version of type(), even if CDvrDevice declares one
    // of its own. The null test must stay in front of it.
    if (d == nullptr || d->afk_device_s::type(d) != 14) return 0;
    return sendQueryIPByName_DDNS(d, name, length);
}

int sendSynopsisDownload_comm(CDvrDevice* d, const afk_download_channel_param_s* p, bool start)
{
    if (!standard(d) || p == nullptr) return 0;
    // Both sends share this lambda so that they differ in the start flag alone.
    auto send = [&](bool s) {
        return sendSynopsisDownload_dvr2(d, &p->synopsis, s, p->isTime, p->conn.nConnectID, p->requestWord, p->offLength,
                                         p->synopsisKind, p->taskId, p->startOffsetKb, p->endOffsetKb);
    };
    // The request with start false goes first and its result is dropped; only the second send
    // decides the return value. A caller passing start = false therefore sends it twice.
    send(false);
    return send(start);
}

int sendMultiRecordDownload_comm(CDvrDevice* d, const afk_download_channel_param_s* p, bool start)
{
    if (d == nullptr || p == nullptr) return 0;
    const int t = d->afk_device_s::type(d);
    // Types 51 and 57 are refused even when they belong to the standard set. Unlike the other two
    // record downloads here, this one sends a single request with no stop before it.
    if (!standard(d) || t == 51 || t == 57) return 0;
    return sendMultiRecordDownload_dvr2(d, &p->multi, start, p->conn.nConnectID, p->requestWord2);
}

int sendQueryRecord_comm(CDvrDevice* d, const afk_query_record_s* q, int mode)
{
    return standard(d) ? sendQueryRecord_dvr2(d, q, mode) : 0;
}
int sendQueryLog_comm(CDvrDevice* d, int offset, int kind, const unsigned char* data, int length)
{
    return standard(d) ? sendQueryLog_dvr2(d, offset, kind, data, length) : 0;
}
int sendAlarmQuery_comm(CDvrDevice* d, bool flag, int mode) { return standard(d) ? sendAlarmQuery_dvr2(d, flag, mode) : 0; }
int sendControl_comm(CDvrDevice* d, int channel, int type, int kind, int p1, int p2, int p3, const char* text, int value)
{
    return standard(d) ? sendControl_dvr2(d, channel, type, kind, p1, p2, p3, text, value) : 0;
}
int sendTalkRequest_comm(CDvrDevice* d, int channel, bool start, int value, bool flag)
{
    return standard(d) ? sendTalkRequest_dvr2(d, channel, start, value, flag) : 0;
}
int sendSettingSerial_comm(CDvrDevice* d, const afk_trans_channel_param_s* p)
{
    // The set argument is fixed to true, so the other form of the builder is not reachable through
    // this function.
    return standard(d) ? sendSettingSerial_dvr2(d, p, true) : 0;
}
int sendUserOperate_comm(CDvrDevice* d, int operation, const unsigned char* data, int length)
{
    return standard(d) ? sendUserOperate_dvr2(d, operation, data, length) : 0;
}
int sendSnap_comm(CDvrDevice* d, const uint32_t* words, uint8_t flag) { return standard(d) ? sendSnap_mobile(d, words, flag) : 0; }
int sendDownload_comm(CDvrDevice* d, const afk_download_channel_param_s* p, bool start)
{
    if (!standard(d) || p == nullptr) return 0;
    // Same order as in sendSynopsisDownload_comm: the request with start false goes first, its
    // result is ignored, and the caller's own request follows with identical arguments. Keep the
    // two argument lists in step when changing one.
    sendDownload_dvr2(d, &p->file, false, p->isTime, p->conn.nConnectID, p->start, p->requestWord, p->offLength,
                      p->requestWord2, p->ip, p->direction);
    return sendDownload_dvr2(d, &p->file, start, p->isTime, p->conn.nConnectID, p->start, p->requestWord, p->offLength,
                             p->requestWord2, p->ip, p->direction);
}
int sendUpgradeControl_comm(CDvrDevice* d, const afk_upgrade_channel_param_s* p)
{
    return standard(d) ? sendUpgradeControl_dvr2(d, p) : 0;
}
int sendImportCfgFile_comm(CDvrDevice* d) { return standard(d) ? sendImportCfgFile_dvr2(d) : 0; }
int sendTransIPCUpgradeFile_comm(CDvrDevice* d, const afk_upgrade_channel_param_s* p)
{
    if (d == nullptr) return 0;
    int t = d->afk_device_s::type(d);
    // Types 44 and 45 are refused on top of the standard test. sendIPCUpgradeData_comm repeats the
    // same exclusion, so the two must change together.
    return standard(d) && t != 44 && t != 45 ? sendIPCUpgrade_dvr2(d, p) : 0;
}
int sendUpgradeData_comm(CDvrDevice* d, int s, const unsigned char* data, int length, afk_upgrade_channel_param_s* p)
{
    // A refused device gives -1 here, not 0 as in most of this layer, so callers must not test for
    // 0 alone. The other two data senders below do the same.
    return standard(d) ? sendUpgradeData_dvr2(d, s, data, length, p) : -1;
}
int sendImportCfgData_comm(CDvrDevice* d, int s, const unsigned char* data, int length, afk_upgrade_channel_param_s* p)
{
    return standard(d) ? sendImportCfgData_dvr2(d, s, data, length, p) : -1;
}
int sendIPCUpgradeData_comm(CDvrDevice* d, int s, const unsigned char* data, int length, afk_upgrade_channel_param_s* p)
{
    // The null test comes before type() is called and gives -1, matching the refusal value of this
    // function.
    if (d == nullptr) return -1;
    int t = d->afk_device_s::type(d);
    return standard(d) && t != 44 && t != 45 ? sendIPCUpgradeData_dvr2(d, s, data, length, p) : -1;
}
int sendExportCfgFile_comm(CDvrDevice* d, bool start, int value)
{
    if (!standard(d)) return 0;
    // The export is first sent with start false, using the same value; a failure there does not
    // prevent the second send.
    sendExportCfgFile_dvr2(d, false, value);
    return sendExportCfgFile_dvr2(d, start, value);
}
int sendLoadBlackWhiteFile_comm(CDvrDevice* d, bool start, const afk_download_channel_param_s* p)
{
    // Start or stop goes out once, as the caller asks, without the preceding stop that the export
    // uses.
    return standard(d) ? LoadBlackWhiteFile_dvr2(d, start, p) : 0;
}

int sendQueryChannelName_comm(CDvrDevice* d) { return standard(d) ? sendQueryChannelName_dvr2(d) : 0; }
int sendQueryAlarmInput_comm(CDvrDevice* d) { return standard(d) ? sendQueryAlarmInput_dvr2(d) : 0; }
int sendQueryAlarmOutput_comm(CDvrDevice* d) { return standard(d) ? sendQueryAlarmOutput_dvr2(d) : 0; }
int sendQueryAlarmTrrigerMode_comm(CDvrDevice* d) { return standard(d) ? sendQueryAlarmTrrigerMode_dvr2(d) : 0; }
int sendQueryDeviceTime_comm(CDvrDevice* d) { return standard(d) ? sendQueryDeviceTime_dvr2(d) : 0; }
int sendSetupDeviceTime_comm(CDvrDevice* d, int year, int month, int day, int hour, int minute, int second)
{
    return standard(d) ? sendSetupDeviceTime_dvr2(d, year, month, day, hour, minute, second) : 0;
}
int sendQueryProtocol_comm(CDvrDevice* d, int kind, uint32_t value)
{
    return standard(d) ? sendQueryProtocol_dvr2(d, kind, value) : 0;
}
int sendQuerySystemInfo_comm(CDvrDevice* d, int kind, int value, const unsigned char* data, int length)
{
    return standard(d) ? sendQuerySystemInfo_dvr2(d, kind, value, data, length) : 0;
}
int sendQuerydevstate_comm(CDvrDevice* d, uint8_t kind, uint8_t value)
{
    return standard(d) ? sendQuerydevstate_dvr2(d, kind, value) : 0;
}
int sendQueryAlarmState_comm(CDvrDevice* d, int kind, int value, int bit)
{
    return standard(d) ? sendQueryAlarmState_dvr2(d, kind, value, bit) : 0;
}
int sendQueryTransCom_comm(CDvrDevice* d, int port) { return standard(d) ? sendQueryTransCom_dvr2(d, port) : 0; }
int sendTestFunc_comm(CDvrDevice* d, int kind, int, const unsigned char* data, int dataLength)
{
    // The unnamed third argument is dropped and 0 is passed in its place. The buffer checks for
    // kinds 3 and 4 are made in the builder.
    return standard(d) ? sendEmailTestFunc_dvr2(d, kind, 0, data, dataLength) : 0;
}
int sendSettingAlarm_comm(CDvrDevice* d, uint64_t setting, uint32_t state)
{
    // The packed setting goes through as it is; the builder splits it and also returns 0 for an
    // output index of 20 or more, so 0 does not always mean a refused device type.
    return standard(d) ? sendSettingAlarm_dvr2(d, setting, state) : 0;
}
int sendSettingAlarmTrrigerMode_comm(CDvrDevice* d, const uint8_t* modes, int count)
{
    return standard(d) ? sendSetingAlarmTrrigerMode_dvr2(d, modes, count) : 0;
}
int sendSetingDecoderAlarm_comm(CDvrDevice* d, uint64_t value)
{
    return standard(d) ? sendSetingDecoderAlarm_dvr2(d, value) : 0;
}
int sendSetupRecordState_comm(CDvrDevice* d, const unsigned char* states, int length, int value)
{
    return standard(d) ? sendSetupRecordState_dvr2(d, states, length, value) : 0;
}
int sendSetupChannelOsdString_comm(CDvrDevice* d, int channel, int flag, const unsigned char* osd,
                                   const unsigned char* lines, int length)
{
    if (!standard(d) || osd == nullptr) return 0;
    int32_t values[6];
    // Reads six 16-bit words, low byte first, at offsets 0, 4, 8, 12, 16 and 20. Bytes 0x34 0x12
    // at offset 4 give values[1] = 0x1234, of which the builder sends the low byte, 0x34.
    for (int i = 0; i < 6; ++i) values[i] = osd[i * 4] | (osd[i * 4 + 1] << 8);
    // The builder accepts a length of exactly 120 and refuses null lines, so those checks are not
    // repeated here.
    return sendSetupChannelOsdString_dvr2(d, channel, flag, values, lines, length);
}
// No device test is made here, so null and unusual device types reach the builder.
int sendGpsAlarm_comm(CDvrDevice* d, const afk_gps_channel_param_s* p) { return sendGpsAlarm_mobile(d, p); }
int sendGpsTempHumdity_comm(CDvrDevice* d, const afk_gps_channel_param_s* p)
{
    return sendGpsTempHumdity_mobile(d, p);
}
