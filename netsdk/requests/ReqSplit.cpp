/*
 * Writes and reads the JSON of requests on a device's split object, and translates the device's
 * words for split modes, stream types, protocols and definitions to and from SDK numbers. An
 * instance request yields the object id, and the destroy request names the object to end. The
 * destroy request builds its whole envelope and parses its reply text itself, while the others
 * only fill in "params" or pick fields out of a parsed reply. The conversions keep no state and
 * rest on the constant tables at the top.
 */
#include "netsdk/requests/ReqSplit.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "netsdk/include/qxnetsdk_caps.h"
#include "netsdk/requests/DomainRows.h"
#include "netsdk/transport/platform/SdkTables.h"
#include "netsdk/transport/platform/SdkText.h"

using NetSDK::Json::Value;

namespace {

constexpr const char* kInstance = "split.factory.instance";
constexpr const char* kInstanceByComposite = "split.factory.instanceByCompositeID";

// A member read as a boolean: true, a non-zero number, a non-empty text,
// array or object; missing is false.
bool flagOf(const Value& v) { return v.asBool(); }

// A mode is written as the kind's text followed by its distance from base, so "Split4" stands for
// QX_SPLIT_MODE_SPLIT + 4.
struct SplitKind {
    const char* text;
    int base;
};
// Searched in this order; the last kind takes every mode from its base up.
constexpr SplitKind kSplitKinds[] = {{"Split", QX_SPLIT_MODE_SPLIT},
                                     {"PIP", QX_SPLIT_MODE_PIP},
                                     {"Free", QX_SPLIT_MODE_FREE},
                                     {"CompositeSplit", QX_SPLIT_MODE_COMPOSITE}};
// The split mode of a text of no kind.
constexpr int kUnknownSplitMode = 1;

// Positions 0 to 6 stand for the stream types -1 to 5.
const char* const kSplitStreamWords[] = {"Auto", "Main", "Extra1", "Extra2", "Extra3", "@", "Preview"};
const domain::WordTable kSplitStreamTypes = {kSplitStreamWords, static_cast<uint32_t>(std::size(kSplitStreamWords)), false};
// Added to a table position to get the stream type: "Main" at position 1 is type 0.
constexpr int kSplitFirstStreamType = -1;

const char* const kSplitProtocolWords[] = {"Talvo2", "Talvo3", "Onvif", "VNC"};
const domain::WordTable kSplitProtocols = {kSplitProtocolWords, static_cast<uint32_t>(std::size(kSplitProtocolWords)), false};
// Protocols named by a camera vendor count from here.
constexpr int kSplitVendorBase = 100;

const char* const kSplitDefinitionWords[] = {"", "High"};
const domain::WordTable kSplitDefinitions = {kSplitDefinitionWords, static_cast<uint32_t>(std::size(kSplitDefinitionWords)), false};

// A number at the start of a text as the C library reads it, kept to the
// 32-bit range; no digits give 0.
int splitModeNumber(const char* text)
{
    // Where long has 64 bits, strtol can return more than an int holds, so the value is clamped
    // before the cast. Text after the digits is ignored: "4x" gives 4.
    const long n = std::strtol(text, nullptr, 10);
    return static_cast<int>(std::clamp<long>(n, INT_MIN, INT_MAX));
}

}  // namespace

CReqSplitInstance::CReqSplitInstance(int channel) : IREQ(kInstance), m_channel(channel) {}

// Only the pointer is kept, so the caller's text must stay alive until the request has been
// serialized.
CReqSplitInstance::CReqSplitInstance(const char* compositeId) : IREQ(kInstanceByComposite), m_compositeId(compositeId)
{
}

bool CReqSplitInstance::OnSerialize(Value& root)
{
    if (m_compositeId == nullptr) {
        root["params"]["channel"] = m_channel;
    } else {
        root["params"]["compositeID"] = ConvertAnsiToUtf8(std::string(m_compositeId));
    }
    return true;
}

bool CReqSplitInstance::OnDeserialize(const Value& reply)
{
    // "result" read as an unsigned number; 0 is no object.
    m_object = reply["result"].asUInt();
    return m_object != 0;
}

void CReqSplitDestroy::SetRequestInfo(uint32_t session, uint32_t requestId, uint32_t objectId)
{
    m_session = session;
    m_id = requestId;
    m_object = objectId;
}

char* CReqSplitDestroy::Serialize(int& length)
{
    Value root;
    root["session"] = m_session;
    root["id"] = m_id;
    root["object"] = m_object;
    root["method"] = kMethod;
    // An empty Value puts "params" into the text as null instead of leaving the member out.
    root["params"] = Value();
    return CopyText(root.toFastString(), length);
}

// Returns 0 on success and an error code otherwise, unlike the bool of the OnDeserialize methods.
// A reply that cannot be parsed leaves m_result as it was.
int CReqSplitDestroy::Deserialize(const char* text, int)
{
    Value reply;
    if (!ParseReply(text, reply)) return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    m_result = flagOf(reply["result"]) ? 1 : 0;
    return m_result != 0 ? 0 : static_cast<int>(ParseErrorCode(reply));
}

bool CReqSplitEnableTour::OnSerialize(Value& root)
{
    root["params"]["enable"] = m_enable;
    return true;
}

bool CReqSplitIsTourEnabled::OnDeserialize(const Value& reply)
{
    // A missing member also reads as false, so m_enable means something only when the method
    // returns true.
    m_enable = flagOf(reply["params"]["enable"]);
    return flagOf(reply["result"]);
}

bool CReqSplitIsTourStarted::OnDeserialize(const Value& reply)
{
    m_started = flagOf(reply["params"]["started"]);
    return flagOf(reply["result"]);
}

bool CReqSplitDetachTour::OnSerialize(Value& root)
{
    // The session number itself is sent as "proc", so m_session must be set before serializing.
    root["params"]["proc"] = m_session;
    return true;
}

int CReqSplitGetMode::ConvertSplitModeToInt(const std::string& text)
{
    for (const SplitKind& kind : kSplitKinds) {
        const std::size_t length = std::strlen(kind.text);
        if (text.compare(0, length, kind.text) == 0) {
            // The sum is formed in 64 bits because base plus a number near INT_MAX would overflow
            // an int. A bare "PIP" has no digits and gives the base itself.
            const long long mode = static_cast<long long>(kind.base) + splitModeNumber(text.c_str() + length);
            return static_cast<int>(std::clamp<long long>(mode, INT_MIN, INT_MAX));
        }
    }
    return kUnknownSplitMode;
}

std::string CReqSplitGetMode::ConvertSplitModeToString(int mode)
{
    if (mode < 0) return {};
    const SplitKind* kind = &kSplitKinds[0];
    // The last kind whose base does not exceed the mode wins, which works only while kSplitKinds
    // is in ascending order of base.
    for (const SplitKind& k : kSplitKinds)
        if (k.base <= mode) kind = &k;
    if (mode == kind->base) return kind->text;
    return std::string(kind->text) + std::to_string(mode - kind->base);
}

int CReqSplitGetSource::ConvertStreamTypeToInt(const std::string& text)
{
    const int p = domain::FindWord(kSplitStreamTypes, text.c_str());
    // An unknown word gives 0, the same as "Main"; "Auto" gives -1 and "Preview" 5.
    return p < 0 ? 0 : p + kSplitFirstStreamType;
}

std::string CReqSplitGetSource::ConvertStreamTypeToString(int type)
{
    const long p = static_cast<long>(type) - kSplitFirstStreamType;
    // A type outside -1 to 5 becomes "Auto", so an unknown number and an unknown word do not fall
    // back to the same type.
    if (p < 0 || p >= static_cast<long>(kSplitStreamTypes.count)) return kSplitStreamTypes.words[0];
    return kSplitStreamTypes.words[p];
}

int CReqSplitSetSource::ConvertDefinitionToInt(const std::string& text)
{
    // FindWord is negative for an unknown word, which the maximum turns into 0; "High" gives 1.
    return std::max(domain::FindWord(kSplitDefinitions, text.c_str()), 0);
}

int CReqSplitSetSource::ConvertProtocolTypeToInt(const std::string& text)
{
    const int p = domain::FindWord(kSplitProtocols, text.c_str());
    // The fixed words are tried first and keep their positions, so "Onvif" gives 2; other names
    // get the vendor number added to 100.
    return p >= 0 ? p : kSplitVendorBase + TranslateIPCType(text.c_str());
}
