// Device information by type (get and set), the choice of opener by channel
// type and the test whether a channel is open.
#include <cstring>
#include <new>
#include <string>

#include "netsdk/transport/dvrdevice/DvrChannel.h"
#include "netsdk/transport/dvrdevice/DvrChannels.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkBase.h"

namespace {

// Tag handed to each SDK_LOG call below, so that the log lines of this source can be told apart by
// one name.
const char* const kSource = "dvrdevice";

// Plain 32-bit values that get and set copy as they are.
bool isPlainGetSet(DeviceInfo type)
{
    // Membership here is enough for a type to work both ways: device_get_info and device_set_info
    // test this list before the switches that name types one by one, and the value lives in
    // m_plain under the type's own number. SystemValue6 and SystemValue9 are left out because a
    // set must also update the Attribute block, and ReloginCount because it can be read but not
    // set through device_set_info.
    switch (type) {
    case DeviceInfo::RecordProtocol: case DeviceInfo::CoreValue4: case DeviceInfo::TalkMode: case DeviceInfo::LoginByte31Bit3: case DeviceInfo::DecoderChannelCount: case DeviceInfo::CoreValue11: case DeviceInfo::CoreValue12: case DeviceInfo::LoginByte1: case DeviceInfo::RecordQueryContinues: case DeviceInfo::TalkChannel: case DeviceInfo::CoreValue32: case DeviceInfo::RecordStreamType: case DeviceInfo::LastLoginTime:
    case DeviceInfo::PicInPicAbility: case DeviceInfo::CoreValue50: case DeviceInfo::CoreValue51: case DeviceInfo::CoreValue52: case DeviceInfo::DigitalChannelCount: case DeviceInfo::TalkTransferMode: case DeviceInfo::SupportsF6: case DeviceInfo::RecordFilter: case DeviceInfo::TalkTalkChannel: case DeviceInfo::Busy:
        return true;
    default: return false;
    }
}

}  // namespace

// The blocks of the information types: each is copied whole, exactly its
// size, both ways (the login result only out).
std::size_t CDvrDevice::BlockSize(DeviceInfo type)
{
    // One table row: the type and the exact byte count that get and set must both use.
    struct Row {
        DeviceInfo type;
        std::size_t size;
    };
    // A caller's buffer must hold at least the size given here, since the copy has no other bound.
    // Where a size is a plain number, it has to be kept equal by hand to the structure the core
    // passes; the sizeof rows follow their structures by themselves.
    static constexpr Row kBlocks[] = {
        {DeviceInfo::TalkFormat, 72},
        {DeviceInfo::UserRights, 80},
        {DeviceInfo::AnswerCallback, 16},
        {DeviceInfo::ProgressCallback, 16},
        {DeviceInfo::CoreBlock27, 1040},
        {DeviceInfo::Description, sizeof(afk_login_device_type)},
        {DeviceInfo::Authorization, sizeof(authorization_info)},
        {DeviceInfo::DynamicRecord, sizeof(afk_dynamic_record)},
        {DeviceInfo::MacAddress, 6},
        {DeviceInfo::LoginParameters, sizeof(afk_connect_param_t)},
        {DeviceInfo::LoginResult, sizeof(afk_login_result)},
        {DeviceInfo::AbilityRecord, 2048},
        {DeviceInfo::CoreBlock61, 132},
        {DeviceInfo::RegistrationRecord, 68},
        {DeviceInfo::Attribute, 28},
    };
    // A linear search is enough for so short a table; the first row with the type wins, so a
    // second row for the same type would have no effect.
    for (const Row& r : kBlocks) {
        if (r.type == type) return r.size;
    }
    // Zero doubles as the answer "not a block": isBlock relies on it, and GetInfoBlock and
    // SetInfoBlock refuse a size of zero.
    return 0;
}

namespace {

// Blocks that get and set copy whole.
bool isBlock(DeviceInfo type)
{
    // LoginResult has a size in the table but is excluded, which makes it read-only:
    // device_get_info serves it by a case of its own, while a set falls through to the unsupported
    // answer.
    return type != DeviceInfo::LoginResult && CDvrDevice::BlockSize(type) != 0;
}

// Copies at most `limit` characters of a text and always terminates it
// (callers give buffers of limit + 1 bytes).
void copyBounded(char* out, const char* text, std::size_t limit)
{
    // strnlen stops at the limit, so a source without a terminator in its first `limit` bytes is
    // not read beyond them. With limit 31 and a text of 40 characters, 31 are copied and the
    // terminator goes to out[31], the last byte of a 32-byte buffer.
    std::size_t n = ::strnlen(text, limit);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// The short texts handed out: at most `limit` characters, the rest of those
// bytes cleared; a longer text is cut without a terminator, and nothing past
// the `limit` bytes is written.
void copyAtMost(char* out, const char* text, std::size_t limit) { std::strncpy(out, text, limit); }

// Used at the end of both device_get_info and device_set_info, for types that no branch took.
void logUnsupported(DeviceInfo type)
{
    SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported get type:%d", static_cast<int>(type));
}

}  // namespace

// Copies a stored block out under m_csBlocks, so a set on another thread cannot leave the caller
// with half old and half new bytes. Returns 0, or -1 with `data` untouched.
long CDvrDevice::GetInfoBlock(DeviceInfo type, void* data, std::size_t size)
{
    std::lock_guard<std::mutex> lock(m_csBlocks);
    // operator[] adds an empty vector for a type that was not stored before; its size of 0 then
    // fails the test below, so a missing block is reported as invalid instead of being read.
    const std::vector<unsigned char>& b = m_blocks[type];
    if (size == 0 || b.size() != size) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid block, type:%d, size:%d", static_cast<int>(type),
                static_cast<int>(size));
        return -1;
    }
    std::memcpy(data, b.data(), size);
    return 0;
}

// Overwrites a stored block in place and never resizes it: a block must already have its full size
// before the first set, or the call returns -1. Two types get extra treatment, DynamicRecord
// (merged field by field) and Attribute (mirrored into two plain values).
int CDvrDevice::SetInfoBlock(DeviceInfo type, const void* data, std::size_t size)
{
    std::lock_guard<std::mutex> lock(m_csBlocks);
    std::vector<unsigned char>& b = m_blocks[type];
    if (size == 0 || b.size() != size) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid block, type:%d, size:%d", static_cast<int>(type),
                static_cast<int>(size));
        return -1;
    }
    // A whole copy would overwrite the fields of the record that are not listed here, so the
    // stored record is read, the listed fields are replaced and the result is written back, all
    // under the one lock.
    if (type == DeviceInfo::DynamicRecord) {
        // Only the fields the core owns; the text stays terminated in its
        // 32 bytes.
        afk_dynamic_record in;
        // Both records go through memcpy into real objects because the block is held as raw bytes;
        // reading it through a cast pointer would break the language's aliasing rules.
        std::memcpy(&in, data, sizeof in);
        afk_dynamic_record own;
        std::memcpy(&own, b.data(), sizeof own);
        own.newConnectionId = in.newConnectionId;
        own.word3 = in.word3;
        own.word4 = in.word4;
        own.value = in.value;
        own.word7 = in.word7;
        // The limit is one less than the field, which leaves room for the terminator that
        // copyBounded writes even when the incoming text fills its field.
        copyBounded(own.text, in.text, sizeof own.text - 1);
        own.lastWord = in.lastWord;
        std::memcpy(b.data(), &own, sizeof own);
        return 0;
    }
    std::memcpy(b.data(), data, size);
    // Bytes 4 to 7 and 8 to 11 of the Attribute block are also served as SystemValue6 and
    // SystemValue9. They are refreshed here so both views agree; device_set_info does the reverse
    // when one of the two values is set. A change of the block's layout must be made in both
    // places.
    if (type == DeviceInfo::Attribute) {
        plain(DeviceInfo::SystemValue6) = static_cast<int32_t>(DvrPacket::GetU32(b.data() + 4));
        plain(DeviceInfo::SystemValue9) = static_cast<int32_t>(DvrPacket::GetU32(b.data() + 8));
    }
    return 0;
}

// Tries the plain values first, then the blocks, then the types with their own storage. The caller
// must pass a buffer of the kind the type expects, as `data` is cast without a check. Most types
// return 0 and write to `data`; ValidChannel, HasService, SupportsMethod and TableAddress give
// their answer as the return value.
long CDvrDevice::device_get_info(DeviceInfo type, void* data)
{
    // TableAddress is exempt because its `data` is a small number carried in the pointer, not an
    // address, so a null there is just the number 0.
    if (data == nullptr && type != DeviceInfo::TableAddress) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param, type:%d", static_cast<int>(type));
        return -1;
    }
    // These three can be read like the plain values, though setting them is handled differently or
    // not at all.
    if (isPlainGetSet(type) || type == DeviceInfo::SystemValue6 || type == DeviceInfo::SystemValue9 || type == DeviceInfo::ReloginCount) {
        *static_cast<int32_t*>(data) = plain(type).load();
        return 0;
    }
    // The size comes from the same table that isBlock looked at, so the call fails only when the
    // stored block is absent or has another length.
    if (isBlock(type)) return GetInfoBlock(type, data, BlockSize(type));
    switch (type) {
    case DeviceInfo::QueryAbility: {
        QXTools::CReadWriteMutexLock lock(m_csQueryAbility, true);
        *static_cast<uint32_t*>(data) = m_nQueryAbility;
        return 0;
    }
    case DeviceInfo::ProtocolVersion: *static_cast<int32_t*>(data) = m_nProtocolVersion.load(); return 0;
    case DeviceInfo::SessionId: *static_cast<uint32_t*>(data) = m_nSessionId.load(); return 0;
    // Writes exactly 63 bytes, so the buffer needs at least that many. A name of 63 characters or
    // more arrives without a terminator; a caller that needs one must keep a zeroed byte after
    // them.
    case DeviceInfo::DeviceTypeName: {
        std::lock_guard<std::mutex> lock(m_csDevInfo);
        copyAtMost(static_cast<char*>(data), m_stuDevInfo.szDevType, 63);
        return 0;
    }
    // Hands out table 0 whole, 512 bytes, under the same lock that a set of one entry takes. The
    // other five tables are reached by address through TableAddress.
    case DeviceInfo::EntryTable: {
        std::lock_guard<std::mutex> lock(m_csBlocks);
        std::memcpy(data, m_stuInfoTables[0].data(), 512);
        return 0;
    }
    case DeviceInfo::ConnectionState: *static_cast<int32_t*>(data) = m_nConnState.load(); return 0;
    // Asked of the main connection at each call and not stored, so it may differ from
    // ConnectionState, which holds what the core last set.
    case DeviceInfo::Online:
        *static_cast<int32_t*>(data) = m_pMainSocket != nullptr && m_pMainSocket->GetIsOnline() ? 1 : 0;
        return 0;
    case DeviceInfo::ShortUserName: copyAtMost(static_cast<char*>(data), m_szUser, 7); return 0;
    case DeviceInfo::ShortPassword: copyAtMost(static_cast<char*>(data), m_szPassword, 7); return 0;
    // Maps the number in `data` to a table: 1 gives index 4, 2 gives 1, 3 gives 2, 4 gives 3 and
    // 22 gives 5; other numbers return 0. The result points into the device object itself, so it
    // must not be used after the device is destroyed, and reads or writes through it do not take
    // m_csBlocks.
    case DeviceInfo::TableAddress: {
        const long table = reinterpret_cast<long>(data);
        int index = table == 1 ? 4 : table == 2 ? 1 : table == 3 ? 2 : table == 4 ? 3 : table == 22 ? 5 : -1;
        return index < 0 ? 0 : reinterpret_cast<long>(m_stuInfoTables[static_cast<std::size_t>(index)].data());
    }
    case DeviceInfo::LogoutOnClose: *static_cast<int32_t*>(data) = m_nLogoutOnClose.load(); return 0;
    case DeviceInfo::ShortAddress: copyAtMost(static_cast<char*>(data), m_szIp, 15); return 0;
    case DeviceInfo::Port: *static_cast<int32_t*>(data) = m_nPort; return 0;
    case DeviceInfo::ChannelCount: *static_cast<int32_t*>(data) = static_cast<int32_t>(m_stuDevInfo.channelcount); return 0;
    // The record is both input and output: its name selects the service and its method list is
    // replaced. An unknown service yields an empty list, so leftovers from an earlier query do not
    // survive.
    case DeviceInfo::ServiceMethods: {
        auto* rec = static_cast<afk_service_method_list*>(data);
        QXTools::CReadWriteMutexLock lock(m_csServiceMethods, false);
        auto it = m_mapServiceMethods.find(rec->name);
        rec->methods = it != m_mapServiceMethods.end() ? it->second.methods : std::list<std::string>{};
        return 0;
    }
    // Served here because isBlock excludes this type from the common path above.
    case DeviceInfo::LoginResult: return GetInfoBlock(type, data, sizeof(afk_login_result));
    case DeviceInfo::CompositeChannels: {
        // The caller receives a copy, never the device's own list: a set
        // replacing the list while a caller walked it freed the entries
        // under the walker. Nothing is written when there are none.
        std::lock_guard<std::mutex> lock(m_csBlocks);
        if (!m_lstCompositeChannels.empty()) {
            *static_cast<std::list<std::array<unsigned char, 132>>*>(data) = m_lstCompositeChannels;
        }
        return 0;
    }
    // Written as a 32-bit value although a set reads a single byte, so the buffer for get must be
    // four bytes wide.
    case DeviceInfo::CoreByte65:
    case DeviceInfo::CoreByte66: *static_cast<int32_t*>(data) = plain(type).load(); return 0;
    case DeviceInfo::CorePointer69: *static_cast<void**>(data) = m_pInfo69; return 0;
    // Gathers the record from two stores: the first two counts come from the device description,
    // the other two from m_plain cells. The cells of AlarmCounts, ConfigMembers and CloudLoginMark
    // serve only as storage for this record here; asking for ConfigMembers as a type gives the
    // list of names instead.
    case DeviceInfo::AlarmCounts: {
        std::lock_guard<std::mutex> lock(m_csDevInfo);
        auto* out = static_cast<AFK_ALARM_CHANNEL*>(data);
        out->counts[0] = static_cast<int32_t>(m_stuDevInfo.alarminputcount);
        out->counts[1] = static_cast<int32_t>(m_stuDevInfo.alarmoutputcount);
        out->counts[2] = plain(DeviceInfo::AlarmCounts).load();
        out->counts[3] = plain(DeviceInfo::ConfigMembers).load();
        out->valid = plain(DeviceInfo::CloudLoginMark).load() != 0 ? 1 : 0;
        return 0;
    }
    case DeviceInfo::ConfigMembers: {
        QXTools::CReadWriteMutexLock lock(m_csConfigMembers, false);
        *static_cast<std::list<std::string>*>(data) = m_lstConfigMembers;
        return 0;
    }
    case DeviceInfo::LoginByte23: *static_cast<uint8_t*>(data) = m_byInfo75.load(); return 0;
    case DeviceInfo::TargetMethods: {
        QXTools::CReadWriteMutexLock lock(m_csTargetMethods, true);
        *static_cast<std::list<std::string>*>(data) = m_lstTargetMethods;
        return 0;
    }
    case DeviceInfo::DesLoginFirst: *static_cast<uint8_t*>(data) = m_byInfo78.load(); return 0;
    case DeviceInfo::AwaitedSubConnections: {
        auto* out = static_cast<std::list<uint32_t>*>(data);
        out->clear();
        QXTools::CReadWriteMutexLock lock(m_csAwaitSubConnId, true);
        *out = m_lstAwaitSubConnId;
        return 0;
    }
    case DeviceInfo::SpecialChannels: {
        QXTools::CReadWriteMutexLock lock(m_csSpecialChannel, false);
        auto* out = static_cast<afk_special_channel*>(data);
        // A caller may pass the device's own record, and copying it onto itself is then skipped.
        if (out != &m_stuSpecialChannel) *out = m_stuSpecialChannel;
        return 0;
    }
    // Reads the channel number from `data` and answers by return value. With a channelcount of 16,
    // numbers 0 to 15 are valid at once; 16, or a negative number, is valid only when a special
    // channel carries it.
    case DeviceInfo::ValidChannel: {
        int32_t no = *static_cast<int32_t*>(data);
        if (no >= 0 && static_cast<uint32_t>(no) < m_stuDevInfo.channelcount) return 1;
        QXTools::CReadWriteMutexLock lock(m_csSpecialChannel, false);
        for (const afk_channel_info& c : m_stuSpecialChannel.channels) {
            if (c.channel == no) return 1;
        }
        return 0;
    }
    case DeviceInfo::CoreBlock83: {
        auto* out = static_cast<afk_info83*>(data);
        std::lock_guard<std::mutex> lock(m_csBlocks);
        if (out != &m_stuInfo83) *out = m_stuInfo83;
        return 0;
    }
    case DeviceInfo::TalkTransfer: {
        std::lock_guard<std::mutex> lock(m_csInfo85);
        *static_cast<uint8_t*>(data) = m_byInfo85;
        return 0;
    }
    // An empty name is answered with 0 before the map is searched.
    case DeviceInfo::HasService: {
        const char* name = static_cast<const char*>(data);
        if (*name == '\0') return 0;
        QXTools::CReadWriteMutexLock lock(m_csServiceMethods, false);
        return m_mapServiceMethods.count(name) != 0 ? 1 : 0;
    }
    case DeviceInfo::SupportsMethod: {
        std::string full = static_cast<const char*>(data);
        if (full.empty()) return 0;
        // The service is the part before the first dot: "abc.get" gives "abc". Without a dot, find
        // returns npos and the whole text is taken as the service name.
        std::string service = full.substr(0, full.find('.'));
        QXTools::CReadWriteMutexLock lock(m_csServiceMethods, false);
        // The method may be listed under its own service or under "system", so both lists are
        // searched. The comparison uses the full name with its service prefix, which means the
        // stored method names must carry that prefix too.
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
    case DeviceInfo::UserName: *static_cast<std::string*>(data) = m_szUser; return 0;
    case DeviceInfo::Password: *static_cast<std::string*>(data) = m_szPassword; return 0;
    case DeviceInfo::TalkWaitReply: {
        std::lock_guard<std::mutex> lock(m_csInfo93);
        *static_cast<uint8_t*>(data) = m_byInfo93;
        return 0;
    }
    default: break;
    }
    // An unsupported get returns 0 just like a successful one and leaves `data` as it was, so
    // callers cannot tell the two apart by the result. An unsupported set, by contrast, returns an
    // error code.
    logUnsupported(type);
    return 0;
}

// Handles types in two stages. The first switch holds commands and notices that do not use `data`,
// so they work with a null pointer; only after it is `data` checked, and the stores that read it
// follow.
int CDvrDevice::device_set_info(DeviceInfo type, void* data)
{
    switch (type) {
    case DeviceInfo::KeepAliveNow:
        if (m_pMainSocket != nullptr) m_pMainSocket->Heartbeat();
        // Sub-connections get a heartbeat of their own only from protocol level 6 on. The list
        // lock is held throughout, so none of them can be taken off the list while it is being
        // walked.
        if (m_nProtocolVersion.load() >= 6) {
            QXTools::CReadWriteMutexLock lock(m_csSubConn, false);
            for (CTcpSocket* s : m_lstTcpSubConn) s->Heartbeat();
        }
        return 0;
    // The three step types each run a single step of their task and pass its result back; progress
    // depends on the core calling them again and again. Without a main connection there is nothing
    // to drive and the answer is 0.
    case DeviceInfo::ReloginStep: return m_pMainSocket != nullptr ? ExecuteAllTask() : 0;
    case DeviceInfo::DynamicStep: return m_pMainSocket != nullptr ? ExecuteDynamicTask() : 0;
    case DeviceInfo::LoginStep: return m_pMainSocket != nullptr ? ExecuteLoginTask() : 0;
    // Drops requests, asynchronous queries and searches whose time has run out. Each group is
    // handled in three moves: take references under the lock, ask each channel without the lock,
    // then take the lock again to erase those that are done.
    case DeviceInfo::SweepTimeOuts: {
        for (Group g : {gRequest, gAsynQuery, gSearch}) {
            // Asked outside the list lock: asking may end the channel, and its
            // caller's callback may reach this list again.
            std::vector<CDvrChannel*> snapshot;
            {
                QXTools::CReadWriteMutexLock lock(m_lists[g].lock, false);
                for (CDvrChannel* c : m_lists[g].items) {
                    // The added reference keeps the channel alive once the lock is released. A
                    // channel that refuses the reference is left out of the sweep.
                    if (c != nullptr && c->channel_tryAddRef()) snapshot.push_back(c);
                }
            }
            for (CDvrChannel* c : snapshot) {
                unsigned char done = 0;
                c->channel_get_info(ChannelInfo::TimedOut, &done);
                bool removed = false;
                if (done != 0) {
                    // The list may have changed while the lock was free, so the channel is
                    // searched for again. `removed` becomes true only if this thread erased the
                    // entry; otherwise whoever removed it has dealt with the list's reference, and
                    // dropping it here too would release it twice.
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
                    // Sent after the erase and outside the lock, and only for asynchronous
                    // queries. It must come before the references are dropped, as the channel may
                    // be destroyed with the last of them.
                    if (g == gAsynQuery) c->afk_channel_s::set_info(c, ChannelInfo::EndRemoteQuery, nullptr);
                    c->channel_decRef();  // the list's reference
                }
                c->channel_decRef();  // the snapshot's
            }
        }
        return 0;
    }
    case DeviceInfo::CleanSockets: CleanDisConn(); return 0;
    // Accepted as known notices with nothing to do, which keeps them from ending in the
    // unsupported answer.
    case DeviceInfo::MediaConnectionChanged:
    case DeviceInfo::DownloadConnectionChanged: return 0;
    case DeviceInfo::SubConnectionLost:
        if (m_pMainSocket != nullptr) {
            // The dynamic task is started only when the main connection is up and the connection
            // state is 0; during a re-login the same state variable belongs to ExecuteAllTask and
            // must not be overwritten. The link count goes up in either case, as long as there is
            // a main connection.
            if (m_nProtocolVersion.load() > 5 && m_nConnState.load() == 0 && m_pMainSocket->GetIsOnline()) {
                m_nReloginState = ReloginState::FindStream;
            }
            ++m_nLinkCount;
        }
        return 0;
    default: break;
    }
    // Null is answered by type: the two talk flags return -1 without a log line, the listed types
    // treat it as nothing to store and return 0, and the rest log an error and return -1.
    if (data == nullptr) {
        switch (type) {
        case DeviceInfo::TalkTransfer:
        case DeviceInfo::TalkWaitReply: return -1;
        case DeviceInfo::DynamicRecord: case DeviceInfo::ServiceMethods: case DeviceInfo::CompositeChannels: case DeviceInfo::AlarmCounts: case DeviceInfo::TargetMethods: case DeviceInfo::KeepAliveMode: case DeviceInfo::RegisteredSubConnection: return 0;
        default:
            SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param, type:%d", static_cast<int>(type));
            return -1;
        }
    }
    if (isPlainGetSet(type) || type == DeviceInfo::SystemValue6 || type == DeviceInfo::SystemValue9) {
        const int32_t v = *static_cast<int32_t*>(data);
        plain(type) = v;
        if (type == DeviceInfo::SystemValue6 || type == DeviceInfo::SystemValue9) {
            std::lock_guard<std::mutex> lock(m_csBlocks);
            // Keeps the Attribute block in step with the single value: SystemValue6 goes to byte
            // 4, SystemValue9 to byte 8. The block must already have its size, since the write
            // goes straight into its bytes without a check.
            DvrPacket::SetU32(m_blocks[DeviceInfo::Attribute].data() + (type == DeviceInfo::SystemValue6 ? 4 : 8), static_cast<uint32_t>(v));
        }
        return 0;
    }
    if (isBlock(type)) return SetInfoBlock(type, data, BlockSize(type));
    switch (type) {
    case DeviceInfo::QueryAbility: {
        QXTools::CReadWriteMutexLock lock(m_csQueryAbility, true);
        // Bits are added, not replaced: setting 1 and later 4 leaves 5. No set through this type
        // can clear a bit.
        m_nQueryAbility |= *static_cast<uint32_t*>(data);
        return 0;
    }
    case DeviceInfo::ProtocolVersion: m_nProtocolVersion = *static_cast<int32_t*>(data); return 0;
    case DeviceInfo::SessionId: m_nSessionId = *static_cast<uint32_t*>(data); return 0;
    case DeviceInfo::DeviceTypeName: {
        // Bounded by the field; always terminated.
        std::lock_guard<std::mutex> lock(m_csDevInfo);
        copyBounded(m_stuDevInfo.szDevType, static_cast<const char*>(data), sizeof m_stuDevInfo.szDevType - 1);
        return 0;
    }
    case DeviceInfo::EntryTable: {
        const uint32_t v = *static_cast<uint32_t*>(data);
        // One word carries both index and value: 0x00050123 stores 0x0123 in entry 5, at byte 10
        // of table 0. The table has 512 bytes for 256 entries of two bytes, so an index above 255
        // is dropped without an error.
        const uint32_t index = v >> 16;
        if (index > 255) return 0;
        std::lock_guard<std::mutex> lock(m_csBlocks);
        DvrPacket::SetU16(m_stuInfoTables[0].data() + index * 2, static_cast<uint16_t>(v & 0xFFFF));
        return 0;
    }
    // Any new connection state, whatever its value, puts the re-login task back to its first step,
    // so a half-finished re-login does not go on with answers from the previous connection.
    case DeviceInfo::ConnectionState:
        m_nConnState = *static_cast<int32_t*>(data);
        m_nReloginState = ReloginState::SendLogin;
        return 0;
    case DeviceInfo::LogoutOnClose: m_nLogoutOnClose = *static_cast<int32_t*>(data); return 0;
    // Sets the step to continue from and runs it at once. The number is cast without a check, so
    // the caller must pass one of the ReloginState values.
    case DeviceInfo::ReloginFrom:
        m_nReloginState = static_cast<ReloginState>(*static_cast<int32_t*>(data));
        return m_pMainSocket != nullptr ? ExecuteAllTask() : 0;
    case DeviceInfo::DynamicReady: m_byInfo42 = *static_cast<int32_t*>(data) != 0 ? 1 : 0; return 0;
    case DeviceInfo::ServiceMethods: {
        auto* rec = static_cast<afk_service_method_list*>(data);
        QXTools::CReadWriteMutexLock lock(m_csServiceMethods, true);
        // Creates the entry on first use and otherwise replaces its methods as a whole; lists for
        // the same service are not merged.
        afk_service_method_list& e = m_mapServiceMethods[rec->name];
        e.name = rec->name;
        e.methods = rec->methods;
        return 0;
    }
    case DeviceInfo::CompositeChannels: {
        auto* in = static_cast<afk_composite_channel_set*>(data);
        std::lock_guard<std::mutex> lock(m_csBlocks);
        // The old list is dropped first, so a set with a null `entries` or a count of zero or less
        // empties it. The source must hold `count` records of 132 bytes back to back; record 2
        // starts at byte 264.
        m_lstCompositeChannels.clear();
        for (int i = 0; in->entries != nullptr && i < in->count; ++i) {
            std::array<unsigned char, 132> e{};
            std::memcpy(e.data(), in->entries + static_cast<std::size_t>(i) * 132, 132);
            m_lstCompositeChannels.push_back(e);
        }
        return 0;
    }
    case DeviceInfo::AutoReconnect: m_byAutoReconnect = *static_cast<uint8_t*>(data); return 0;
    case DeviceInfo::PositionAffirm: return PositionManagerAffirm(static_cast<afk_positionmanager_affirm_info*>(data));
    case DeviceInfo::EventAffirm: return EventManagerAffirm(static_cast<afk_positionmanager_affirm_info*>(data));
    case DeviceInfo::CoreByte65:
    // Reads one byte and widens it to the 32-bit cell that get returns.
    case DeviceInfo::CoreByte66: plain(type) = *static_cast<uint8_t*>(data); return 0;
    case DeviceInfo::CaptureSlots: {
        int32_t count = *static_cast<int32_t*>(data);
        QXTools::CReadWriteMutexLock lock(m_csCaptureChannel, true);
        // Only the first positive count takes effect. The slots hold channel pointers by index, so
        // a later count neither resizes nor clears the vector and channels already registered keep
        // their places.
        if (m_vecCaptureChannel.empty() && count > 0) m_vecCaptureChannel.assign(static_cast<std::size_t>(count), nullptr);
        return 0;
    }
    case DeviceInfo::CorePointer69: m_pInfo69 = *static_cast<void**>(data); return 0;
    case DeviceInfo::AlarmCounts: {
        // A zero count means "not known" and leaves the old value: {8, 0, 0, 2} sets the alarm
        // inputs to 8 and the fourth count to 2, and keeps the other two. Consequently a count
        // cannot be reset to zero this way. The mark set at the end makes later gets report the
        // record as valid.
        auto* in = static_cast<AFK_ALARM_CHANNEL*>(data);
        std::lock_guard<std::mutex> lock(m_csDevInfo);
        if (in->counts[0] != 0) m_stuDevInfo.alarminputcount = static_cast<uint32_t>(in->counts[0]);
        if (in->counts[1] != 0) m_stuDevInfo.alarmoutputcount = static_cast<uint32_t>(in->counts[1]);
        if (in->counts[2] != 0) plain(DeviceInfo::AlarmCounts) = in->counts[2];
        if (in->counts[3] != 0) plain(DeviceInfo::ConfigMembers) = in->counts[3];
        plain(DeviceInfo::CloudLoginMark) = 1;
        return 0;
    }
    case DeviceInfo::ConfigMembers: {
        QXTools::CReadWriteMutexLock lock(m_csConfigMembers, true);
        m_lstConfigMembers = *static_cast<std::list<std::string>*>(data);
        return 0;
    }
    // Takes over a connection that the device itself opened. The socket passes to this object: on
    // success it joins the sub-connection list, on refusal it is deleted and the record's pointer
    // cleared so the caller does not use it again.
    case DeviceInfo::RegisteredSubConnection: {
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
            // Arrival and expectation can come in either order. An id already in the list was
            // expected, and its entry is used up; an id not found there is added. The lock ends
            // with this block, before m_csSubConn is taken, because AwaitedSubConnections takes
            // the two in the opposite order and holding both here could deadlock.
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
            // The id is set before the socket joins the list, since searches under this lock find
            // sub-connections by that id.
            rec->socket->m_connectionId = static_cast<int>(rec->connectionId);
            m_lstTcpSubConn.push_back(rec->socket);
        }
        // Signalled only after the socket is in the list, so a thread woken by the event can find
        // it there.
        SetEventEx(m_evSubConn);
        return 0;
    }
    case DeviceInfo::LoginByte23: m_byInfo75 = *static_cast<uint8_t*>(data); return 0;
    case DeviceInfo::TargetMethods: {
        QXTools::CReadWriteMutexLock lock(m_csTargetMethods, true);
        m_lstTargetMethods = *static_cast<std::list<std::string>*>(data);
        return 0;
    }
    case DeviceInfo::DesLoginFirst: m_byInfo78 = *static_cast<uint8_t*>(data); return 0;
    // Copies exactly 8 bytes, the size of the member, so the caller's buffer must hold at least
    // that many.
    case DeviceInfo::KeepAliveMode: std::memcpy(m_stuKeepAliveMode, data, sizeof m_stuKeepAliveMode); return 0;
    // The other half of the meeting with RegisteredSubConnection: the core says which id it is
    // about to wait for. If that connection is already in the list, the event is set at once,
    // otherwise the wait would run out for something that has already happened.
    case DeviceInfo::AwaitedSubConnections: {
        const uint32_t id = *static_cast<uint32_t*>(data);
        bool arrived = false;
        {
            QXTools::CReadWriteMutexLock lock(m_csSubConn, true);
            for (CTcpSocket* s : m_lstTcpSubConn) arrived = arrived || s->m_connectionId == static_cast<int>(id);
            if (!arrived) {
                // Taken while m_csSubConn is still held, so no socket can join the list between
                // the search and the note that its id is awaited. The order is m_csSubConn first,
                // then m_csAwaitSubConnId; other code holding both must keep it.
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
    case DeviceInfo::SpecialChannels: {
        QXTools::CReadWriteMutexLock lock(m_csSpecialChannel, true);
        auto* in = static_cast<afk_special_channel*>(data);
        if (in != &m_stuSpecialChannel) m_stuSpecialChannel = *in;
        return 0;
    }
    case DeviceInfo::CoreBlock83: {
        auto* in = static_cast<afk_info83*>(data);
        std::lock_guard<std::mutex> lock(m_csBlocks);
        if (in != &m_stuInfo83) m_stuInfo83 = *in;
        return 0;
    }
    case DeviceInfo::TalkTransfer: {
        std::lock_guard<std::mutex> lock(m_csInfo85);
        m_byInfo85 = *static_cast<uint8_t*>(data);
        return 0;
    }
    case DeviceInfo::TalkWaitReply: {
        std::lock_guard<std::mutex> lock(m_csInfo93);
        m_byInfo93 = *static_cast<uint8_t*>(data);
        return 0;
    }
    case DeviceInfo::SubKeepAliveTime: m_bySubKeepAliveTime = *static_cast<uint8_t*>(data); return 0;
    case DeviceInfo::SubKeepAliveInterval: m_bySubKeepAliveCount = *static_cast<uint8_t*>(data); return 0;
    default: break;
    }
    logUnsupported(type);
    return static_cast<int>(0x90001004);
}

// ---------------------------------------------------------------------------
// Channel opening

namespace {

// The registry keys that the open record of a kind would be found by.
struct OpenKeys {
    // The default makes an empty OpenKeys mean "do not look", which is what keysOf returns for
    // kinds without a key and for a null parameter.
    bool check = false;  // false: the kind is never found open
    unsigned int key1 = 0;
    unsigned int key2 = 0;
};

// A bare cast: the caller must have ruled out null and must name the record type that belongs to
// the channel kind.
template <typename Record>
const Record* record(void* param)
{
    return static_cast<const Record*>(param);
}

// Turns an opening record into the two keys that device_get_channel searches by. The keys have to
// match what that lookup compares for the kind, or an open channel would go unnoticed and be
// opened twice.
OpenKeys keysOf(ChannelKind kind, void* param)
{
    using K = ChannelKind;
    // Converts signed fields to the unsigned key type; a value of -1 becomes 4294967295 and still
    // compares equal to the same conversion elsewhere.
    const auto u = [](int32_t v) { return static_cast<unsigned int>(v); };
    switch (kind) {
    // These kinds are found without any key from the record, so they are settled before the null
    // test and are checked even when no parameter was given.
    case K::Alarm:
    case K::Statistics:
    case K::User: return {true, 0, 0};
    default: break;
    }
    if (param == nullptr) return {};
    switch (kind) {
    case K::Media: return {true, u(record<afk_media_channel_param_s>(param)->conn.nConnectID), 0};
    case K::Preview: return {true, u(record<afk_preview_channel_param_s>(param)->conn.nConnectID), 0};
    case K::Search: {
        const auto* p = record<afk_search_channel_param_s>(param);
        return {true, u(static_cast<int32_t>(p->queryType)), u(p->subtype)};
    }
    case K::Download:
    // The connection id goes into the second key for downloads, unlike live and preview streams,
    // where it is the first.
    case K::SynopsisDownload: return {true, 0, u(record<afk_download_channel_param_s>(param)->conn.nConnectID)};
    case K::Upgrade: {
        const auto* p = record<afk_upgrade_channel_param_s>(param);
        return {true, u(static_cast<int32_t>(p->mode)), p->handle};
    }
    case K::Control:
        // Only the control word that takes the control slot is registered.
        return record<afk_control_channel_param_s>(param)->type == kRegisteredControl ? OpenKeys{true, 0, 0}
                                                                                      : OpenKeys{};
    case K::Config: return {true, static_cast<unsigned int>(record<afk_config_channel_param_s>(param)->kind), 0};
    case K::Talk: return {true, u(record<afk_talk_channel_param_s>(param)->no), 0};
    case K::Capture: return {true, u(record<afk_snap_channel_param_s>(param)->no), 0};
    case K::Gps: return {true, u(record<afk_gps_channel_param_s>(param)->words[kGpsSubscriptionWord]), 0};
    default: return {};
    }
}

}  // namespace

// Returns 1 when a channel matching the record is registered, else 0. Zero also covers "cannot
// tell", such as a null parameter or a kind without keys, so it does not promise that an opening
// will succeed.
int CDvrDevice::device_channel_is_opened(ChannelKind kind, void* param)
{
    if (kind == ChannelKind::Transparent) {
        // Its own scan: the serial port kind as a whole.
        if (param == nullptr) return 0;
        const uint32_t port = record<afk_trans_channel_param_s>(param)->port;
        QXTools::CReadWriteMutexLock lock(m_lists[gTrans].lock, false);
        for (CDvrChannel* c : m_lists[gTrans].items) {
            // One open channel of a port kind blocks further ones of that kind, whatever the rest
            // of their records says.
            if (c != nullptr && static_cast<CDvrTransChannel*>(c)->PortKind() == port) return 1;
        }
        return 0;
    }
    if (kind >= ChannelKind{13} && kind <= ChannelKind{16}) {
        SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported channel type:%d", static_cast<int>(kind));
        return 0;
    }
    const OpenKeys keys = keysOf(kind, param);
    if (!keys.check) return 0;
    CDvrChannel* c = device_get_channel(kind, keys.key1, keys.key2);
    if (c == nullptr) return 0;
    // device_get_channel returns the channel with a reference added; only its existence matters
    // here, so the reference is given back at once. Without this the channel would never be
    // destroyed.
    c->channel_decRef();
    return 1;
}

// Single entry for opening a channel: refuse a duplicate, then hand over to the opener of the
// kind. Returns null on failure, with the reason in `error` when the caller gave one.
CDvrChannel* CDvrDevice::device_open_channel(ChannelKind kind, void* param, int* error)
{
    using K = ChannelKind;
    if (error != nullptr) *error = 0;
    // The kinds answered by key (a query, a configuration word, the user
    // list) register and send at once: for them the check that no channel
    // holds the key and the registration are one step, else two callers
    // opening the same key together would both register, the device's answer
    // would reach only the first and the other would wait out its time.
    std::unique_lock<std::mutex> byKey(m_csOpenByKey, std::defer_lock);
    // The guard is released when this function returns, so the lock covers the opener as well. The
    // mutex is not recursive: an opener of these three kinds must not open another of them through
    // this method on the same thread.
    if (kind == K::Search || kind == K::Config || kind == K::User) byKey.lock();
    if (device_channel_is_opened(kind, param) != 0) {
        if (error != nullptr) *error = static_cast<int>(0x90001003);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90001003, "Channel is already open, type:%d", static_cast<int>(kind));
        return nullptr;
    }
    switch (kind) {
    case K::Media: return device_open_media_channel(param, error);
    case K::Preview: return device_open_preview_channel(param, error);
    case K::Search: return device_open_search_channel(param, error);
    case K::Download: return device_open_download_channel(param, error);
    case K::Upgrade: return device_open_upgrade_channel(param, error);
    case K::Alarm: return device_open_alarm_channel(param, error);
    case K::Control: return device_open_control_channel(param, error);
    case K::Config: return device_open_config_channel(param, error);
    case K::Statistics: return device_open_statisc_channel(error);
    case K::Transparent: return device_open_trans_channel(param, error);
    case K::Talk: return device_open_talk_channel(param, error);
    case K::User: return device_open_user_channel(param, error);
    case K::Capture: return device_open_capture_channel(param, error);
    case K::Gps: return device_open_gps_channel(param, error);
    case K::Request: return device_open_request_channel(param, error);
    case K::NewConfig: return device_open_new_config_channel(param, error);
    case K::SynopsisDownload: return device_open_video_synopsis_channel(param, error);
    case K::JsonFileFind: return device_open_jsonsearchpic_channel(param, error);
    default: break;
    }
    // Kinds not named above are sorted by family. These tests come before the look at the registry
    // place, since that place alone does not tell a picture loading kind from an attach kind.
    if (IsJsonCallKind(kind)) return device_open_json_channel(kind, param, error);
    if (IsLoadPictureKind(kind)) return device_open_load_picture_channel(kind, param, error);
    if (IsAsyncQueryKind(kind)) return device_open_asyn_json_query_channel(kind, param, error);
    const Where w = Locate(kind);
    // What is left in the picture loading group at this point is opened as an attach channel. A
    // new kind that Locate puts in this group will therefore land here unless an earlier test
    // claims it.
    if (w.place == pList && w.index == gLoadPicture) return device_open_attach_channel(kind, param, error);
    if (error != nullptr) *error = static_cast<int>(0x90001004);
    SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported channel type:%d", static_cast<int>(kind));
    return nullptr;
}
