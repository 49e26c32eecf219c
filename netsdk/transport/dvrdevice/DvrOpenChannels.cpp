// Opening of the channels: live media and preview, the JSON kinds
// (plain and extended requests, picture loading, subscriptions, asynchronous
// queries, the JSON file and picture search), search, download, upgrade,
// alarm, control, configuration, statistics, serial, talk, user, capture,
// GPS, text-protocol request and new-style configuration.
#include <unistd.h>

#include <cstring>
#include <new>

#include "netsdk/transport/dvrdevice/DvrChannels.h"
#include "netsdk/transport/dvrdevice/DvrRequestBuilder.h"
#include "netsdk/transport/dvrdevice/DvrRequests.h"

#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrJsonChannel.h"
#include "netsdk/transport/dvrdevice/DvrJsonPacket.h"
#include "netsdk/transport/dvrdevice/DvrMediaChannel.h"
#include "netsdk/transport/dvrdevice/DvrSend.h"
#include "netsdk/transport/platform/LogManager.h"

namespace {

const char* const kSource = "dvrdevice";

void setError(int* error, uint32_t code)
{
    if (error != nullptr) *error = static_cast<int>(code);
}

}  // namespace

template <typename Send>
CDvrChannel* CDvrDevice::OpenAndSend(CDvrChannel* channel, int kind, int* error, Send send)
{
    if (channel == nullptr) {
        setError(error, 0x90000002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000002, "New channel failed");
        return nullptr;
    }
    RegisterChannel(channel, kind);
    if (send()) return channel;
    device_remove_channel(channel);
    setError(error, 0x90002008);
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90002008, "Failed to send message");
    channel->channel_decRef();
    return nullptr;
}

namespace {

template <typename Channel>
CDvrChannel* makeJson(CDvrDevice* device, int type, void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (param == nullptr) {
        setError(error, 0x90000001);
        return nullptr;
    }
    return new (std::nothrow) Channel(device, type, static_cast<const afk_json_channel_param*>(param));
}

// Sends the opening request; a channel whose request did not go out never
// delivers again (its caller goes away with the error).
bool sendRequest(CDvrDevice* device, CDvrChannel* channel, int type, const afk_json_channel_param* p)
{
    if (sendJsonPacket_comm(device, type, p->requestId & 0xFFFFFF, p->jsonText, p->jsonLength, p->binaryData,
                            p->binaryLength, -1) != 0) {
        return true;
    }
    static_cast<CDvrJsonChannel*>(channel)->Retire();
    return false;
}

}  // namespace

CDvrChannel* CDvrDevice::device_open_json_channel(int type, void* param, int* error)
{
    const bool ex = type == 43 || type == 62 || type == 65;
    CDvrChannel* c = ex ? makeJson<CDvrJsonChannelEx>(this, type, param, error)
                        : makeJson<CDvrJsonChannel>(this, type, param, error);
    if (c == nullptr && param == nullptr) return nullptr;
    if (ex && c != nullptr) static_cast<CDvrJsonChannelEx*>(c)->ResetReceived();
    auto* p = static_cast<const afk_json_channel_param*>(param);
    return OpenAndSend(c, type, error, [&] { return sendRequest(this, c, type, p); });
}

CDvrChannel* CDvrDevice::device_open_attach_channel(int type, void* param, int* error)
{
    CDvrChannel* c = makeJson<CDvrJsonChannel>(this, type, param, error);
    if (c == nullptr && param == nullptr) return nullptr;
    auto* p = static_cast<const afk_json_channel_param*>(param);
    return OpenAndSend(c, type, error, [&] { return sendRequest(this, c, type, p); });
}

CDvrChannel* CDvrDevice::device_open_asyn_json_query_channel(int type, void* param, int* error)
{
    CDvrChannel* c = makeJson<CDvrJsonChannel>(this, type, param, error);
    if (c == nullptr && param == nullptr) return nullptr;
    auto* p = static_cast<const afk_json_channel_param*>(param);
    return OpenAndSend(c, type, error, [&] { return sendRequest(this, c, type, p); });
}

CDvrChannel* CDvrDevice::device_open_jsonsearchpic_channel(void* param, int* error)
{
    CDvrChannel* c = makeJson<CDvrJsonChannel>(this, 23, param, error);
    if (c == nullptr && param == nullptr) return nullptr;
    auto* p = static_cast<const afk_json_channel_param*>(param);
    return OpenAndSend(c, 23, error, [&] { return sendRequest(this, c, 23, p); });
}

CDvrChannel* CDvrDevice::device_open_load_picture_channel(int type, void* param, int* error)
{
    auto* c = static_cast<CDvrJsonChannel*>(makeJson<CDvrJsonChannel>(this, type, param, error));
    if (c == nullptr) {
        if (param != nullptr) {
            setError(error, 0x90000002);
            SDK_LOG(kSource, SDKLOG_ERROR, 0x90000002, "New channel failed");
        }
        return nullptr;
    }
    RegisterChannel(c, type);
    int r = c->channel_open();
    if (r != 0) {
        device_remove_channel(c);
        setError(error, static_cast<uint32_t>(r));
        SDK_LOG(kSource, SDKLOG_ERROR, r, "Open channel failed");
        c->channel_decRef();
        return nullptr;
    }
    return c;
}

// ---------------------------------------------------------------------------
// The other kinds.


namespace {

bool channelValid(CDvrDevice* d, int no)
{
    int32_t v = no;
    return d->device_get_info(82, &v) == 1;
}

template <typename Channel, typename Record>
Channel* make(CDvrDevice* d, int type, void* param)
{
    return new (std::nothrow) Channel(d, type, static_cast<const Record*>(param));
}

bool nullRecord(void* param, int* error)
{
    if (param != nullptr) return false;
    setError(error, 0x90000001);
    return true;
}

// Pattern of the openers whose channel sends its own request.
CDvrChannel* openAndRun(CDvrDevice* d, CDvrChannel* c, int* error, int (*open)(CDvrChannel*))
{
    if (c == nullptr) {
        setError(error, 0x90000002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000002, "New channel failed");
        return nullptr;
    }
    int r = open(c);
    if (r != 0) {
        c->channel_close();
        setError(error, static_cast<uint32_t>(r));
        SDK_LOG(kSource, SDKLOG_ERROR, r, "Open channel failed");
        c->channel_decRef();
        return nullptr;
    }
    (void)d;
    return c;
}

}  // namespace

// --- live media and multi-picture preview ----------------------------------------

CDvrChannel* CDvrDevice::device_open_media_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_media_channel_param_s*>(param);
    int32_t no = p->no;
    if (device_get_info(82, &no) != 1) {
        setError(error, 0x90001002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90001002, "Invalid param, no:%d", p->no);
        return nullptr;
    }
    if (m_nProtocolVersion.load() == 5 && m_nLogoutOnClose.load() == 1 && p->conn.nConnType == 0) {
        if (m_pMainSocket != nullptr && m_pMainSocket->m_replyBuf[9] != 8) p->conn.nAckWait = 0;
        if (!HasTcpSubConn(p->no)) {
            if (CreateSubConn(&p->conn) == nullptr) {
                setError(error, 0x90002003);
                SDK_LOG(kSource, SDKLOG_ERROR, 0x90002003, "Invalid socket");
                return nullptr;
            }
            if (p->conn.nAckWait == 0) usleep(50 * 1000);
        }
    }
    auto* c = new (std::nothrow) CDvrMediaChannel(this, 1, p);
    if (c != nullptr) RegisterChannel(c, 1);
    if (c != nullptr && p->registerOnly != 0) return c;
    return openAndRun(this, c, error, [](CDvrChannel* ch) { return static_cast<CDvrMediaChannel*>(ch)->channel_open(); });
}

CDvrChannel* CDvrDevice::device_open_preview_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_preview_channel_param_s*>(param);
    if (m_stuDevInfo.previewFlag == 0) {
        setError(error, 0x8000004f);
        return nullptr;
    }
    auto* c = new (std::nothrow) CDvrPreviewChannel(this, 5, p);
    if (c != nullptr) RegisterChannel(c, 5);
    return openAndRun(this, c, error, [](CDvrChannel* ch) { return static_cast<CDvrPreviewChannel*>(ch)->channel_open(); });
}

CDvrChannel* CDvrDevice::device_open_search_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_search_channel_param_s*>(param);
    const int kind = p->queryType;
    if ((kind == 0 || kind == 18) && p->no != -1 && p->no != 16 && p->no != 255 && !channelValid(this, p->no)) {
        setError(error, 0x90001002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90001002, "Invalid channel, no = %d", p->no);
        return nullptr;
    }
    if (kind < 0 || kind == 14 || kind > 18) {
        setError(error, 0x90001004);
        SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported channel subtype:%d", kind);
        return nullptr;
    }
    auto* c = make<CDvrSearchChannel, afk_search_channel_param_s>(this, 2, param);
    auto send = [&]() -> int {
        switch (kind) {
        case 0:
        case 18: {
            afk_query_record_s q = p->query;
            return sendQueryRecord_comm(this, &q, p->mode);
        }
        case 1: return sendQueryLog_comm(this, p->subtype, p->mode, p->queryData, p->queryDataLength);
        case 2: return standardType() ? sendQueryChannelName_dvr2(this) : 0;
        case 3: return standardType() ? sendQueryAlarmInput_dvr2(this) : 0;
        case 4: return standardType() ? sendQueryAlarmOutput_dvr2(this) : 0;
        case 5: return sendQueryConfig_comm(this, static_cast<uint16_t>(p->subtype), p->mode);
        case 6: return sendAlarmQuery_comm(this, p->alarmFlag != 0, 0);
        case 7: return standardType() ? sendQueryDeviceTime_dvr2(this) : 0;
        case 8: return standardType() ? sendQueryProtocol_dvr2(this, 0, 0) : 0;
        case 9: return standardType() ? sendQueryProtocol_dvr2(this, 1, 0) : 0;
        case 10: return standardType() ? sendQuerySystemInfo_dvr2(this, p->subtype, p->mode, p->sysInfoData, p->sysInfoLength) : 0;
        case 11: return standardType() ? sendQuerydevstate_dvr2(this, static_cast<uint8_t>(p->no), p->state) : 0;
        case 12: return standardType() ? sendQueryAlarmState_dvr2(this, p->word2, p->mode, p->no) : 0;
        case 13: return standardType() ? sendQueryProtocol_dvr2(this, 2, static_cast<uint32_t>(p->mode)) : 0;
        case 15: return standardType() ? sendQueryAlarmTrrigerMode_dvr2(this) : 0;
        case 16: return standardType() ? sendQueryTransCom_dvr2(this, p->mode) : 0;
        case 17: return standardType() ? sendEmailTestFunc_dvr2(this, p->subtype, 0, p->testData, p->testData != nullptr ? 376 : 0) : 0;
        default: return 0;
        }
    };
    return OpenAndSend(c, 2, error, [&] { return send() != 0; });
}

bool CDvrDevice::standardType() { return IsStandardDeviceType(afk_device_s::type(this)); }

CDvrChannel* CDvrDevice::device_open_download_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_download_channel_param_s*>(param);
    if (p->mode == 0 && !channelValid(this, p->file.channel)) {
        setError(error, 0x90001002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90001002, "Invalid param, no:%d", p->file.channel);
        return nullptr;
    }
    auto* c = make<CDvrDownLoadChannel, afk_download_channel_param_s>(this, 3, param);
    if (c != nullptr) RegisterChannel(c, 3);
    return openAndRun(this, c, error, [](CDvrChannel* ch) { return static_cast<CDvrDownLoadChannel*>(ch)->channel_open(); });
}

CDvrChannel* CDvrDevice::device_open_video_synopsis_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* c = make<CDvrDownLoadChannel, afk_download_channel_param_s>(this, 34, param);
    if (c != nullptr) RegisterChannel(c, 34);
    return openAndRun(this, c, error, [](CDvrChannel* ch) { return static_cast<CDvrDownLoadChannel*>(ch)->channel_open(); });
}

CDvrChannel* CDvrDevice::device_open_upgrade_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_upgrade_channel_param_s*>(param);
    if (p->mode == -1) return nullptr;
    if (p->mode < 0 || p->mode > 2) {
        setError(error, 0x90001004);
        SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported channel subtype:%d", p->mode);
        return nullptr;
    }
    auto* c = make<CDvrUpgradeChannel, afk_upgrade_channel_param_s>(this, 4, param);
    if (c == nullptr) {
        setError(error, 0x90000002);
        return nullptr;
    }
    if (!RegisterAt(c, 4, p->mode)) {
        setError(error, 0x90001003);
        c->channel_decRef();
        return nullptr;
    }
    int sent = p->mode == 0 ? sendUpgradeControl_comm(this, p)
               : p->mode == 1 ? sendImportCfgFile_comm(this)
                              : sendTransIPCUpgradeFile_comm(this, p);
    if (sent != 0) return c;
    device_remove_channel(c);
    setError(error, 0x90002008);
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90002008, "Failed to send message");
    c->channel_decRef();
    return nullptr;
}

CDvrChannel* CDvrDevice::device_open_alarm_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_alarm_channel_param_s*>(param);
    if (p->protocol != 0 && p->protocol != 1) {
        setError(error, 0x90000001);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param:%d", p->protocol);
        return nullptr;
    }
    auto* c = make<CDvrAlarmChannel, afk_alarm_channel_param_s>(this, 6, param);
    return OpenAndSend(c, 6, error, [&] { return sendAlarmQuery_comm(this, false, p->protocol) != 0; });
}

CDvrChannel* CDvrDevice::device_open_control_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_control_channel_param_s*>(param);
    auto* c = make<CDvrControlChannel, afk_control_channel_param_s>(this, 7, param);
    if (c == nullptr) {
        setError(error, 0x90000002);
        return nullptr;
    }
    if (p->type == 4) RegisterChannel(c, 7);
    if (sendControl_comm(this, p->channel, p->type, p->kind, p->p1, p->p2, p->p3, p->text, p->value) != 0) return c;
    if (p->type == 4) device_remove_channel(c);
    setError(error, 0x90002008);
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90002008, "Failed to send message");
    c->channel_decRef();
    return nullptr;
}

CDvrChannel* CDvrDevice::device_open_config_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_config_channel_param_s*>(param);
    const int k = p->kind;
    if (!(k == 3 || k == 5 || k == 6 || k == 7 || k == 15 || (k >= 99 && k <= 102))) {
        setError(error, 0x90001004);
        SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported channel type:%d", k);
        return nullptr;
    }
    auto* c = make<CDvrConfigChannel, afk_config_channel_param_s>(this, 8, param);
    return OpenAndSend(c, 8, error, [&]() -> bool {
        switch (k) {
        case 3: return standardType() && sendSettingAlarm_dvr2(this, p->alarmOutput, static_cast<uint32_t>(p->alarmOutputState)) != 0;
        case 5: return sendSetupConfig_comm(this, p->configType, p->parameter, p->data, p->dataLength) != 0;
        case 6: return standardType() && sendSetupRecordState_dvr2(this, p->data, p->dataLength, p->recordStateWord) != 0;
        case 7:
            return standardType() && sendSetupDeviceTime_dvr2(this, p->deviceTime[0], p->deviceTime[1], p->deviceTime[2],
                                                              p->deviceTime[3], p->deviceTime[4], p->deviceTime[5]) != 0;
        case 15: {
            uint8_t modes[17];
            std::memcpy(modes, p->triggerModes, 16);
            modes[16] = p->triggerByte;
            return standardType() && sendSetingAlarmTrrigerMode_dvr2(this, modes, 16) != 0;
        }
        case 99: return sendLimitFlux_comm(this, p->bandwidth) != 0;
        case 100: return standardType() && sendSetingDecoderAlarm_dvr2(this, p->decoderAlarm) != 0;
        case 101: {
            int32_t values[6];
            for (int i = 0; i < 6; ++i) values[i] = p->osd[i * 4] | (p->osd[i * 4 + 1] << 8);
            return standardType() &&
                   sendSetupChannelOsdString_dvr2(this, p->no, p->parameter, values, p->data, p->dataLength) != 0;
        }
        case 102: return sendForceIframe_comm(this, p->no & 0xFF, p->iframeStream) != 0;
        default: return false;
        }
    });
}

CDvrChannel* CDvrDevice::device_open_statisc_channel(int* error)
{
    if (error != nullptr) *error = 0;
    auto* c = new (std::nothrow) CDvrStatiscChannel(this, 9);
    if (c == nullptr) {
        setError(error, 0x90000002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000002, "New channel failed");
        return nullptr;
    }
    RegisterChannel(c, 9);
    return c;
}

CDvrChannel* CDvrDevice::device_open_trans_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_trans_channel_param_s*>(param);
    if ((p->port >> 16) > 1) {
        setError(error, 0x90000001);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param, type:%d", static_cast<int>(p->port >> 16));
        return nullptr;
    }
    auto* c = make<CDvrTransChannel, afk_trans_channel_param_s>(this, 10, param);
    return OpenAndSend(c, 10, error, [&] { return sendSettingSerial_comm(this, p) != 0; });
}

CDvrChannel* CDvrDevice::device_open_talk_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_talk_channel_param_s*>(param);
    if (m_stuDevInfo.talkability == 0) {
        setError(error, 0x8000004f);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x8000004f, "Invalid param");
        return nullptr;
    }
    auto* c = make<CDvrTalkChannel, afk_talk_channel_param_s>(this, 11, param);
    if (c == nullptr) {
        setError(error, 0x90000002);
        return nullptr;
    }
    if (!RegisterAt(c, 11, p->no)) {
        setError(error, 0x90001003);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90001003, "Channel is already open, no: %d", p->no);
        c->channel_decRef();
        return nullptr;
    }
    if (ProtocolVersion() > 5) {
        return openAndRun(this, c, error, [](CDvrChannel* ch) { return static_cast<CDvrTalkChannel*>(ch)->channel_open(); });
    }
    if (sendTalkRequest_comm(this, p->no, true, p->word, p->flag != 0) != 0) return c;
    device_remove_channel(c);
    setError(error, 0x90002008);
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90002008, "Failed to send message");
    c->channel_decRef();
    return nullptr;
}

CDvrChannel* CDvrDevice::device_open_user_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_user_channel_param_s*>(param);
    auto* c = make<CDvrUserChannel, afk_user_channel_param_s>(this, 12, param);
    return OpenAndSend(c, 12, error, [&] { return sendUserOperate_comm(this, p->operation, p->data, p->length) != 0; });
}

CDvrChannel* CDvrDevice::device_open_capture_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_snap_channel_param_s*>(param);
    int32_t count = 0;
    device_get_info(47, &count);
    std::size_t slots = 0;
    {
        QXTools::CReadWriteMutexLock lock(m_csCaptureChannel, false, true);
        slots = m_vecCaptureChannel.size();
    }
    if (p->no < 0 || p->no >= count || static_cast<std::size_t>(p->no) >= slots) {
        setError(error, 0x90001002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90001002, "Invalid param, no:%d, channel:%d, size:%d", p->no, count,
                static_cast<int>(slots));
        return nullptr;
    }
    auto* c = make<CDvrSnapChannel, afk_snap_channel_param_s>(this, 17, param);
    if (c == nullptr || !c->HasBuffer()) {
        if (c != nullptr) c->channel_decRef();
        setError(error, 0x90000002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000002, "New channel failed");
        return nullptr;
    }
    if (!RegisterAt(c, 17, p->no)) {
        setError(error, 0x90001003);
        c->channel_decRef();
        return nullptr;
    }
    if (sendSnap_comm(this, p->request, 1) != 0) return c;
    device_remove_channel(c);
    setError(error, 0x90002008);
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90002008, "Failed to send message");
    c->channel_decRef();
    return nullptr;
}

CDvrChannel* CDvrDevice::device_open_gps_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_gps_channel_param_s*>(param);
    const int kind = p->words[2];
    if (kind != 1 && kind != 2) {
        setError(error, 0x90000001);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param, type:%d", kind);
        return nullptr;
    }
    auto* c = make<CDvrGpsChannel, afk_gps_channel_param_s>(this, 18, param);
    return OpenAndSend(c, 18, error, [&] {
        return (kind == 2 ? sendGpsTempHumdity_mobile(this, p) : sendGpsAlarm_mobile(this, p)) != 0;
    });
}

CDvrChannel* CDvrDevice::device_open_request_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_request_channel_param*>(param);
    auto* c = make<CRequestChannel, afk_request_channel_param>(this, 19, param);
    return OpenAndSend(c, 19, error, [&] {
        return sendRequestPacket_comm(this, p->requestType, p->transactionId, p->requestWord, p->requestInfo) != 0;
    });
}

CDvrChannel* CDvrDevice::device_open_new_config_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_newconfig_channel_param*>(param);
    auto* c = make<CDvrNewConfigChannel, afk_newconfig_channel_param>(this, 22, param);
    return OpenAndSend(c, 22, error, [&] { return sendNewConfigPacket_comm(this, p->requestWord, p->body) != 0; });
}
