/*
 * Lets the configuration library read and switch a decoder channel's source encoder and reach the
 * split-screen functions, all through one host object. Reads and split calls go on to the
 * manager's decoder and matrix modules, with the encoder record translated field by field into the
 * public one. A switch is done here instead: the public entry becomes a digital channel record, a
 * request channel carries it to the device, and the calling thread blocks until the reply callback
 * raises an event or the wait ends.
 */
#include "netsdk/core/CoreDecoderHost.h"

#include <algorithm>
#include <cstring>

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DecoderDevice.h"
#include "netsdk/core/Manager.h"
#include "netsdk/include/qxnetsdk_decoder_cfg.h"

namespace {

// Copies text between arrays of different sizes and always leaves it terminated. With N = 16 and M
// = 64, a 20-character text is cut to 15 bytes and to[15] keeps the zero from the memset. The
// bound M stops the scan when the source fills its array without a terminator.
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
        // Cleared before the query, so a failed query leaves the caller zeros and not old values.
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
        // The encoder's channel at the source address, whereas rec.channel is the decoder's own.
        rec.dstChannel = entry->byDevChn;
        copyText(rec.user, entry->szDevUser);
        copyText(rec.password, entry->szDevPwd);
        rec.serviceKind = kAutoService;
        rec.protocolKind = entry->nDevType;
        copyText(rec.deviceName, entry->szDevName);
        rec.inputKind = -1;
        rec.tipFlag = -1;
        return Switch(device, rec, waitMs);
    }

    // The split-screen objects are the matrix module's.
    int SplitInstance(afk_device_s* device, int channel, uint32_t& object, int waitMs) override
    {
        return m_pManager->MatrixFunMdl().SplitInstance(device, channel, object, waitMs);
    }
    int SplitIsTourEnabled(afk_device_s* device, int channel, bool& enabled, uint32_t object, int waitMs) override
    {
        return m_pManager->MatrixFunMdl().SplitIsTourEnabled(device, channel, enabled, object, waitMs);
    }
    int SplitIsTourStarted(afk_device_s* device, int channel, bool& running, uint32_t object, int waitMs) override
    {
        return m_pManager->MatrixFunMdl().SplitIsTourStarted(device, channel, running, object, waitMs);
    }
    int SplitDestroy(afk_device_s* device, uint32_t object, int waitMs) override
    {
        return m_pManager->MatrixFunMdl().SplitDestroy(device, object, waitMs);
    }
    int SplitEnableTour(afk_device_s* device, int channel, bool enable, int waitMs) override
    {
        // This call receives no split object from its caller, so 0 is passed in that place.
        return m_pManager->MatrixFunMdl().SplitEnableTour(device, channel, enable, 0, waitMs);
    }
    int QueryDecoderInfo(afk_device_s* device, int waitMs) override
    {
        // Only the return code goes back to the caller; the record filled here is dropped.
        __DEV_DECODER_INFO scratch{};
        return m_pManager->DecoderDevice().QueryDecoderInfo(device, &scratch, waitMs, true);
    }

private:
    // The decoder's acknowledgement of one switch: its reply record comes as
    // the data.
    struct SwitchWait {
        COSEvent event;
        // Starts outside the accepted values 0 and 1, so it cannot pass for success before a reply
        // is stored.
        int32_t result = -1;
    };
    static int SwitchFunc(afk_channel_s*, unsigned char* data, unsigned int length, void*, void* user)
    {
        auto* wait = static_cast<SwitchWait*>(user);
        // A missing or short reply does not raise the event, so the caller goes on waiting.
        if (wait == nullptr || data == nullptr || length < sizeof(afk_reply_info_s)) return -1;
        afk_reply_info_s reply;
        std::memcpy(&reply, data, sizeof reply);
        // Stored before the event is raised, because the woken thread reads it straight away.
        wait->result = reply.result;
        SetEventEx(wait->event);
        return 0;
    }
    int Switch(afk_device_s* device, afk_digital_channel_s& rec, int waitMs)
    {
        if (device == nullptr) return static_cast<int>(NET_ILLEGAL_PARAM);
        SwitchWait wait;
        // Must come before open_channel, since the callback may raise the event as soon as the
        // channel exists.
        CreateEventEx(wait.event, true, false);
        afk_request_channel_param_s param{};
        param.fun = SwitchFunc;
        param.userdata = &wait;
        param.transactionId = static_cast<int32_t>(CManager::GetPacketSequence());
        param.requestType = TextRequest::DigitalChannelSet;
        param.requestInfo = &rec;
        // A waiting caller closes the channel itself.
        param.waitEvent = &wait.event;
        int error = 0;
        afk_channel_s* channel = device->open_channel(device, ChannelKind::Request, &param, &error);
        if (channel == nullptr) {
            const auto e = static_cast<uint32_t>(error);
            // Engine errors 0x80000001 to 0x800001FF are passed on unchanged; others, such as 0 or
            // 0x80000200, become NET_OPEN_CHANNEL_ERROR.
            return static_cast<int>((e & 0xFFFFFE00u) == 0x80000000u && e != 0x80000000u ? e : NET_OPEN_CHANNEL_ERROR);
        }
        const int w = WaitForDeviceAnswer(device, wait.event, static_cast<unsigned>(waitMs));
        // Closing must precede both returns below: the callback writes to wait, which lives on
        // this stack frame.
        channel->close(channel);  // no callback runs after this
        if (w != 0) return static_cast<int>(NET_NETWORK_ERROR);
        // Replies 0 and 1 both count as success and return 0; a reply of 2 gives
        // NET_RETURN_DATA_ERROR.
        return wait.result == 0 || wait.result == 1 ? 0 : static_cast<int>(NET_RETURN_DATA_ERROR);
    }

    // Not owned: the manager must outlive this host.
    CManager* m_pManager;
};

}  // namespace

std::unique_ptr<IDecoderHost> MakeCoreDecoderHost(CManager* manager)
{
    return std::make_unique<CCoreDecoderHost>(manager);
}
