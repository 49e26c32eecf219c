/*
 * Builds the JSON calls that move a camera, manage its presets and read its position, and
 * interprets the replies. SetRequestInfo converts the caller's integer units into the fractions
 * sent to the device, Serialize writes the envelope, and the derived class adds its own part
 * through FillParams. Two bases supply that envelope, CReqPtzEnvelope and CReqPtzPdu, and they
 * differ in how the ids are written as numbers. Requests that fetch data keep it in members during
 * Deserialize, and a separate getter then copies it into the caller's record, so the getter is
 * only useful after a reply has been read.
 */
#include "netsdk/requests/ReqPtz.h"

#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkText.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

using NetSDK::Json::Value;

namespace {

// __LINE__ is the line of this helper, so messages sent through it are told apart by their code
// and not by their position.
void trace(unsigned code, const char* text)
{
    SetBasicInfo("ReqPtz.cpp", __LINE__, SDKLOG_ERROR);
    SDKLogTraceOut(static_cast<int>(code), "%s", text);
}

// A missing "result" reads as null and therefore as false, so it takes the error path as well.
int resultOrError(const Value& reply)
{
    return reply["result"].asBool() ? 0 : static_cast<int>(ParseErrorCode(reply));
}

// Pan-like reading: [0, 1] scaled by 1800, [-1, 0) by 1800 from 3600.
int panOf(double e)
{
    // The negative half continues where the positive one ends: 0.5 gives 900, 1 and -1 both give
    // 1800, and -0.5 gives 2700. Values outside [-1, 1] give 0.
    if (e >= 0 && e <= 1) {
        return static_cast<int>(e * 1800);
    }
    if (e >= -1 && e < 0) {
        return static_cast<int>(e * 1800 + 3600);
    }
    return 0;
}

}  // namespace

// --- instance

bool CReqPtzControlInstance::OnSerialize(Value& root)
{
    root["params"]["channel"] = m_channel;
    return true;
}

bool CReqPtzControlInstance::OnDeserialize(const Value& reply)
{
    // The id is kept for the calls that follow; 0, which a missing "result" also yields, means
    // that no object was created.
    m_object = reply["result"].asUInt();
    return m_object != 0;
}

// --- envelope of the IREQ branch

char* CReqPtzEnvelope::Serialize(int& length)
{
    length = 0;
    Value root;
    root["method"] = m_method;
    // The session and the request id are written as signed numbers, so a value above 2147483647
    // appears negative in the text. The object id is written without that cast.
    root["session"] = static_cast<int>(m_session);
    root["id"] = static_cast<int>(m_id);
    root["object"] = m_object;
    // The lookup creates the key, so a request whose FillParams adds nothing still sends
    // "params":null.
    Value& params = root["params"];
    FillParams(params);
    return CopyText(root.toFastString(), length);
}

// The length is ignored; ParseReply gets only the pointer.
int CReqPtzEnvelope::Deserialize(const char* text, int)
{
    Value reply;
    if (!ParseReply(text, reply)) {
        return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    }
    return resultOrError(reply);
}

void CReqPtzControlAbsolutely::SetRequestInfo(const tagReqPublicParam& header, const tagPTZ_Control_Absolutely* c)
{
    SetHeader(header);
    // A null record still leaves a request with a valid header; the position and speed keep the
    // values they had.
    if (c == nullptr) {
        return;
    }
    const int p = c->nPositionX;
    // The reverse of panOf: 900 becomes 0.5, 2700 becomes -0.5 and 3600 becomes 0. The halfway
    // point 1800 belongs to the second branch and is sent as -1.
    if (p >= 0 && p <= 1799) {
        m_position[0] = static_cast<float>(p) / 1800.0f;
    } else if (p >= 1800 && p <= 3600) {
        m_position[0] = static_cast<float>(p - 3600) / 1800.0f;
    } else {
        m_position[0] = 0;
    }
    const int t = c->nPositionY;
    m_position[1] = (t >= -18000 && t <= 1800) ? static_cast<float>(t) / -1800.0f : 0.0f;
    const int z = c->nZoom;
    // The factor is 1/128, so zoom 64 becomes 0.5 and 128 becomes 1. Zero or anything above 128 is
    // sent as 0.
    m_position[2] = (z >= 1 && z <= 128) ? static_cast<float>(z) * 0.0078125f : 0.0f;
    for (int i = 0; i < 3; ++i) {
        // Speeds are passed on as given, without scaling or a range check.
        m_speed[i] = c->fSpeed[i];
    }
}

void CReqPtzControlAbsolutely::FillParams(Value& params)
{
    for (unsigned i = 0; i < 3; ++i) {
        // Writing to index i extends the JSON array, so counting up from 0 builds both lists of
        // three without setting a size.
        params["position"][i] = static_cast<double>(m_position[i]);
        params["speed"][i] = static_cast<double>(m_speed[i]);
    }
}

void CReqPtzControlContinuously::SetRequestInfo(const tagReqPublicParam& header, const tagPTZ_Control_Continuously* c)
{
    SetHeader(header);
    if (c == nullptr) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        m_speed[i] = c->fSpeed[i];
    }
    m_timeout = c->nTimeOut;
}

void CReqPtzControlContinuously::FillParams(Value& params)
{
    params["timeout"] = m_timeout;
    for (unsigned i = 0; i < 3; ++i) {
        params["speed"][i] = static_cast<double>(m_speed[i]);
    }
}

void CReqPtzFocusAbsolutely::SetRequestInfo(const tagReqPublicParam& header, const tagPTZ_Focus_Absolutely* f)
{
    // Checked before SetHeader, so a null record changes nothing at all, the header included. The
    // other SetRequestInfo methods in this code set the header first.
    if (f == nullptr) {
        trace(0x90000001u, "Invalid param.");
        return;
    }
    SetHeader(header);
    // Maps 0 to 8191 onto 0 to 1. A larger value is logged and replaced by 0, and the request
    // stays usable, so the caller learns of it only through the log.
    if (f->dwValue > 8191) {
        trace(0x90050003u, "Invalid param.");
        m_value = 0;
    } else {
        m_value = static_cast<float>(f->dwValue) * (1.0f / 8191.0f);
    }
    // The same scheme with 7 steps: speed 7 becomes 1, and 8 is logged and sent as 0.
    if (f->dwSpeed > 7) {
        trace(0x90050004u, "Invalid param.");
        m_speed = 0;
    } else {
        m_speed = static_cast<float>(f->dwSpeed) * (1.0f / 7.0f);
    }
}

void CReqPtzFocusAbsolutely::FillParams(Value& params)
{
    params["value"] = static_cast<double>(m_value);
    params["speed"] = static_cast<double>(m_speed);
}

void CReqPtzGotoPreset::SetRequestInfo(const tagReqPublicParam& header, const tagPTZ_Control_GotoPreset* p)
{
    SetHeader(header);
    if (p == nullptr) {
        return;
    }
    m_index = p->nPresetIndex;
    for (int i = 0; i < 3; ++i) {
        m_speed[i] = p->fSpeed[i];
    }
}

void CReqPtzGotoPreset::FillParams(Value& params)
{
    params["index"] = m_index;
    for (unsigned i = 0; i < 3; ++i) {
        params["speed"][i] = static_cast<double>(m_speed[i]);
    }
}

void CReqPtzRemovePreset::SetRequestInfo(const tagReqPublicParam& header, const tagPTZ_Control_RemovePreset* p)
{
    SetHeader(header);
    if (p != nullptr) {
        m_index = p->nPresetIndex;
    }
}

void CReqPtzRemovePreset::FillParams(Value& params)
{
    params["index"] = m_index;
}

void CReqPtzStatus::FillParams(Value& params)
{
    params = Value();
}

// Success depends on "status" being present, not on "result". Without it -1 is returned and the
// members keep the previous reading.
int CReqPtzStatus::Deserialize(const char* text, int)
{
    Value reply;
    if (!ParseReply(text, reply)) {
        return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    }
    const Value& status = reply["params"]["status"];
    if (status.isNull()) {
        return -1;
    }
    // The reset matters most for pan, tilt and zoom: they are assigned only when the position is
    // usable, and would otherwise keep values from an earlier reply.
    m_pts = 0;
    m_sequence = m_utc = m_presetId = 0;
    m_presetState = 0;
    m_zoomState = m_moveState = m_action = m_focusState = 0;
    m_pan = m_tilt = m_zoom = 0;
    m_focusPosition = 0;
    m_inTimeSection = false;

    m_pts = status["PTS"].asDouble();
    m_sequence = status["Sequence"].asUInt();
    m_utc = status["UTC"].asUInt();
    m_presetId = status["PresetID"].asUInt();
    const std::string preset = status["PresetStatus"].asString();
    // Unknown or missing texts become 0 here and in the states below, so 0 means that the device
    // gave no recognised state.
    m_presetState = preset == "Reach" ? 1 : (preset == "Unreach" ? 2 : 0);
    const std::string zoom = status["ZoomStatus"].asString();
    m_zoomState = zoom == "Idle" ? 2 : (zoom == "Zooming" ? 1 : 0);
    const std::string move = status["MoveStatus"].asString();
    m_moveState = move == "Idle" ? 2 : (move == "Moving" ? 1 : 0);
    const std::string action = status["Action"].asString();
    // The numbers do not follow the order of the tests: "Scan" is 1, "Tour" 2, "Pattern" 3 and
    // "Pan" 4.
    m_action = action == "Tour" ? 2 : action == "Scan" ? 1 : action == "Pattern" ? 3 : action == "Pan" ? 4 : 0;
    const Value& position = status["Postion"];
    // Taken only as a list of exactly three elements, in the order pan, tilt, zoom; otherwise all
    // three stay 0.
    if (position.type() == NetSDK::Json::arrayValue && position.size() == 3) {
        m_pan = panOf(position[0].asDouble());
        const double g = position[1].asDouble();
        // The sign is turned around, so -0.5 reads as 900. The product is cut towards zero, not
        // rounded.
        m_tilt = (g >= -1 && g <= 1) ? static_cast<int>(g * -1800) : 0;
        const double l = position[2].asDouble();
        // Zoom 0.5 reads as 64; a fraction outside [0, 1] reads as 0.
        m_zoom = (l >= 0 && l <= 1) ? static_cast<int>(l * 128) : 0;
    }
    const std::string focus = status["Focus"]["Status"].asString();
    m_focusState = focus == "Focusing" ? 1 : (focus == "Idle" ? 2 : 0);
    m_focusPosition = status["Focus"]["FocusPosition"].asDouble();
    m_inTimeSection = status["IsEffectiveInTimeSection"].asBool();
    return 0;
}

// Copies the last reading without checking that there was one. The members already hold the
// caller's units, so nothing is scaled here.
void CReqPtzStatus::GetStatusResult(QX_PTZ_LOCATION_INFO* info) const
{
    if (info == nullptr) {
        return;
    }
    // This and nPtzActionID are set to 0 because Deserialize reads no value for either; a caller
    // that needs the channel has to fill it in afterwards.
    info->nChannelID = 0;
    info->nPTZPan = m_pan;
    info->nPTZTilt = m_tilt;
    info->nPTZZoom = m_zoom;
    info->bState = m_moveState;
    info->bAction = m_action;
    info->bFocusState = m_focusState;
    info->bEffectiveInTimeSection = m_inTimeSection ? 1 : 0;
    info->nPtzActionID = 0;
    info->dwPresetID = m_presetId;
    info->fFocusPosition = static_cast<float>(m_focusPosition);
    info->bZoomState = m_zoomState;
    info->dwSequence = m_sequence;
    info->dwUTC = m_utc;
    info->emPresetStatus = m_presetState;
}

// --- IPDU branch

void CReqPtzPdu::FillParams(Value& params)
{
    params = Value();
}

char* CReqPtzPdu::Serialize(int& length)
{
    length = 0;
    Value root;
    root["method"] = m_method;
    // The flag changes only how large ids look in the text: 0x80000001 is written as -2147483647
    // when signed and as 2147483649 otherwise. Here the object id follows the flag too.
    if (m_signed) {
        root["session"] = static_cast<int>(m_session);
        root["id"] = static_cast<int>(m_id);
        root["object"] = static_cast<int>(m_object);
    } else {
        root["session"] = m_session;
        root["id"] = m_id;
        root["object"] = m_object;
    }
    Value& params = root["params"];
    FillParams(params);
    return CopyText(root.toFastString(), length);
}

int CReqPtzControlDestroy::Deserialize(const char* text, int)
{
    Value reply;
    if (!ParseReply(text, reply)) {
        return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    }
    // A reply without "result" is handled by the rule named here, whereas the detach and
    // view-range requests use the default of JudgeByResult.
    return JudgeByResult(reply, AbsentResult::ClearRespondType);
}

void CReqPtzSetPreset::SetRequestInfo(uint32_t session, uint32_t id, uint32_t object, const tagNET_PTZ_PRESET* preset)
{
    CReqPtzPdu::SetRequestInfo(session, id, object);
    if (preset == nullptr) {
        return;
    }
    m_index = preset->nIndex;
    // At most 63 bytes are looked at, which leaves room for the terminator written below. A longer
    // name is cut, and an unterminated one does not run on.
    const size_t n = strnlen(preset->szName, 63);
    std::memcpy(m_name, preset->szName, n);
    m_name[n] = '\0';
}

void CReqPtzSetPreset::FillParams(Value& params)
{
    params["index"] = m_index;
    SetJsonString(params["name"], m_name, true);
}

int CReqPtzSetPreset::Deserialize(const char* text, int)
{
    Value reply;
    if (!ParseReply(text, reply)) {
        return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    }
    return resultOrError(reply);
}

int CReqPtzGetPreset::Deserialize(const char* text, int)
{
    Value reply;
    if (!ParseReply(text, reply)) {
        return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    }
    if (!reply["result"].asBool()) {
        return static_cast<int>(ParseErrorCode(reply));
    }
    const Value& presets = reply["params"]["presets"];
    // An accepted reply without presets is a success, and m_presets and m_total keep what they
    // held before.
    if (presets.type() != NetSDK::Json::arrayValue || presets.size() == 0) {
        return 0;
    }
    const unsigned total = presets.size();
    // The list holds at most 256 presets; a longer answer is cut.
    const unsigned kept = total < 256 ? total : 256;
    // The answer is built in a local list and swapped in at the end, so a failed allocation leaves
    // the earlier presets intact.
    std::vector<tagNET_PTZ_PRESET> list;
    try {
        list.resize(kept);
    } catch (const std::bad_alloc&) {
        SetBasicInfo("ReqPtz.cpp", __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(0x90000002u), "Malloc error, size:%d",
                       static_cast<int>(kept * sizeof(tagNET_PTZ_PRESET)));
        return static_cast<int>(0x90000002u);
    }
    std::memset(static_cast<void*>(list.data()), 0, kept * sizeof(tagNET_PTZ_PRESET));
    for (unsigned i = 0; i < kept; ++i) {
        list[i].nIndex = presets[i]["Index"].asInt();
        GetJsonString(presets[i]["Name"], list[i].szName, sizeof(list[i].szName), true);
    }
    m_presets.swap(list);
    // Holds the device's full number, not the number kept: an answer of 300 presets stores 256 and
    // reports 300.
    m_total = total;
    return 0;
}

// Hands the presets over once. The stored list is released at the end, so a second call still
// reports the total but copies no entries.
int CReqPtzGetPreset::GetPresetList(tagNET_PTZ_PRESET_LIST* list)
{
    using T = tagNET_PTZ_PRESET_LIST;
    // A member of the caller's list is read only when it lies within the
    // caller's size: testing the capacity and the array pointer of a shorter
    // list first read past the caller's record. A member the list does not
    // reach is neither tested nor used.
    const uint32_t theirs = list != nullptr ? list->dwSize : 0;
    const bool hasCapacity = theirs >= offsetof(T, dwMaxPresetNum) + sizeof(uint32_t);
    const bool hasCount = theirs >= offsetof(T, dwRetPresetNum) + sizeof(uint32_t);
    // The array pointer ends at byte 24, past the 20 its running size gives.
    const bool hasArray = theirs >= sizeof(T);
    const uint32_t capacity = hasCapacity ? list->dwMaxPresetNum : 0;
    tagNET_PTZ_PRESET* const array = hasArray ? list->pstuPtzPorsetList : nullptr;
    // A list refused here fails the call with 0x80000007: with the
    // exchange's 0 a caller whose list takes no preset was told its list was
    // filled while nothing was written to it.
    if (list == nullptr || theirs == 0 || (hasCapacity && capacity == 0) || (hasArray && array == nullptr)) {
        SetBasicInfo("ReqPtz.cpp", __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(0x90000001u), "Invalid param, size:%d, number:%d, list:%p",
                       static_cast<int>(theirs), static_cast<int>(capacity), static_cast<void*>(array));
        return static_cast<int>(NET_SDK_ERROR_ILLEGAL_PARAM);
    }
    if (hasCount) {
        // This is the device's total and can exceed what is copied. With 300 presets and room for
        // 100, the caller gets 100 entries and the number 300, which tells it how much room to
        // offer.
        list->dwRetPresetNum = m_total;
    }
    // A list too short to contain the array pointer can still receive the count, and the call
    // succeeds.
    if (hasArray) {
        const size_t n = capacity < m_presets.size() ? capacity : m_presets.size();
        // With no presets stored, data() may be null, and memcpy must not be given a null pointer
        // even for zero bytes.
        if (n != 0) {
            std::memcpy(static_cast<void*>(array), m_presets.data(), n * sizeof(tagNET_PTZ_PRESET));
        }
    }
    // Swapping with an empty temporary frees the memory at once; clear() would keep the capacity.
    std::vector<tagNET_PTZ_PRESET>().swap(m_presets);
    return 0;
}

void CReqPtzDetach::SetRequestInfo(uint32_t session, uint32_t id, uint32_t object, const void* callback)
{
    CReqPtzPdu::SetRequestInfo(session, id, object);
    // Only the low 32 bits of the callback's address are sent, as a signed number. On a 64-bit
    // platform, addresses that differ only in their upper half give the same "proc".
    m_proc = static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(callback)));
}

void CReqPtzDetach::FillParams(Value& params)
{
    params["proc"] = m_proc;
}

int CReqPtzDetach::Deserialize(const char* text, int)
{
    Value reply;
    if (!ParseReply(text, reply)) {
        return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    }
    return JudgeByResult(reply);
}

int CReqGetPtzViewRangeState::Deserialize(const char* text, int)
{
    Value reply;
    if (!ParseReply(text, reply)) {
        return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    }
    const Value& status = reply["params"]["status"];
    if (!status.isNull()) {
        // Marks that a status has been read. GetPtzViewRangeInfo copies nothing while this is 0,
        // and otherwise uses it as an upper limit beside the caller's size.
        m_size = 32;
        m_distance = status["Distance"].asDouble();
        // Kept in tenths, so 45.5 becomes 455.
        m_angle = static_cast<int>(status["AngelH"].asDouble() * 10);
        m_azimuth = panOf(status["AzimuthH"].asDouble());
        const double inclination = status["InclinationH"].asDouble();
        // Scaled by 900 and not 1800 like the azimuth: 0.5 becomes 450. Out-of-range values become
        // 0.
        m_inclination = (inclination >= -1 && inclination <= 1) ? static_cast<int>(inclination * 900) : 0;
    }
    // The members above are filled whatever "result" says; only the returned code depends on it.
    return JudgeByResult(reply);
}

void CReqGetPtzViewRangeState::GetPtzViewRangeInfo(tagQX_OUT_PTZ_VIEW_RANGE_STATUS* status) const
{
    if (status == nullptr || status->dwSize == 0 || m_size == 0) {
        return;
    }
    using T = tagQX_OUT_PTZ_VIEW_RANGE_STATUS;
    // A field is copied only when all its bytes lie within both sizes: taken
    // when its first four bytes did, the distance, the angle and the azimuth
    // were written past the end of a caller's shorter record.
    const uint32_t size = status->dwSize < m_size ? status->dwSize : m_size;
    // Each field is tested by itself, so a shorter record gets the fields it has room for. Its
    // dwSize is left unchanged.
    if (size >= offsetof(T, dbDistance) + sizeof(double)) {
        status->dbDistance = m_distance;
    }
    if (size >= offsetof(T, nAngelH) + 4) {
        status->nAngelH = m_angle;
    }
    if (size >= offsetof(T, nAzimuthH) + 4) {
        status->nAzimuthH = m_azimuth;
    }
    if (size >= offsetof(T, nInclinationH) + 4) {
        status->nInclinationH = m_inclination;
    }
}

void CReqPtzSetViewRange::SetRequestInfo(uint32_t session, uint32_t id, uint32_t object, const tagPTZ_VIEW_RANGE_INFO* range)
{
    CReqPtzPdu::SetRequestInfo(session, id, object);
    if (range == nullptr) {
        return;
    }
    // The cast sends negative angles to the last branch, since they turn into numbers far above
    // 3600.
    const uint32_t a = static_cast<uint32_t>(range->nAzimuthH);
    // Unlike the absolute move, 1800 belongs to the first half here and is sent as 1. Above it,
    // 2700 gives -0.5 and 3600 gives 0.
    if (a <= 1800) {
        m_azimuth = static_cast<double>(a) / 1800.0;
    } else if (a <= 3600) {
        m_azimuth = (static_cast<double>(a) - 3600.0) / 1800.0;
    } else {
        m_azimuth = 0;
    }
}

void CReqPtzSetViewRange::FillParams(Value& params)
{
    // m_azimuth is itself a JSON value and can still be null when no range was given; the device
    // then gets 0 instead of null.
    params["viewRange"]["AzimuthH"] = m_azimuth.isNull() ? Value(0) : m_azimuth;
}

int CReqPtzSetViewRange::Deserialize(const char* text, int)
{
    Value reply;
    if (!ParseReply(text, reply)) {
        return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    }
    // A missing "result" is also recorded in m_respondType, while the returned code comes from the
    // reply's error. A "result" of false leaves m_respondType alone.
    if (reply["result"].isNull()) {
        m_respondType = static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
        return static_cast<int>(ParseErrorCode(reply));
    }
    return resultOrError(reply);
}
