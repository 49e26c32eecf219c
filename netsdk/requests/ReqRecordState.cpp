/*
 * Describes the record manager and cluster requests as constant rows, which the request classes
 * hand to their shared base along with the struct a reply is read into. The per-channel recording
 * state has a list of varying length, so its row names no fields and the reply is decoded by hand
 * into a vector. That vector is then flattened to one byte per channel on demand, so the reply has
 * to be decoded before the states are asked for.
 */
#include "netsdk/requests/ReqRecordState.h"

#include <algorithm>
#include <cstring>

#include "netsdk/requests/ParamConvert.h"

namespace domain::record {

namespace {
const Field kWholeFields[] = {DOMAIN_FIELD(WholeState, state, "state", Int32)};
// A word's position is its numeric state, so "master" gives 2. The empty first entry reserves 0
// for text that matches no word; reordering the list would change the values callers receive.
const char* const kClusterWords[] = {"", "idle", "master", "slave"};
const WordTable kClusterTable = {kClusterWords, 4, false};
const Field kClusterFields[] = {
    DOMAIN_FIELD(tagNET_CLUSTER_STATE_INFO, nState, "Current", Word, Place::Params, &kClusterTable)};
constexpr Envelope P = Envelope::Plain;
}  // namespace

const Row kManagerInstance = {"recordManager.factory.instance", P, ObjectRule::Instance, nullptr, 0, nullptr, 0,
                              nullptr, ReplyRule::ObjectId};
const Row kManagerDestroy = {"recordManager.destroy", P, ObjectRule::Destroy, nullptr, 0, nullptr, 0, nullptr,
                             ReplyRule::Envelope};
const Row kStateAll = {"recordManager.getStateAll", P, ObjectRule::Work, nullptr, 0, nullptr, 0, nullptr,
                       ReplyRule::ResultTrue};
const Row kWholeState = {"recordManager.getWholeState", P, ObjectRule::None, nullptr, 0, kWholeFields, 1, "params",
                         ReplyRule::Envelope};
const Row kClusterInstance = {"cluster.factory.instance", P, ObjectRule::Instance, nullptr, 0, nullptr, 0, nullptr,
                              ReplyRule::ObjectId};
const Row kClusterDestroy = {"cluster.destroy", P, ObjectRule::Destroy, nullptr, 0, nullptr, 0, nullptr,
                             ReplyRule::Envelope};
// The dotted path leads to the object holding "Current", so the field table needs just the
// member's own name.
const Row kClusterState = {"cluster.getState", P, ObjectRule::Work, nullptr, 0, kClusterFields, 1, "params.states",
                           ReplyRule::ResultTrue};

}  // namespace domain::record

bool CReqRecordState::OnDeserialize(const NetSDK::Json::Value& reply)
{
    if (!domain::isObjectReply(reply)) return false;
    const NetSDK::Json::Value& result = reply["result"];
    // A refused reply returns before the list is cleared, so states from an earlier reply survive
    // it.
    if (!result.asBool()) return false;
    // Cleared ahead of the shape checks below: an accepted reply without a usable list leaves no
    // channels instead of stale ones.
    m_states.clear();
    const NetSDK::Json::Value& params = reply["params"];
    if (!domain::isObjectReply(params)) return true;
    const NetSDK::Json::Value& list = params["state"];
    if (!list.isArray()) return true;
    static const char* const kStreams[] = {"Main", "Extra1", "Extra2", "Extra3"};
    for (NetSDK::Json::ArrayIndex i = 0; i < list.size(); ++i) {
        tagNET_RECORD_STATE_DETAIL d{};
        d.dwSize = sizeof d;
        const NetSDK::Json::Value& e = list[i];
        // Same order as kStreams, because one index picks both the JSON name and the flag it
        // fills.
        uint8_t* flags[] = {&d.bMain, &d.bExtra1, &d.bExtra2, &d.bExtra3};
        if (domain::isObjectReply(e)) {
            for (int s = 0; s < 4; ++s) {
                const NetSDK::Json::Value& stream = e[kStreams[s]];
                if (!domain::isObjectReply(stream)) continue;
                const NetSDK::Json::Value& state = stream["State"];
                // Read as a signed number: a real is truncated, a boolean is 0
                // or 1, anything else 0.
                *flags[s] = state.asInt() != 0 ? 1 : 0;
            }
        }
        // Pushed even for an element that is not an object, so that a position in the vector stays
        // the channel's position in the reply.
        m_states.push_back(d);
    }
    return true;
}

// With 4 channels and a length of 16, count becomes 4 and the other 12 bytes stay zero; with 16
// channels and a length of 4, the last 12 are dropped. On a 0 return, count is left untouched.
int CReqRecordState::GetRecordState(char* buffer, int length, int& count) const
{
    if (buffer == nullptr || length < 1) return 0;
    std::memset(buffer, 0, static_cast<std::size_t>(length));
    count = static_cast<int>(std::min<std::size_t>(m_states.size(), static_cast<std::size_t>(length)));
    for (int i = 0; i < count; ++i) {
        const tagNET_RECORD_STATE_DETAIL& d = m_states[static_cast<std::size_t>(i)];
        buffer[i] = static_cast<char>(d.bMain || d.bExtra1 || d.bExtra2 ? 1 : d.bExtra3);
    }
    return 1;
}

void CReqRecordState::InterfaceParamConvert(const tagNET_RECORD_STATE_DETAIL* src, tagNET_RECORD_STATE_DETAIL* dst)
{
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::block(offsetof(tagNET_RECORD_STATE_DETAIL, bMain), 1),
        ParamConvert::block(offsetof(tagNET_RECORD_STATE_DETAIL, bExtra1), 1),
        ParamConvert::block(offsetof(tagNET_RECORD_STATE_DETAIL, bExtra2), 1),
        ParamConvert::block(offsetof(tagNET_RECORD_STATE_DETAIL, bExtra3), 1),
    };
    ParamConvert::Convert(src, dst, kMembers);
}

void CReqClusterGetState::InterfaceParamConvert(const tagNET_CLUSTER_STATE_INFO* src, tagNET_CLUSTER_STATE_INFO* dst)
{
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::block(offsetof(tagNET_CLUSTER_STATE_INFO, nState), sizeof(int32_t))};
    ParamConvert::Convert(src, dst, kMembers);
}
