/*
 * Moves a channel's weekly record plan between the device's "Record" text and the form used by the
 * pages, and checks whether a user's rights contain a given word. A read fetches the text, parses
 * it into an SDK struct and converts its time sections. A write repeats the fetch and parse,
 * replaces the channel number and the sections, then packs and sends the text. A step that fails
 * logs and ends the call with false, so nothing is sent after a failed read, parse or pack.
 */
#include "app/config/RemoteConfigView/QXConfigDeviceRecordInfo.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "app/config/RemoteConfigView/AccessorSupport.h"
#include "app/config/RemoteConfigView/ConfigLog.h"
#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/core/QXPubfun.h"
#include "netsdk/include/qxconfigsdk_record.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_config_blocks.h"

namespace talvo::app {

using namespace accessor;

bool QXConfigDeviceRecordInfo::getRecordProjectInfo(InterRecordProjectConfig& form, const ConfigTextBlock&,
                                                    int64_t loginHandle)
{
    static const char* op = "getRecordProjectInfo";
    std::vector<char> text(kTextSize);
    int32_t error = 0;
    if (!readText(loginHandle, "Record", form.channelID, text, &error)) {
        configLog("%s %d get record project failed! error:%x", op, __LINE__, static_cast<unsigned>(error));
        return false;
    }
    auto info = zeroed<tagCFG_RECORD_INFO>();
    if (!parse("Record", text, info.get(), sizeof *info)) {
        configLog("%s %d parse record info failed, error:%x", op, __LINE__, lastError());
        return false;
    }
    // The form keeps the channel it asked for: the converter numbers a
    // single channel's table 0, and a write to that number would change
    // another channel's plan.
    QXRemoteConfigHelper::sdk2InterTime(info->stuTimeSection, form.timeSheet);
    configLog("%s %d get record project info success!", op, __LINE__);
    return true;
}

// Starts from what the device holds now: only the channel number and the time sections are
// replaced, so the other members of the struct go back as they were parsed. Packing a zeroed
// struct instead would send zeros for them.
bool QXConfigDeviceRecordInfo::setRecordProjectInfo(const InterRecordProjectConfig& form, const ConfigTextBlock&,
                                                    int64_t loginHandle)
{
    static const char* op = "setRecordProjectInfo";
    std::vector<char> text(kTextSize);
    int32_t error = 0;
    if (!readText(loginHandle, "Record", form.channelID, text, &error)) {
        configLog("%s %d get record project failed! error:%x", op, __LINE__, static_cast<unsigned>(error));
        return false;
    }
    auto info = zeroed<tagCFG_RECORD_INFO>();
    if (!parse("Record", text, info.get(), sizeof *info)) {
        configLog("%s %d parse record info failed, error:%x", op, __LINE__, lastError());
        return false;
    }
    // The parsed number can be 0 for a channel that is not 0, so the form's channel is put in
    // before packing.
    info->nChannelID = form.channelID;
    QXRemoteConfigHelper::interTime2SDKTime(form.timeSheet, info->stuTimeSection);
    // Packs into the same buffer that held the text read, so the device's earlier text is gone
    // from here on.
    if (!packet("Record", info.get(), sizeof *info, text)) {
        configLog("%s %d packet record data failed!", op, __LINE__);
        return false;
    }
    error = 0;
    if (!writeText(loginHandle, "Record", form.channelID, text, &error, nullptr)) {
        configLog("%s %d set record data failed! error:%x", op, __LINE__, lastError());
        return false;
    }
    return true;
}

bool checkRightWord(const char* word, const char* operation, const char* failureLog, const ConfigTextBlock& block,
                    int64_t loginHandle)
{
    auto info = zeroed<_USER_MANAGE_INFO_EX>();
    if (CLIENT_QueryUserInfoEx(loginHandle, info.get(), kWaitMs) == 0) {
        // The caller's format must take a string, an int and an unsigned hex value, in this order.
        configLog(failureLog, operation, __LINE__, lastError());
        if (block) block(QXPubfun::DPLocalizedString("common_msg_get_cfg_failed"));
        return false;
    }
    // The walk stays within the record's 100 rights whatever count the
    // device gives, and each name within its 32 bytes.
    const uint32_t count = std::min<uint32_t>(info->nRightCount, 100);
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = info->stRights[i].name;
        const std::string_view text(name, strnlen(name, sizeof info->stRights[i].name));
        if (text.find(word) != std::string_view::npos) return true;
    }
    // Reached when the query worked but no name matched, which includes a count of 0. The result
    // is false as for a failed query; only the text given to the block tells the two apart.
    if (block) block(QXPubfun::DPLocalizedString("common_msg_no_permission"));
    return false;
}

bool QXConfigDeviceRecordInfo::checkRecordInfoAuthority(const ConfigTextBlock& block, int64_t loginHandle)
{
    return checkRightWord("RecordConfig", "checkRecordInfoAuthority",
                          "%s %d query videoBlind And MotionDetect Authority failed! error:%x", block, loginHandle);
}

}  // namespace talvo::app
