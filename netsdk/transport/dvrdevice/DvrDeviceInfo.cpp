// Device information by type (get and set), the choice of opener by channel
// type and the test whether a channel is open.
#include <cstring>
#include <new>
#include <string>

#include "netsdk/transport/dvrdevice/DvrChannel.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkBase.h"

namespace {

const char* const kSource = "dvrdevice";

// Plain 32-bit values that get and set copy as they are.
bool isPlainGetSet(int type)
{
    switch (type) {
    case 3: case 4: case 7: case 8: case 10: case 11: case 12: case 15: case 24: case 31: case 32: case 33: case 35:
    case 37: case 50: case 51: case 52: case 63: case 64: case 72: case 77: case 84: case 91:
        return true;
    default: return false;
    }
}

// Blocks that get and set copy whole (the size is the block's).
bool isBlock(int type)
{
    switch (type) {
    case 2: case 20: case 22: case 25: case 27: case 28: case 36: case 39: case 49: case 54: case 59: case 61:
    case 73: case 92:
        return true;
    default: return false;
    }
}

// Copies at most `limit` characters of a text and always terminates it
// (callers give buffers of limit + 1 bytes).
void copyBounded(char* out, const char* text, std::size_t limit)
{
    std::size_t n = ::strnlen(text, limit);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

void logUnsupported(int type) { SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported get type:%d", type); }

}  // namespace

long CDvrDevice::GetInfoBlock(int type, void* data, std::size_t /*size*/)
{
    std::lock_guard<std::mutex> lock(m_csBlocks);
    const std::vector<unsigned char>& b = m_blocks[type];
    std::memcpy(data, b.data(), b.size());
    return 0;
}

int CDvrDevice::SetInfoBlock(int type, const void* data, std::size_t /*size*/)
{
    std::lock_guard<std::mutex> lock(m_csBlocks);
    std::vector<unsigned char>& b = m_blocks[type];
    if (type == 39) {
        // Only the fields the core owns; the text stays terminated in its
        // 32 bytes.
        afk_dynamic_record in;
        std::memcpy(&in, data, sizeof in);
        afk_dynamic_record own;
        std::memcpy(&own, b.data(), sizeof own);
        own.newConnectionId = in.newConnectionId;
        own.word3 = in.word3;
        own.word4 = in.word4;
        own.value = in.value;
        own.word7 = in.word7;
        copyBounded(own.text, in.text, sizeof own.text - 1);
        own.lastWord = in.lastWord;
        std::memcpy(b.data(), &own, sizeof own);
        return 0;
    }
    std::memcpy(b.data(), data, b.size());
    if (type == 92) {
        m_plain[6] = static_cast<int32_t>(DvrPacket::GetU32(b.data() + 4));
        m_plain[9] = static_cast<int32_t>(DvrPacket::GetU32(b.data() + 8));
    }
    return 0;
}

long CDvrDevice::device_get_info(int type, void* data)
{
    if (data == nullptr && type != 26) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param, type:%d", type);
        return -1;
    }
    if (isPlainGetSet(type) || type == 6 || type == 9 || type == 57) {
        *static_cast<int32_t*>(data) = m_plain[static_cast<std::size_t>(type)].load();
        return 0;
    }
    if (isBlock(type)) return GetInfoBlock(type, data, 0);
    switch (type) {
    case 0: {
        QXTools::CReadWriteMutexLock lock(m_csQueryAbility, true);
        *static_cast<uint32_t*>(data) = m_nQueryAbility;
        return 0;
    }
    case 1: *static_cast<int32_t*>(data) = m_nProtocolVersion.load(); return 0;
    case 5: *static_cast<uint32_t*>(data) = m_nSessionId.load(); return 0;
    case 13: {
        std::lock_guard<std::mutex> lock(m_csDevInfo);
        copyBounded(static_cast<char*>(data), m_stuDevInfo.szDevType, 63);
        return 0;
    }
    case 14: {
        std::lock_guard<std::mutex> lock(m_csBlocks);
        std::memcpy(data, m_stuInfoTables[0].data(), 512);
        return 0;
    }
    case 17: *static_cast<int32_t*>(data) = m_nConnState.load(); return 0;
    case 19:
        *static_cast<int32_t*>(data) = m_pMainSocket != nullptr && m_pMainSocket->GetIsOnline() ? 1 : 0;
        return 0;
    // The short texts are cut to 7 characters and always terminated (the
    // caller's buffer holds 8 bytes).
    case 21: copyBounded(static_cast<char*>(data), m_szUser, 7); return 0;
    case 46: copyBounded(static_cast<char*>(data), m_szPassword, 7); return 0;
    case 26: {
        const long table = reinterpret_cast<long>(data);
        int index = table == 1 ? 4 : table == 2 ? 1 : table == 3 ? 2 : table == 4 ? 3 : table == 22 ? 5 : -1;
        return index < 0 ? 0 : reinterpret_cast<long>(m_stuInfoTables[static_cast<std::size_t>(index)].data());
    }
    case 29: *static_cast<int32_t*>(data) = m_nLogoutOnClose.load(); return 0;
    case 44: copyBounded(static_cast<char*>(data), m_szIp, 15); return 0;
    case 45: *static_cast<int32_t*>(data) = m_nPort; return 0;
    case 47: *static_cast<int32_t*>(data) = static_cast<int32_t>(m_stuDevInfo.channelcount); return 0;
    case 48: {
        auto* rec = static_cast<afk_service_method_list*>(data);
        QXTools::CReadWriteMutexLock lock(m_csServiceMethods, false);
        auto it = m_mapServiceMethods.find(rec->name);
        rec->methods = it != m_mapServiceMethods.end() ? it->second.methods : std::list<std::string>{};
        return 0;
    }
    case 55: {
        std::lock_guard<std::mutex> lock(m_csBlocks);
        std::memcpy(data, m_blocks[55].data(), m_blocks[55].size());
        return 0;
    }
    case 56: {
        // The caller receives a copy (the device's own list is never handed
        // out); nothing is written when there are no composite channels.
        std::lock_guard<std::mutex> lock(m_csBlocks);
        if (!m_lstCompositeChannels.empty()) {
            *static_cast<std::list<std::array<unsigned char, 132>>*>(data) = m_lstCompositeChannels;
        }
        return 0;
    }
    case 65:
    case 66: *static_cast<int32_t*>(data) = m_plain[static_cast<std::size_t>(type)].load(); return 0;
    case 69: *static_cast<void**>(data) = m_pInfo69; return 0;
    case 70: {
        std::lock_guard<std::mutex> lock(m_csDevInfo);
        auto* out = static_cast<afk_alarm_channel_counts*>(data);
        out->counts[0] = static_cast<int32_t>(m_stuDevInfo.alarminputcount);
        out->counts[1] = static_cast<int32_t>(m_stuDevInfo.alarmoutputcount);
        out->counts[2] = m_plain[70].load();
        out->counts[3] = m_plain[71].load();
        out->valid = m_plain[67].load() != 0 ? 1 : 0;
        return 0;
    }
    case 71: {
        QXTools::CReadWriteMutexLock lock(m_csConfigMembers, false);
        *static_cast<std::list<std::string>*>(data) = m_lstConfigMembers;
        return 0;
    }
    case 75: *static_cast<uint8_t*>(data) = m_byInfo75.load(); return 0;
    case 76: {
        QXTools::CReadWriteMutexLock lock(m_csTargetMethods, true);
        *static_cast<std::list<std::string>*>(data) = m_lstTargetMethods;
        return 0;
    }
    case 78: *static_cast<uint8_t*>(data) = m_byInfo78.load(); return 0;
    case 80: {
        auto* out = static_cast<std::list<uint32_t>*>(data);
        out->clear();
        QXTools::CReadWriteMutexLock lock(m_csAwaitSubConnId, true);
        *out = m_lstAwaitSubConnId;
        return 0;
    }
    case 81: {
        QXTools::CReadWriteMutexLock lock(m_csSpecialChannel, false);
        auto* out = static_cast<afk_special_channel*>(data);
        if (out != &m_stuSpecialChannel) *out = m_stuSpecialChannel;
        return 0;
    }
    case 82: {
        int32_t no = *static_cast<int32_t*>(data);
        if (no >= 0 && static_cast<uint32_t>(no) < m_stuDevInfo.channelcount) return 1;
        QXTools::CReadWriteMutexLock lock(m_csSpecialChannel, false);
        for (const afk_channel_info& c : m_stuSpecialChannel.channels) {
            if (c.channel == no) return 1;
        }
        return 0;
    }
    case 83: {
        auto* out = static_cast<afk_info83*>(data);
        std::lock_guard<std::mutex> lock(m_csBlocks);
        if (out != &m_stuInfo83) *out = m_stuInfo83;
        return 0;
    }
    case 85: {
        std::lock_guard<std::mutex> lock(m_csInfo85);
        *static_cast<uint8_t*>(data) = m_byInfo85;
        return 0;
    }
    case 87: {
        const char* name = static_cast<const char*>(data);
        if (*name == '\0') return 0;
        QXTools::CReadWriteMutexLock lock(m_csServiceMethods, false);
        return m_mapServiceMethods.count(name) != 0 ? 1 : 0;
    }
    case 88: {
        std::string full = static_cast<const char*>(data);
        if (full.empty()) return 0;
        std::string service = full.substr(0, full.find('.'));
        QXTools::CReadWriteMutexLock lock(m_csServiceMethods, false);
        for (const std::string& s : {service, std::string("system")}) {
            auto it = m_mapServiceMethods.find(s);
            if (it == m_mapServiceMethods.end()) continue;
            for (const std::string& m : it->second.methods) {
                if (m == full) return 1;
            }
        }
        return 0;
    }
    // The credentials are handed out to the core only, never logged.
    case 89: *static_cast<std::string*>(data) = m_szUser; return 0;
    case 90: *static_cast<std::string*>(data) = m_szPassword; return 0;
    case 93: {
        std::lock_guard<std::mutex> lock(m_csInfo93);
        *static_cast<uint8_t*>(data) = m_byInfo93;
        return 0;
    }
    default: break;
    }
    logUnsupported(type);
    return 0;
}

int CDvrDevice::device_set_info(int type, void* data)
{
    switch (type) {
    case 16:
        if (m_pMainSocket != nullptr) m_pMainSocket->Heartbeat();
        if (m_nProtocolVersion.load() >= 6) {
            QXTools::CReadWriteMutexLock lock(m_csSubConn, false);
            for (CTcpSocket* s : m_lstTcpSubConn) s->Heartbeat();
        }
        return 0;
    case 18: return m_pMainSocket != nullptr ? ExecuteAllTask() : 0;
    case 43: return m_pMainSocket != nullptr ? ExecuteDynamicTask() : 0;
    case 53: return m_pMainSocket != nullptr ? ExecuteLoginTask() : 0;
    case 23: {
        for (Group g : {gRequest, gAsynQuery, gSearch}) {
            // Asked outside the list lock: asking may end the channel, and its
            // caller's callback may reach this list again.
            std::vector<CDvrChannel*> snapshot;
            {
                QXTools::CReadWriteMutexLock lock(m_lists[g].lock, false);
                for (CDvrChannel* c : m_lists[g].items) {
                    if (c != nullptr && c->channel_tryAddRef()) snapshot.push_back(c);
                }
            }
            for (CDvrChannel* c : snapshot) {
                unsigned char done = 0;
                c->channel_get_info(1, &done);
                bool removed = false;
                if (done != 0) {
                    QXTools::CReadWriteMutexLock lock(m_lists[g].lock, true);
                    auto& items = m_lists[g].items;
                    for (auto it = items.begin(); it != items.end(); ++it) {
                        if (*it == c) {
                            items.erase(it);
                            removed = true;
                            break;
                        }
                    }
                }
                if (removed) {
                    if (g == gAsynQuery) c->afk_channel_s::set_info(c, 4, nullptr);
                    c->channel_decRef();  // the list's reference
                }
                c->channel_decRef();  // the snapshot's
            }
        }
        return 0;
    }
    case 30: CleanDisConn(); return 0;
    case 40:
    case 41: return 0;
    case 60:
        if (m_pMainSocket != nullptr) {
            if (m_nProtocolVersion.load() > 5 && m_nConnState.load() == 0 && m_pMainSocket->GetIsOnline()) {
                m_nReloginState = 10;
            }
            ++m_nLinkCount;
        }
        return 0;
    default: break;
    }
    if (data == nullptr) {
        switch (type) {
        case 85:
        case 93: return -1;
        case 39: case 48: case 56: case 70: case 76: case 79: case 74: return 0;
        default:
            SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param, type:%d", type);
            return -1;
        }
    }
    if (isPlainGetSet(type) || type == 6 || type == 9) {
        const int32_t v = *static_cast<int32_t*>(data);
        m_plain[static_cast<std::size_t>(type)] = v;
        if (type == 6 || type == 9) {
            std::lock_guard<std::mutex> lock(m_csBlocks);
            DvrPacket::SetU32(m_blocks[92].data() + (type == 6 ? 4 : 8), static_cast<uint32_t>(v));
        }
        return 0;
    }
    if (isBlock(type)) return SetInfoBlock(type, data, 0);
    switch (type) {
    case 0: {
        QXTools::CReadWriteMutexLock lock(m_csQueryAbility, true);
        m_nQueryAbility |= *static_cast<uint32_t*>(data);
        return 0;
    }
    case 1: m_nProtocolVersion = *static_cast<int32_t*>(data); return 0;
    case 5: m_nSessionId = *static_cast<uint32_t*>(data); return 0;
    case 13: {
        // Bounded by the field; always terminated.
        std::lock_guard<std::mutex> lock(m_csDevInfo);
        copyBounded(m_stuDevInfo.szDevType, static_cast<const char*>(data), sizeof m_stuDevInfo.szDevType - 1);
        return 0;
    }
    case 14: {
        const uint32_t v = *static_cast<uint32_t*>(data);
        const uint32_t index = v >> 16;
        if (index > 255) return 0;
        std::lock_guard<std::mutex> lock(m_csBlocks);
        DvrPacket::SetU16(m_stuInfoTables[0].data() + index * 2, static_cast<uint16_t>(v & 0xFFFF));
        return 0;
    }
    case 17:
        m_nConnState = *static_cast<int32_t*>(data);
        m_nReloginState = 0;
        return 0;
    case 29: m_nLogoutOnClose = *static_cast<int32_t*>(data); return 0;
    case 38:
        m_nReloginState = *static_cast<int32_t*>(data);
        return m_pMainSocket != nullptr ? ExecuteAllTask() : 0;
    case 42: m_byInfo42 = *static_cast<int32_t*>(data) != 0 ? 1 : 0; return 0;
    case 48: {
        auto* rec = static_cast<afk_service_method_list*>(data);
        QXTools::CReadWriteMutexLock lock(m_csServiceMethods, true);
        afk_service_method_list& e = m_mapServiceMethods[rec->name];
        e.name = rec->name;
        e.methods = rec->methods;
        return 0;
    }
    case 56: {
        auto* in = static_cast<afk_composite_channel_set*>(data);
        std::lock_guard<std::mutex> lock(m_csBlocks);
        m_lstCompositeChannels.clear();
        for (int i = 0; in->entries != nullptr && i < in->count; ++i) {
            std::array<unsigned char, 132> e{};
            std::memcpy(e.data(), in->entries + static_cast<std::size_t>(i) * 132, 132);
            m_lstCompositeChannels.push_back(e);
        }
        return 0;
    }
    case 58: m_byAutoReconnect = *static_cast<uint8_t*>(data); return 0;
    case 62: return PositionManagerAffirm(static_cast<afk_positionmanager_affirm_info*>(data));
    case 86: return EventManagerAffirm(static_cast<afk_positionmanager_affirm_info*>(data));
    case 65:
    case 66: m_plain[static_cast<std::size_t>(type)] = *static_cast<uint8_t*>(data); return 0;
    case 68: {
        int32_t count = *static_cast<int32_t*>(data);
        QXTools::CReadWriteMutexLock lock(m_csCaptureChannel, true);
        if (m_vecCaptureChannel.empty() && count > 0) m_vecCaptureChannel.assign(static_cast<std::size_t>(count), nullptr);
        return 0;
    }
    case 69: m_pInfo69 = *static_cast<void**>(data); return 0;
    case 70: {
        auto* in = static_cast<afk_alarm_channel_counts*>(data);
        std::lock_guard<std::mutex> lock(m_csDevInfo);
        if (in->counts[0] != 0) m_stuDevInfo.alarminputcount = static_cast<uint32_t>(in->counts[0]);
        if (in->counts[1] != 0) m_stuDevInfo.alarmoutputcount = static_cast<uint32_t>(in->counts[1]);
        if (in->counts[2] != 0) m_plain[70] = in->counts[2];
        if (in->counts[3] != 0) m_plain[71] = in->counts[3];
        m_plain[67] = 1;
        return 0;
    }
    case 71: {
        QXTools::CReadWriteMutexLock lock(m_csConfigMembers, true);
        m_lstConfigMembers = *static_cast<std::list<std::string>*>(data);
        return 0;
    }
    case 74: {
        auto* rec = static_cast<afk_reg_subconn_info*>(data);
        if (rec->socket == nullptr) return 0;
        // A registered connection is taken only from the device's own
        // address; any other peer is refused and closed.
        if (!IsOwnPeer(rec->socket)) {
            SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Registered connection from a foreign address, id[%u]",
                    rec->connectionId);
            rec->socket->Disconnect();
            delete rec->socket;
            rec->socket = nullptr;
            return -1;
        }
        {
            QXTools::CReadWriteMutexLock lock(m_csAwaitSubConnId, true);
            bool awaited = false;
            for (auto it = m_lstAwaitSubConnId.begin(); it != m_lstAwaitSubConnId.end(); ++it) {
                if (*it == rec->connectionId) {
                    m_lstAwaitSubConnId.erase(it);
                    awaited = true;
                    SDK_LOG(kSource, SDKLOG_INFO, 0, "we find and erase id[%d]", static_cast<int>(rec->connectionId));
                    break;
                }
            }
            if (!awaited) m_lstAwaitSubConnId.push_back(rec->connectionId);
        }
        {
            QXTools::CReadWriteMutexLock lock(m_csSubConn, true);
            rec->socket->m_connectionId = static_cast<int>(rec->connectionId);
            m_lstTcpSubConn.push_back(rec->socket);
        }
        SetEventEx(m_evSubConn);
        return 0;
    }
    case 75: m_byInfo75 = *static_cast<uint8_t*>(data); return 0;
    case 76: {
        QXTools::CReadWriteMutexLock lock(m_csTargetMethods, true);
        m_lstTargetMethods = *static_cast<std::list<std::string>*>(data);
        return 0;
    }
    case 78: m_byInfo78 = *static_cast<uint8_t*>(data); return 0;
    case 79: std::memcpy(m_stuKeepAliveMode, data, sizeof m_stuKeepAliveMode); return 0;
    case 80: {
        const uint32_t id = *static_cast<uint32_t*>(data);
        bool arrived = false;
        {
            QXTools::CReadWriteMutexLock lock(m_csSubConn, true);
            for (CTcpSocket* s : m_lstTcpSubConn) arrived = arrived || s->m_connectionId == static_cast<int>(id);
            if (!arrived) {
                QXTools::CReadWriteMutexLock await(m_csAwaitSubConnId, true);
                m_lstAwaitSubConnId.push_back(id);
            }
        }
        if (arrived) {
            SetEventEx(m_evSubConn);
            SDK_LOG(kSource, SDKLOG_INFO, 0, "[%08x]sub connection is done earlier, we set it",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
        } else {
            SDK_LOG(kSource, SDKLOG_DEBUG, 0, "[%08x]sub socket is not coming yet",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
        }
        return 0;
    }
    case 81: {
        QXTools::CReadWriteMutexLock lock(m_csSpecialChannel, true);
        auto* in = static_cast<afk_special_channel*>(data);
        if (in != &m_stuSpecialChannel) m_stuSpecialChannel = *in;
        return 0;
    }
    case 83: {
        auto* in = static_cast<afk_info83*>(data);
        std::lock_guard<std::mutex> lock(m_csBlocks);
        if (in != &m_stuInfo83) m_stuInfo83 = *in;
        return 0;
    }
    case 85: {
        std::lock_guard<std::mutex> lock(m_csInfo85);
        m_byInfo85 = *static_cast<uint8_t*>(data);
        return 0;
    }
    case 93: {
        std::lock_guard<std::mutex> lock(m_csInfo93);
        m_byInfo93 = *static_cast<uint8_t*>(data);
        return 0;
    }
    case 94: m_bySubKeepAliveTime = *static_cast<uint8_t*>(data); return 0;
    case 95: m_bySubKeepAliveCount = *static_cast<uint8_t*>(data); return 0;
    default: break;
    }
    logUnsupported(type);
    return static_cast<int>(0x90001004);
}

// ---------------------------------------------------------------------------
// Channel opening

int CDvrDevice::device_channel_is_opened(int type, void* param)
{
    unsigned int key1 = 0;
    unsigned int key2 = 0;
    switch (type) {
    case 1:
        if (param == nullptr) return 0;
        key1 = static_cast<unsigned int>(static_cast<afk_media_channel_param_s*>(param)->conn.nConnectID);
        break;
    case 5:
        if (param == nullptr) return 0;
        key1 = static_cast<unsigned int>(static_cast<afk_preview_channel_param_s*>(param)->conn.nConnectID);
        break;
    case 6:
    case 9:
    case 12: break;
    case 16:
        logUnsupported(type);
        return 0;
    default:
        // The records of the other kinds arrive with their channels; until
        // then none of them can be open.
        return 0;
    }
    CDvrChannel* c = device_get_channel(type, key1, key2);
    if (c == nullptr) return 0;
    c->channel_decRef();
    return 1;
}

CDvrChannel* CDvrDevice::device_open_channel(int type, void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (device_channel_is_opened(type, param) != 0) {
        if (error != nullptr) *error = static_cast<int>(0x90001003);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90001003, "Channel is already open, type:%d", type);
        return nullptr;
    }
    switch (type) {
    case 1: return device_open_media_channel(param, error);
    case 5: return device_open_preview_channel(param, error);
    case 2: return device_open_search_channel(param, error);
    case 3: return device_open_download_channel(param, error);
    case 4: return device_open_upgrade_channel(param, error);
    case 6: return device_open_alarm_channel(param, error);
    case 7: return device_open_control_channel(param, error);
    case 8: return device_open_config_channel(param, error);
    case 9: return device_open_statisc_channel(error);
    case 10: return device_open_trans_channel(param, error);
    case 11: return device_open_talk_channel(param, error);
    case 12: return device_open_user_channel(param, error);
    case 17: return device_open_capture_channel(param, error);
    case 18: return device_open_gps_channel(param, error);
    case 19: return device_open_request_channel(param, error);
    case 22: return device_open_new_config_channel(param, error);
    case 34: return device_open_video_synopsis_channel(param, error);
    case 20: case 28: case 43: case 44: case 62: case 65: return device_open_json_channel(type, param, error);
    case 21: case 32: case 33: case 36: return device_open_load_picture_channel(type, param, error);
    case 50: case 52: case 53: case 60: return device_open_asyn_json_query_channel(type, param, error);
    case 23: return device_open_jsonsearchpic_channel(param, error);
    case 24: case 25: case 26: case 27: case 30: case 31: case 35: case 37: case 38: case 40: case 41: case 42:
    case 45: case 47: case 49: case 51: case 54: case 55: case 56: case 57: case 58: case 59: case 61: case 63:
    case 64:
        return device_open_attach_channel(type, param, error);
    default: break;
    }
    // The other kinds open through their own channels, which arrive with the
    // configuration, JSON, search, download and talk channels.
    if (error != nullptr) *error = static_cast<int>(0x90001004);
    SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported channel type:%d", type);
    return nullptr;
}

