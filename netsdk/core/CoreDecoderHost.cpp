#include "netsdk/core/CoreDecoderHost.h"

#include <algorithm>
#include <cstring>

#include "netsdk/core/DecoderDevice.h"
#include "netsdk/core/Manager.h"
#include "netsdk/include/qxnetsdk_decoder_cfg.h"

namespace {

template <std::size_t N, std::size_t M>
void copyText(char (&to)[N], const char (&from)[M])
{
    std::memset(to, 0, N);
    std::memcpy(to, from, ::strnlen(from, std::min(N - 1, M)));
}

class CCoreDecoderHost : public IDecoderHost {
public:
    explicit CCoreDecoderHost(CManager* manager) : m_pManager(manager) {}

    int QueryDecEncoderInfo(afk_device_s* device, int channel, QX_ENCODER_CHANNEL* entry, int waitMs) override
    {
        if (entry == nullptr) return static_cast<int>(NET_ILLEGAL_PARAM);
        std::memset(static_cast<void*>(entry), 0, sizeof *entry);
        __DEV_ENCODER_INFO info{};
        const int r = m_pManager->DecoderDevice().QueryDecEncoderInfo(device, channel, &info, waitMs);
        if (r < 0) return r;
        copyText(entry->szDevIp, info.szDevIp);
        entry->wDevPort = info.wDevPort;
        entry->bDevChnEnable = info.bDevChnEnable;
        entry->byDevChn = static_cast<uint8_t>(info.nDevChannel);
        copyText(entry->szDevUser, info.szDevUser);
        copyText(entry->szDevPwd, info.szDevPwd);
        entry->nDevType = info.dwProtoType;
        copyText(entry->szDevName, info.szDevName);
        copyText(entry->szDevIpEx, info.szDevIpEx);
        entry->byDeviceClass = info.byDeviceType;
        return r;
    }

    // The switch waits for the decoder's acknowledgement.
    int SwitchDecTVEncoder(afk_device_s* device, int channel, const QX_ENCODER_CHANNEL* entry, int waitMs) override
    {
        if (entry == nullptr) return static_cast<int>(NET_ILLEGAL_PARAM);
        afk_digital_channel_s rec{};
        constexpr int32_t kAutoService = -1;
        rec.channel = channel;
        rec.enable = entry->bDevChnEnable;
        // The long address when it is set.
        if (entry->szDevIpEx[0] != '\0') {
            copyText(rec.ip, entry->szDevIpEx);
        } else {
            copyText(rec.ip, entry->szDevIp);
        }
        rec.port = entry->wDevPort;
        rec.dstChannel = entry->byDevChn;
        copyText(rec.user, entry->szDevUser);
        copyText(rec.password, entry->szDevPwd);
        rec.serviceKind = kAutoService;
        rec.protocolKind = entry->nDevType;
        copyText(rec.deviceName, entry->szDevName);
        rec.inputKind = -1;
        rec.tipFlag = -1;
        return m_pManager->DecoderDevice().SysSetupInfo(device, TextRequest::DigitalChannelSet, &rec, waitMs);
    }

private:
    CManager* m_pManager;
};

}  // namespace

std::unique_ptr<IDecoderHost> MakeCoreDecoderHost(CManager* manager)
{
    return std::make_unique<CCoreDecoderHost>(manager);
}
