// The module object, the synchronous request, and the two primitives every
// configuration block rests on: QueryConfig reads one raw block of a
// numbered type, SetupConfig writes one and waits for the acknowledgement.
#include "netsdk/config/DevConfig.h"

#include <cstring>

#include "netsdk/config/ConfigSync.h"

using namespace devconfig;

receivedata_s::receivedata_s() { CreateEventEx(event, true, false); }
receivedata_s::~receivedata_s() { CloseEventEx(event); }

namespace devconfig {

namespace {

// The valid configuration types, as ranges of numbers; a row marked
// queryOnly is not written.
struct TypeRange {
    int first;
    int last;
    bool queryOnly;
};
constexpr TypeRange kConfigTypes[] = {
    {0, 8, false},     {10, 15, false},   {16, 16, true},    {18, 20, false},   {26, 26, false},
    {29, 30, false},   {34, 42, false},   {44, 44, false},   {46, 46, false},   {57, 60, false},
    {120, 120, false}, {123, 123, false}, {125, 129, false}, {131, 131, false}, {133, 138, false},
    {140, 142, false}, {152, 158, false}, {190, 190, false}, {200, 200, false}, {210, 210, true},
    {241, 241, false}, {248, 248, false}, {250, 274, false},
};

bool typeValid(int type, bool write)
{
    for (const TypeRange& r : kConfigTypes) {
        if (type >= r.first && type <= r.last) return !(write && r.queryOnly);
    }
    return false;
}

// Configuration types whose reply carries one more value (header byte 20)
// in front of the block.
bool carriesPrefix(int64_t type) { return type == 13 || type == 14; }

}  // namespace

bool QueryTypeValid(int type) { return typeValid(type, false); }
bool SetupTypeValid(int type) { return typeValid(type, true); }

SyncOutcome RunSync(afk_device_s* device, ChannelKind kind, void* param, void** userSlot, receivedata_s& rec,
                    int waitMs)
{
    SyncOutcome o;
    *userSlot = waitMs != 0 ? &rec : nullptr;
    int error = 0;
    afk_channel_s* channel = device->open_channel(device, kind, param, &error);
    if (channel == nullptr) {
        o.end = SyncEnd::NoChannel;
        o.error = error != 0 ? error : code(NET_OPEN_CHANNEL_ERROR);
        return o;
    }
    if (waitMs == 0) {
        o.closeFailed = channel->close(channel) != 1;
        o.end = SyncEnd::NoWait;
        return o;
    }
    int w = 0;
    bool woken = false;
    {
        // A logout or shut-down ends the wait as a time-out.
        DvrCallWait listed(device, rec.event);
        w = WaitForSingleObjectEx(rec.event, static_cast<unsigned>(waitMs < 0 ? 0 : waitMs));
        woken = listed.woken();
    }
    // No callback runs once the channel is closed; only then may the record go.
    o.closeFailed = channel->close(channel) != 1;
    ResetEventEx(rec.event);
    o.end = w == 0 && !woken ? SyncEnd::Signalled : SyncEnd::TimedOut;
    return o;
}

SyncOutcome RunSearch(afk_device_s* device, const SearchRequest& request, receivedata_s& rec, int waitMs)
{
    afk_search_channel_param_s p{};
    p.fun = request.fun;
    p.queryType = request.query;
    p.subtype = request.subtype;
    p.mode = request.param;
    rec.data = request.data;
    rec.maxlen = request.maxlen;
    rec.datalen = request.datalen;
    rec.result = -1;
    rec.extra[0] = request.extra0;
    return RunSync(device, ChannelKind::Search, &p, &p.userdata, rec, waitMs);
}

bool FitsOrRefuse(receivedata_s& rec, uint32_t need)
{
    if (rec.datalen != nullptr) *rec.datalen = static_cast<int32_t>(need);
    if (need <= static_cast<uint32_t>(rec.maxlen)) return true;
    CONFIG_LOG(kTraceBuffer, "Insufficient recv buf. nBufLen=%d, datalen=%d", rec.maxlen, static_cast<int>(need));
    rec.result = code(NET_INSUFFICIENT_RECV_BUFFER);
    SetEventEx(rec.event);
    return false;
}

receivedata_s* BufferedRecord(void* record)
{
    auto* rec = static_cast<receivedata_s*>(record);
    if (rec == nullptr) return nullptr;
    if (rec->data == nullptr || rec->datalen == nullptr) {
        SetEventEx(rec->event);
        return nullptr;
    }
    return rec;
}

int Finish(const SyncOutcome& o, const receivedata_s& rec, const std::function<int(int32_t)>& map)
{
    switch (o.end) {
    case SyncEnd::NoChannel: return o.error;
    case SyncEnd::NoWait: return 0;
    case SyncEnd::TimedOut: return code(NET_NETWORK_ERROR);
    case SyncEnd::Signalled: break;
    }
    return map(rec.result);
}

}  // namespace devconfig

CDevConfig::CDevConfig(IDevConfigHost* host) : m_host(host) {}

CDevConfig::~CDevConfig() = default;

int CDevConfig::CloseChannelOfDevice(afk_device_s* device)
{
    std::lock_guard<std::mutex> lock(m_csLocks);
    m_locks.erase(device);
    return 0;
}

CDevConfig::DeviceLock CDevConfig::LockDevice(afk_device_s* device)
{
    DeviceLock held;
    {
        std::lock_guard<std::mutex> lock(m_csLocks);
        auto& slot = m_locks[device];
        if (!slot) slot = std::make_shared<std::recursive_mutex>();
        held.mutex = slot;
    }
    held.lock = std::unique_lock<std::recursive_mutex>(*held.mutex);
    return held;
}

// --- QueryConfig -----------------------------------------------------------------

int CDevConfig::QueryConfigFunc(afk_channel_s*, unsigned char* body, unsigned int length, void* value, void* record)
{
    auto* rec = static_cast<receivedata_s*>(record);
    if (rec == nullptr) return -1;
    if (rec->datalen == nullptr || rec->data == nullptr || body == nullptr) {
        SetEventEx(rec->event);
        return -1;
    }
    // The reply status is header byte 19, just before the body.
    const uint8_t status = (body - kConfigHeaderSize)[kConfigStatusByte];
    if (status != 0) {
        rec->result = status;
        SetEventEx(rec->event);
        return -1;
    }
    const bool prefix = carriesPrefix(rec->extra[0]);
    if (!FitsOrRefuse(*rec, length + (prefix ? 4u : 0u))) return -1;
    char* out = rec->data;
    if (prefix) {
        putU32(reinterpret_cast<unsigned char*>(out), static_cast<uint32_t>(valueOf(value)));
        out += 4;
    }
    if (length > 0) std::memcpy(out, body, length);
    rec->result = 0;
    SetEventEx(rec->event);
    return 1;
}

int CDevConfig::QueryConfig(afk_device_s* device, int type, int param, char* buffer, int length, int* returned,
                            int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (buffer == nullptr || returned == nullptr || !QueryTypeValid(type)) return code(NET_ILLEGAL_PARAM);
    *returned = 0;
    receivedata_s rec;
    const SyncOutcome o =
        RunSearch(device, {QueryConfigFunc, SearchQuery::Config, type, param, buffer, length, returned, type}, rec, waitMs);
    // A wait of 0 returns 0 once sent; a waited request reports a failed close.
    if ((o.end == SyncEnd::Signalled || o.end == SyncEnd::TimedOut) && o.closeFailed) {
        return code(NET_CLOSE_CHANNEL_ERROR);
    }
    return Finish(o, rec, [](int32_t r) {
        if (r == 0) return 0;
        if (r == kStatusNoRight) return code(NET_NOT_AUTHORIZED);
        if (r == kStatusRefused) return code(kErrConfigRefused);
        if (r == -1) return code(NET_DEV_VER_NOMATCH);
        if (r < 0) return r;
        // Any other status gives 0 with nothing copied (the returned length
        // stays 0, which the block readers refuse as an empty reply).
        return 0;
    });
}

// --- SetupConfig -----------------------------------------------------------------

int CDevConfig::SetupConfigFunc(afk_channel_s*, unsigned char* body, unsigned int length, void* value, void* record)
{
    auto* rec = static_cast<receivedata_s*>(record);
    if (rec == nullptr) return -1;
    // The configuration channel hands the acknowledgement byte (reply byte
    // 8) without a body, in the length.
    const int32_t status = body == nullptr ? static_cast<int32_t>(length) : valueOf(value);
    if (rec->data != nullptr && rec->maxlen >= 4) std::memcpy(rec->data, &status, 4);
    rec->result = 0;
    SetEventEx(rec->event);
    return 1;
}

int CDevConfig::WaitAck(afk_channel_s* channel, receivedata_s& rec, int32_t& status, int waitMs)
{
    int w = 0;
    bool woken = false;
    {
        DvrCallWait listed(channel->get_device != nullptr ? channel->get_device(channel) : nullptr, rec.event);
        w = WaitForSingleObjectEx(rec.event, static_cast<unsigned>(waitMs));
        woken = listed.woken();
    }
    const bool closed = channel->close(channel) == 1;
    ResetEventEx(rec.event);
    if (w != 0 || woken) return code(NET_NETWORK_ERROR);
    if (!closed) return code(NET_CLOSE_CHANNEL_ERROR);
    if (rec.result != 0) return code(NET_RETURN_DATA_ERROR);
    if (status == kAckAccepted) return 0;
    if (status == kStatusNoRight) return code(NET_NOT_AUTHORIZED);
    if (status == kStatusRefused) return code(kErrConfigRefused);
    return code(NET_RETURN_DATA_ERROR);
}

// The write waits for the device's acknowledgement (reply byte 8) and maps
// it: returning 0 as soon as the block was handed over reported a write the
// device refused (no right, a block it rejects) as saved.
int CDevConfig::SetupConfig(afk_device_s* device, int type, int param, const char* data, int length, int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (data == nullptr || length < 1) return code(NET_ILLEGAL_PARAM);
    if (!SetupTypeValid(type)) {
        CONFIG_LOG(kTraceParam, "invalid config type: %d", type);
        return code(NET_ILLEGAL_PARAM);
    }
    if (waitMs < 0) waitMs = m_host->DefaultWaitMs();
    int32_t status = -1;
    receivedata_s rec;
    rec.data = reinterpret_cast<char*>(&status);
    rec.maxlen = 4;
    rec.result = -1;
    afk_config_channel_param_s p{};
    p.fun = SetupConfigFunc;
    p.userdata = waitMs != 0 ? &rec : nullptr;
    p.kind = ConfigKind::Setup;
    p.configType = static_cast<uint16_t>(type);
    p.data = reinterpret_cast<const unsigned char*>(data);
    p.dataLength = length;
    p.parameter = param;
    int error = 0;
    afk_channel_s* channel = device->open_channel(device, ChannelKind::Config, &p, &error);
    if (channel == nullptr) return error != 0 ? error : code(NET_OPEN_CHANNEL_ERROR);
    if (waitMs == 0) return channel->close(channel) == 1 ? 0 : code(NET_CLOSE_CHANNEL_ERROR);
    return WaitAck(channel, rec, status, waitMs);
}
