// Loudspeaker requests (see ReqSpeak.h).
#include "netsdk/requests/ReqSpeak.h"

#include <strings.h>

#include <algorithm>
#include <iterator>
#include <cstddef>
#include <cstring>
#include <string>

#include "netsdk/requests/JsonParser.h"
#include "netsdk/requests/ParamConvert.h"

using NetSDK::Json::Value;

// Copies the path into the request's own buffer, so the caller's text need not outlive this call.
void CReqSpeakStartPlay::SetRequestInfo(const tagReqPublicParam& param, const char* path)
{
    IREQ::SetRequestInfo(param);
    // Clearing the buffer first removes the tail of an earlier, longer path when the request is
    // reused. A null path leaves the text empty, and one of 260 bytes or more is cut to 259 so
    // that the last byte stays NUL.
    std::memset(m_path, 0, sizeof m_path);
    if (path != nullptr) std::memcpy(m_path, path, ::strnlen(path, sizeof m_path - 1));
}

bool CReqSpeakStartPlay::OnSerialize(Value& root)
{
    // The length is bounded by the array, so the read stays inside m_path even if this public
    // member was filled without a NUL.
    root["params"]["path"] = std::string(m_path, ::strnlen(m_path, sizeof m_path));
    return true;
}

namespace {

// The play status of a start-play reply: "OK" when missing or null, empty
// when not a text.
void readPlayStatus(const Value& reply, char (&status)[128])
{
    const Value& s = reply["params"]["Status"];
    // The zero fill also supplies the terminator for the two bytes of "OK" copied below.
    std::memset(status, 0, sizeof status);
    if (s.isNull()) std::memcpy(status, "OK", 2);
    else if (s.isString()) CopyJsonText(s, status, sizeof status);
}

// An empty status, as before the first reply or after a Status that was not a text, matches
// neither word and gives -1.
int playStatusCode(const char* status)
{
    if (::strcasecmp(status, "OK") == 0) return 0;
    // The constant is above INT_MAX, so the code comes out as the negative int -2147483137; a test
    // for a negative code catches both "Busy" and an unknown status.
    if (::strcasecmp(status, "Busy") == 0) return static_cast<int>(0x800001FFu);
    return -1;
}

}  // namespace

bool CReqSpeakStartPlay::OnDeserialize(const Value& reply)
{
    // The status is stored before the result is looked at, so StatusCode describes this reply even
    // when the method returns false.
    readPlayStatus(reply, m_status);
    return reply["result"].asBool();
}

int CReqSpeakStartPlay::StatusCode() const { return playStatusCode(m_status); }

void CReqSpeakStartPlay::InterfaceParamConvert(const tagNET_CTRL_START_PLAYAUDIO* from, tagNET_CTRL_START_PLAYAUDIO* to)
{
    // The table describes the struct by offset and size, so a change to the length of szAudioPath
    // must be repeated in the 260.
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::text(offsetof(tagNET_CTRL_START_PLAYAUDIO, szAudioPath), 260)};
    ParamConvert::Convert(from, to, kMembers);
}

// --- prompt items ------------------------------------------------------------------------

CReqSpeakStartPlayEx::CReqSpeakStartPlayEx() : IREQ("speak.startPlayEx"), m_play{}
{
    m_play.dwSize = sizeof m_play;
    // Each item has a dwSize of its own, which setting the outer one does not fill. SetRequestInfo
    // later replaces the whole struct, sizes included.
    for (tagNET_CTRL_PLAYAUDIO_INFO& item : m_play.stuAudioInfo) item.dwSize = sizeof item;
}

std::string CReqSpeakStartPlayEx::TransAudioType2Str(const tagNET_PLAYAUDIO_TYPE& type)
{
    // The type is the index, so position 0 is a filler: 1 gives "Phrase" and 3 gives
    // "PlateNumber". A new word also needs the upper bound below raised.
    static const char* const kTypes[] = {"", "Phrase", "File", "PlateNumber", "Money", "Date", "Time", "Empty"};
    return type >= 1 && type <= 7 ? kTypes[type] : "";
}

bool CReqSpeakStartPlayEx::OnSerialize(Value& root)
{
    // The count is capped at the array length: 20 gives 16, and the items past that are left out
    // without an error.
    const uint32_t n = std::min<uint32_t>(m_play.nAudioCount, static_cast<uint32_t>(std::size(m_play.stuAudioInfo)));
    for (uint32_t i = 0; i < n; ++i) {
        const tagNET_CTRL_PLAYAUDIO_INFO& item = m_play.stuAudioInfo[i];
        Value& entry = root["params"]["info"][i];
        entry["Type"] = TransAudioType2Str(item.emAudioType);
        entry["Detail"] = std::string(item.szDetail, ::strnlen(item.szDetail, sizeof item.szDetail));
    }
    return true;
}

bool CReqSpeakStartPlayEx::OnDeserialize(const Value& reply)
{
    readPlayStatus(reply, m_status);
    return reply["result"].asBool();
}

int CReqSpeakStartPlayEx::StatusCode() const { return playStatusCode(m_status); }

void CReqSpeakStartPlayEx::InterfaceParamConvert(const tagNET_CTRL_PLAYAUDIO_INFO* from, tagNET_CTRL_PLAYAUDIO_INFO* to)
{
    using R = tagNET_CTRL_PLAYAUDIO_INFO;
    static const ParamConvert::Member kMembers[] = {ParamConvert::block(offsetof(R, emAudioType), 4),
                                                    ParamConvert::text(offsetof(R, szDetail), 128)};
    ParamConvert::Convert(from, to, kMembers);
}

void CReqSpeakStartPlayEx::InterfaceParamConvert(const tagNET_CTRL_START_PLAYAUDIOEX* from,
                                                 tagNET_CTRL_START_PLAYAUDIOEX* to)
{
    using R = tagNET_CTRL_START_PLAYAUDIOEX;
    // The callback hands an item pair to the overload above, so the item layout is described in
    // one place. The 16 must equal the length of stuAudioInfo.
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::block(offsetof(R, nAudioCount), 4),
        ParamConvert::nestedArray(offsetof(R, stuAudioInfo), 16, [](const void* f, void* t) {
            CReqSpeakStartPlayEx::InterfaceParamConvert(static_cast<const tagNET_CTRL_PLAYAUDIO_INFO*>(f),
                                                        static_cast<tagNET_CTRL_PLAYAUDIO_INFO*>(t));
        })};
    ParamConvert::Convert(from, to, kMembers);
}

// --- the device's audio files ---------------------------------------------------------------

CReqSpeakUpdateFiles::CReqSpeakUpdateFiles() : IREQ("speak.updateFiles"), m_files{}
{
    m_files.dwSize = sizeof m_files;
    for (tagNET_SPEAK_FILE_INFO& file : m_files.stuFileInfo) file.dwSize = sizeof file;
}

bool CReqSpeakUpdateFiles::OnSerialize(Value& root)
{
    // Actions count from 0, unlike the audio types, so a zeroed record is sent as "Update".
    static const char* const kActions[] = {"Update", "Add", "Del"};
    const uint32_t n = std::min<uint32_t>(m_files.nFileCount, static_cast<uint32_t>(std::size(m_files.stuFileInfo)));
    for (uint32_t i = 0; i < n; ++i) {
        const tagNET_SPEAK_FILE_INFO& file = m_files.stuFileInfo[i];
        Value& entry = root["params"]["info"][i];
        entry["Path"] = std::string(file.szFilePath, ::strnlen(file.szFilePath, sizeof file.szFilePath));
        entry["Action"] = file.emAction >= 0 && file.emAction <= 2 ? kActions[file.emAction] : "";
        entry["SaveFlag"] = file.bSaveFlag;
    }
    return true;
}

void CReqSpeakUpdateFiles::InterfaceParamConvert(const tagNET_SPEAK_FILE_INFO* from, tagNET_SPEAK_FILE_INFO* to)
{
    using R = tagNET_SPEAK_FILE_INFO;
    static const ParamConvert::Member kMembers[] = {ParamConvert::text(offsetof(R, szFilePath), 260),
                                                    ParamConvert::block(offsetof(R, emAction), 4),
                                                    ParamConvert::block(offsetof(R, bSaveFlag), 1)};
    ParamConvert::Convert(from, to, kMembers);
}

void CReqSpeakUpdateFiles::InterfaceParamConvert(const tagNET_CTRL_UPDATE_FILES* from, tagNET_CTRL_UPDATE_FILES* to)
{
    using R = tagNET_CTRL_UPDATE_FILES;
    // The 32 must equal the length of stuFileInfo, which OnSerialize takes from the array itself.
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::block(offsetof(R, nFileCount), 4),
        ParamConvert::nestedArray(offsetof(R, stuFileInfo), 32, [](const void* f, void* t) {
            CReqSpeakUpdateFiles::InterfaceParamConvert(static_cast<const tagNET_SPEAK_FILE_INFO*>(f),
                                                        static_cast<tagNET_SPEAK_FILE_INFO*>(t));
        })};
    ParamConvert::Convert(from, to, kMembers);
}
