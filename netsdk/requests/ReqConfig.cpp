/*
 * Builds configManager requests and reads their replies in two ways. CReqConfig serves several
 * kinds: Serialize writes the whole text, and Deserialize picks a reader by m_requestKind that
 * fills the structure behind pParam. That pointer is untyped, so the caller must exchange the
 * input structure for the output structure between the two calls. The other classes fill in only
 * their own "params" on top of IREQ, and those that read a reply keep the result in members such
 * as lstNames and lstComposite.
 */
#include "netsdk/requests/ReqConfig.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "netsdk/requests/ParamConvert.h"
#include "netsdk/transport/platform/SdkBase.h"
#include "netsdk/transport/platform/SdkText.h"

using NetSDK::Json::Value;

namespace {

// Option names of a deletion reply; entry j is bit 1 << j.
const char* const kDeleteOptions[] = {"NeedRestart", "NeedReboot", "WriteFileError", "CapsNotSupport",
                                      "ValidateFailed"};
static_assert(std::size(kDeleteOptions) == 5, "one option per QX_CFG_OPTION_* bit");

// The most options of one reply that are looked at.
constexpr unsigned kMaxDeleteOptions = 32;

// The position of a name is the code StreamTypeStrToInt returns, so a new name belongs at the end.
const char* const kStreamTypes[] = {"Main", "Extra1", "Extra2", "Extra3", "Snapshot", "Object"};

bool isArrayValue(const Value& v)
{
    return v.type() == NetSDK::Json::arrayValue;
}

// Sets bits and clears none, so dwOptionMask must start at 0 to describe this reply alone.
// "NeedReboot" and "ValidateFailed" give 2 | 16 = 18; unknown words are passed over.
void readDeleteOptions(const Value& options, tagNET_OUT_DELETECFG& out)
{
    const unsigned count = std::min(options.size(), kMaxDeleteOptions);
    for (unsigned i = 0; i < count; ++i) {
        const std::string word = options[i].asString();
        for (std::size_t j = 0; j < std::size(kDeleteOptions); ++j) {
            if (_stricmp(word.c_str(), kDeleteOptions[j]) == 0) {
                // Or, not add: adding an option's bit again for a repeated
                // option carried into the next bit and reported an option the
                // device never gave (NeedRestart twice read as NeedReboot).
                out.dwOptionMask |= 1u << j;
            }
        }
    }
}

void readMemberNames(const Value& names, tagCFG_MEMBER_NAMES_OUT& out)
{
    const uint32_t count = std::min(names.size(), out.nMaxNameNum);
    // This is the number of names that fit, not the number sent: 10 names with nMaxNameNum 4 give
    // 4. It is set even when pstNames is null and nothing is stored.
    out.nRetNameNum = count;
    for (uint32_t i = 0; i < count && out.pstNames != nullptr; ++i) {
        tagCFG_MEMBER_NAME& slot = out.pstNames[i];
        slot.dwSize = sizeof(tagCFG_MEMBER_NAME);
        // nNameLen is the buffer size on the way in and the bytes copied on the way out: "abc"
        // with a buffer of 8 leaves 4. It must be set again before the same array is used for
        // another reply.
        const std::string name = names[i].asString();
        // The name and its terminator, cut to the caller's buffer: a name
        // longer than the buffer fills it without a terminator, and nNameLen
        // says how many bytes came.
        slot.nNameLen = std::min<uint32_t>(slot.nNameLen, static_cast<uint32_t>(name.size() + 1));
        if (slot.pszName == nullptr) {
            // No buffer to write into: nothing is copied.
            slot.nNameLen = 0;
            continue;
        }
        std::memcpy(slot.pszName, name.c_str(), slot.nNameLen);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// CReqConfig

char* CReqConfig::Serialize(int& length)
{
    Value root;
    // Puts a null "params" into the text, so the key is there even when neither branch below fills
    // it.
    root["params"] = Value();
    // The cast comes before the kind is looked at, but the pointer is read only in the two
    // branches whose input is this structure.
    const auto* in = static_cast<const tagNET_IN_DELETECFG*>(pParam);
    if (m_requestKind == QX_REQ_CONFIG_DELETE) {
        root["method"] = "configManager.deleteConfig";
        root["params"]["name"] = in != nullptr && in->szCommand != nullptr ? in->szCommand : "";
    } else if (m_requestKind == QX_REQ_CONFIG_MEMBER_NAMES) {
        root["method"] = "configManager.getMemberNames";
        root["params"]["name"] = in != nullptr && in->szCommand != nullptr ? in->szCommand : "";
    }
    root["object"] = m_objectId;
    root["id"] = m_requestIdBase;
    root["session"] = m_sessionId;
    m_text = root.toFastString();
    length = static_cast<int>(m_text.size());
    return m_text.data();
}

int CReqConfig::Deserialize(const char* text, int)
{
    // Turning other kinds away before parsing leaves the object unchanged for them.
    if (m_requestKind != QX_REQ_CONFIG_DELETE && m_requestKind != QX_REQ_CONFIG_MEMBER_NAMES &&
        m_requestKind != QX_REQ_CONFIG_MULTICAST) {
        return 0;
    }
    Value reply;
    if (!ParseReply(text, reply)) {
        return 0;
    }
    const Value& result = reply["result"];
    // A false result also gives respond type 0; the refusal shows only in ResultValue(). Without
    // "result" both members keep their values from before.
    if (!result.isNull()) {
        m_respondTypeEx = 0;
        m_value2 = result.asBool() ? 1 : 0;
    }
    const Value& params = reply["params"];
    // The result is not tested here, so a refused deletion can still deliver its options.
    switch (m_requestKind) {
    case QX_REQ_CONFIG_DELETE:
        if (!params["options"].isNull() && pParam != nullptr) {
            readDeleteOptions(params["options"], *static_cast<tagNET_OUT_DELETECFG*>(pParam));
        }
        break;
    case QX_REQ_CONFIG_MEMBER_NAMES:
        if (!params["names"].isNull() && pParam != nullptr) {
            readMemberNames(params["names"], *static_cast<tagCFG_MEMBER_NAMES_OUT*>(pParam));
        }
        break;
    // Only the multicast kind can arrive here, since the check at the top let three kinds through.
    default:
        if (!params["table"].isNull() && pParam != nullptr) {
            MulticastParse(reply, static_cast<tagCFG_MULTICASTS_INFO_OUT*>(pParam));
        }
        break;
    }
    return 1;
}

int CReqConfig::MulticastParse(const Value& reply, tagCFG_MULTICASTS_INFO_OUT* out)
{
    const Value& table = reply["params"]["table"];
    if (table.isNull() || out == nullptr) {
        return 0;
    }
    const std::pair<const char*, tagCFG_MULTICASTS_INFO*> groups[] = {
        {"TS", &out->stuTSMulticast},
        {"RTP", &out->stuRTPMulticast},
        {"QXII", &out->stuQXIIMulticast},
        {"RTPAudio", &out->stuRTPAudioMulticast},
    };
    for (const auto& [key, info] : groups) {
        // A group that is missing or not an array leaves its block untouched, its size and count
        // included. The function returns 1 even if that holds for all four.
        if (isArrayValue(table[key])) {
            _MulticastParse(table[key], *info);
        }
    }
    return 1;
}

void CReqConfig::_MulticastParse(const Value& array, tagCFG_MULTICASTS_INFO& info)
{
    info.dwSize = sizeof(tagCFG_MULTICASTS_INFO);
    // Entries beyond the limit are dropped, and nCount says how many were kept.
    const uint32_t count = std::min<uint32_t>(array.size(), QX_MAX_MULTICAST_NUM);
    info.nCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        const Value& e = array[i];
        tagCFG_MULTICAST_INFO& entry = info.stuMulticast[i];
        entry.dwSize = sizeof(tagCFG_MULTICAST_INFO);
        entry.bEnable = e["Enable"].asBool() ? 1 : 0;
        entry.nPort = e["Port"].asInt();
        entry.nChannelID = e["Channel"].asInt();
        const std::string stream = e["StreamType"].asString();
        // A missing type is passed on as a null pointer and gives 0, the same code as "Main".
        entry.nStreamType = StreamTypeStrToInt(e["StreamType"].isNull() ? nullptr : stream.c_str());
        parseUtf8JasonToAssic(e["LocalAddr"], entry.szLocalAddr, sizeof entry.szLocalAddr);
        parseUtf8JasonToAssic(e["MulticastAddr"], entry.szMulticastAddr, sizeof entry.szMulticastAddr);
    }
}

int StreamTypeStrToInt(const char* name)
{
    // The comparison below needs a real string, so null is answered first.
    if (name == nullptr) {
        return 0;
    }
    for (std::size_t i = 0; i < std::size(kStreamTypes); ++i) {
        if (_stricmp(name, kStreamTypes[i]) == 0) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The configManager requests on the common envelope

bool CReqConfigGetMemberNames::OnSerialize(Value& root)
{
    root["params"]["name"] = pszName != nullptr ? pszName : "";
    return true;
}

bool CReqConfigGetMemberNames::OnDeserialize(const Value& reply)
{
    if (!reply["result"].asBool()) {
        return false;
    }
    // The list is emptied only after the result was found true, so a refused reply leaves the
    // names of an earlier one in place. A success without an array leaves it empty.
    lstNames.clear();
    const Value& names = reply["params"]["names"];
    if (isArrayValue(names)) {
        for (const Value& name : names) {
            lstNames.push_back(name.asString());
        }
    }
    return true;
}

bool CReqConfigMonitorWall::OnSerialize(Value& root)
{
    root["params"]["name"] = "MonitorWall";
    return true;
}

bool CReqConfigMonitorWall::OnDeserialize(const Value& reply)
{
    // A set request reads nothing from its reply and leaves lstComposite as it was.
    if (!bGet) {
        return true;
    }
    lstComposite.clear();
    const Value& table = reply["params"]["table"];
    if (!isArrayValue(table)) {
        return true;
    }
    for (const Value& wall : table) {
        // Only an explicit false skips a wall; one without "Enable" counts as enabled.
        if (wall.isMember("Enable") && !wall["Enable"].asBool()) {
            continue;
        }
        const Value& blocks = wall["Blocks"];
        if (!isArrayValue(blocks)) {
            continue;
        }
        for (const Value& block : blocks) {
            // Each block gives one entry with its wall's name repeated, in table order: two
            // enabled walls with 2 and 3 blocks give five entries.
            QXComposite composite;
            composite.strMonitorWallName = wall["Name"].asString();
            composite.strCompositeID = block["CompositeID"].asString();
            lstComposite.push_back(composite);
        }
    }
    return true;
}

void CReqConfigMonitorWall::InterfaceParamConvert(const tagQX_COMPOSITE_CHANNEL* from, tagQX_COMPOSITE_CHANNEL* to)
{
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::text(offsetof(tagQX_COMPOSITE_CHANNEL, szMonitorWallName), 64),
        ParamConvert::text(offsetof(tagQX_COMPOSITE_CHANNEL, szCompositeID), 128),
        ParamConvert::block(offsetof(tagQX_COMPOSITE_CHANNEL, nVirtualChannel), 4),
    };
    ParamConvert::Convert(from, to, kMembers);
}

bool CReqConfigInstanceNew::OnDeserialize(const Value& reply)
{
    // Here "result" is a number, the new object's id, and not a boolean. It is stored even when it
    // is 0, replacing an earlier id.
    m_object = reply["result"].asUInt();
    return m_object != 0;
}

bool CReqConfigRestore::OnSerialize(Value& root)
{
    if (pszNames == nullptr) {
        return false;
    }
    CStrParse words;
    words.setSpliter("&&");
    if (words.Parse(pszNames) <= 0) {
        return false;
    }
    // "names" is created only once there are words to put in, so both failures above leave root
    // untouched. "A&&B" becomes ["A", "B"].
    Value& names = root["params"]["names"];
    for (std::size_t i = 0; i < words.Size(); ++i) {
        names[static_cast<int>(i)] = words.getWord(static_cast<int>(i));
    }
    return true;
}

void CReqConfigRestore::InterfaceParamConvert(const tagNET_CTRL_RESTORE_DEFAULT* from, tagNET_CTRL_RESTORE_DEFAULT* to)
{
    // Only the pointer is carried over; the text stays in the caller's memory.
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::block(offsetof(tagNET_CTRL_RESTORE_DEFAULT, szCfgNames), sizeof(const char*)),
    };
    ParamConvert::Convert(from, to, kMembers);
}
