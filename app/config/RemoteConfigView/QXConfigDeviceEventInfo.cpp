/*
 * Reads and writes the video blind ("BlindDetect") and motion detection ("MotionDetect") settings
 * of one channel, which the form's channelID selects. Getters read the device's text, parse it
 * into a zeroed SDK struct and convert that into the form. Setters repeat the read and parse, lay
 * the form's values over the result, then pack and write it, so settings unknown to the form go
 * back as they were parsed. A failed read or parse hands a message to the caller's block; later
 * failures are only logged and returned as false.
 */
#include "app/config/RemoteConfigView/QXConfigDeviceEventInfo.h"

#include <cstring>

#include "app/config/RemoteConfigView/AccessorSupport.h"
#include "app/config/RemoteConfigView/ConfigLog.h"
#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/core/QXPubfun.h"
#include "netsdk/include/qxconfigsdk_alarm.h"

namespace talvo::app {

using namespace accessor;

// Meant to be called right after the failing step, since it logs the SDK's last error, which a
// further SDK call could replace. The text returned does not depend on that code.
std::string QXConfigDeviceEventInfo::getErrorMessage()
{
    configLog("error occure ,code:%x", lastError());
    return QXPubfun::DPLocalizedString("common_msg_get_cfg_failed");
}

// The form is changed only after both the read and the parse have succeeded, so on false it still
// holds the caller's values.
bool QXConfigDeviceEventInfo::getVideoBlindConfig(InterVideoBlindConfig& form, const ConfigTextBlock& errorBlock,
                                                  int64_t loginHandle)
{
    static const char* op = "getVideoBlindConfig";
    auto info = zeroed<tagCFG_SHELTER_INFO>();
    std::vector<char> text(sizeof *info);
    if (!readText(loginHandle, "BlindDetect", form.channelID, text, nullptr)) {
        configLog("%s %d get video blind config failed! ", op, __LINE__);
        if (errorBlock) errorBlock(getErrorMessage());
        return false;
    }
    if (!parse("BlindDetect", text, info.get(), sizeof *info)) {
        configLog("%s %d parse video blind config failed!", op, __LINE__);
        if (errorBlock) errorBlock(getErrorMessage());
        return false;
    }
    form.blindEnable = info->bEnable != 0;
    // The level is a field of the info struct and not of its event handler, so it has to be passed
    // along separately.
    QXRemoteConfigHelper::sdk2InterBaseConfig(info->stuEventHandler, form.base, info->nLevel);
    QXRemoteConfigHelper::sdk2InterTime(info->stuTimeSection, form.base.timeSheetConfig);
    QXRemoteConfigHelper::sdk2MultiChannelMask(info->stuEventHandler, form.base);
    return true;
}

// The block hears of a failed read or parse only. When packing or writing fails, false is the sole
// sign to the caller, so the return value has to be checked.
bool QXConfigDeviceEventInfo::setVideoBlindConfig(const InterVideoBlindConfig& form, const ConfigTextBlock& errorTip,
                                                  int64_t loginHandle)
{
    static const char* op = "setVideoBlindConfig";
    std::vector<char> text(kTextSize);
    if (!readText(loginHandle, "BlindDetect", form.channelID, text, nullptr)) {
        configLog("%s %d get video blind config failed! ", op, __LINE__);
        if (errorTip) errorTip(getErrorMessage());
        return false;
    }
    auto info = zeroed<tagCFG_SHELTER_INFO>();
    if (!parse("BlindDetect", text, info.get(), sizeof *info)) {
        configLog("%s %d parse video blind config failed!", op, __LINE__);
        if (errorTip) errorTip(getErrorMessage());
        return false;
    }
    info->bEnable = form.blindEnable ? 1 : 0;
    info->nLevel = form.base.sensilility;
    writeLinkage(form.base, info->stuEventHandler);
    QXRemoteConfigHelper::interTime2SDKTime(form.base.timeSheetConfig, info->stuTimeSection);
    int32_t error = 0, restart = 0;
    // The order matters: writeText runs only if packet succeeded, so a text that was not fully
    // built is never sent. One log line serves both failures.
    if (!packet("BlindDetect", info.get(), sizeof *info, text) ||
        !writeText(loginHandle, "BlindDetect", form.channelID, text, &error, &restart)) {
        configLog("%s %d packet data failed! error:%x", op, __LINE__, lastError());
        return false;
    }
    configLog("%s %d set video blind config success!", op, __LINE__);
    return true;
}

// The device describes its detection area in one of two ways: a list of region windows, each with
// its own sensitivity and grid, or a single level and grid in the info struct itself. The form
// holds one area, so the getter picks the source by bRegionWindowValid and brings both to the same
// fields.
bool QXConfigDeviceEventInfo::getMotionDetectConfig(InterMotionDetectConfig& form, const ConfigTextBlock& errorBlock,
                                                    int64_t loginHandle)
{
    static const char* op = "getMotionDetectConfig";
    auto info = zeroed<tagCFG_MOTION_INFO>();
    std::vector<char> text(sizeof *info);
    if (!readText(loginHandle, "MotionDetect", form.channelID, text, nullptr)) {
        configLog("%s %d get motion detect config failed! ", op, __LINE__);
        if (errorBlock) errorBlock(getErrorMessage());
        return false;
    }
    if (!parse("MotionDetect", text, info.get(), sizeof *info)) {
        configLog("%s %d parse motion detect config failed!", op, __LINE__);
        if (errorBlock) errorBlock(getErrorMessage());
        return false;
    }
    form.motionDetectEnable = info->bEnable != 0;
    form.flashlightEnable = info->stuEventHandler.bFlashEnable != 0;
    form.flashlightDelaySecond = info->stuEventHandler.nFlashLatch;
    form.dejitterSecond = info->stuEventHandler.nDejitter;
    form.abDetectRegion = info->bRegionWindowValid ? 1 : 0;
    int32_t sensitivity = 0;
    if (info->bRegionWindowValid) {
        configLog("%s %d there are have %d region count ,we have use first region to config!", op, __LINE__,
                  info->nRegionWindowNum);
        // Checked before the first window is touched, because the valid flag can be set with a
        // count of 0. This exit does not call the block, and the enable, flash, dejitter and
        // region flag fields of the form have been replaced by then.
        if (info->nRegionWindowNum <= 0) {
            configLog("%s %d invalid region config count , count == 0", op, __LINE__);
            return false;
        }
        // Only the first window is shown to the user. With three windows reported, the second and
        // third do not reach the form.
        const tagCFG_MOTION_REGION_WINDOW& w = info->stuRegionWindow[0];
        sensitivity = w.nSensitive;
        form.motionRegionRow = w.nRow;
        form.motionRegionCol = w.nCol;
        // The size is that of the form's array, so the form and both SDK grids must keep the same
        // cell layout; changing one means changing the others.
        std::memcpy(form.checkRegionArea, w.byRegion, sizeof form.checkRegionArea);
    } else {
        sensitivity = info->nLevel;
        form.motionRegionRow = info->nRow;
        form.motionRegionCol = info->nCol;
        std::memcpy(form.checkRegionArea, info->byRegion, sizeof form.checkRegionArea);
    }
    form.base.sensilility = sensitivity;
    QXRemoteConfigHelper::sdk2InterBaseConfig(info->stuEventHandler, form.base, sensitivity);
    QXRemoteConfigHelper::sdk2InterTime(info->stuTimeSection, form.base.timeSheetConfig);
    QXRemoteConfigHelper::sdk2MultiChannelMask(info->stuEventHandler, form.base);
    return true;
}

// Whether the region goes into a window or the plain grid is decided by what the device reports
// now, not by the form's abDetectRegion, so an outdated form cannot switch the device's layout.
bool QXConfigDeviceEventInfo::setMotionDetectConfig(const InterMotionDetectConfig& form, const ConfigTextBlock& errorTips,
                                                    int64_t loginHandle)
{
    static const char* op = "setMotionDetectConfig";
    std::vector<char> text(kTextSize);
    if (!readText(loginHandle, "MotionDetect", form.channelID, text, nullptr)) {
        configLog("%s %d get motion detect config failed! ", op, __LINE__);
        if (errorTips) errorTips(getErrorMessage());
        return false;
    }
    auto info = zeroed<tagCFG_MOTION_INFO>();
    if (!parse("MotionDetect", text, info.get(), sizeof *info)) {
        configLog("%s %d parse motion detect config failed!", op, __LINE__);
        if (errorTips) errorTips(getErrorMessage());
        return false;
    }
    info->bEnable = form.motionDetectEnable ? 1 : 0;
    // Written in both layouts. With windows in use, a sensitivity of 4 ends up here and in the
    // first window's nSensitive as well.
    info->nLevel = form.base.sensilility;
    info->bLevelValid = 1;
    writeLinkage(form.base, info->stuEventHandler);
    // The dejitter and flash fields belong to the same handler that writeLinkage fills. Set after
    // it, they hold the form's values whatever it wrote there.
    info->stuEventHandler.nDejitter = form.dejitterSecond;
    info->stuEventHandler.bDejitterValid = 1;
    info->stuEventHandler.bFlashEnable = form.flashlightEnable ? 1 : 0;
    info->stuEventHandler.bFlashEnableValid = 1;
    info->stuEventHandler.nFlashLatch = form.flashlightDelaySecond;
    info->stuEventHandler.bFlashLatchValid = 1;
    if (info->bRegionWindowValid) {
        info->stuRegionWindow[0].nSensitive = form.base.sensilility;
        // Returning here drops the changes made to info so far, and the device keeps its settings
        // since nothing has been packed or sent.
        if (info->nRegionWindowNum <= 0) {
            configLog("%s %d invalid region config count , count == 0", op, __LINE__);
            return false;
        }
        // Only the cells are replaced. The row and column counts stay as the device gave them, so
        // the form's counts serve for display and editing and are not written back. Further
        // windows keep their content too.
        std::memcpy(info->stuRegionWindow[0].byRegion, form.checkRegionArea, sizeof form.checkRegionArea);
    } else {
        std::memcpy(info->byRegion, form.checkRegionArea, sizeof form.checkRegionArea);
    }
    QXRemoteConfigHelper::interTime2SDKTime(form.base.timeSheetConfig, info->stuTimeSection);
    if (!packet("MotionDetect", info.get(), sizeof *info, text)) {
        configLog("%s %d packet data failed! error:%x", op, __LINE__, lastError());
        return false;
    }
    int32_t error = 0, restart = 0;
    // Two codes are logged on failure: the one writeText hands back for this write and the SDK's
    // own last error.
    if (!writeText(loginHandle, "MotionDetect", form.channelID, text, &error, &restart)) {
        configLog("%s %d CLIENT_SetNewDevConfig! error:%x getError:%x", op, __LINE__, static_cast<unsigned>(error),
                  lastError());
        return false;
    }
    configLog("%s %d set motion detect config success!", op, __LINE__);
    return true;
}

// Blind and motion settings share the one right "VideoConfig", so a single check covers both
// pages. The decision and the call of the block are left to checkRightWord.
bool QXConfigDeviceEventInfo::checkVideoBlindAndMotionDetechAuthority(const ConfigTextBlock& block, int64_t loginHandle)
{
    return checkRightWord("VideoConfig", "checkVideoBlindAndMotionDetechAuthority",
                          "%s %d query videoBlind And MotionDetect Authority failed! error:%x", block, loginHandle);
}

}  // namespace talvo::app
