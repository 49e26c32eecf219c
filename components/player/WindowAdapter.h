// The plain functions through which the rest of the system reaches the page
// model. The page handle (from initVideoWindow) is always the last argument;
// a bool answer comes back as 0 or 1. Main thread only.
#pragma once

namespace Talvo {
namespace Mobile {
class IWindowAdapter;
}
}  // namespace Talvo

extern "C" {

void* initVideoWindow(Talvo::Mobile::IWindowAdapter* adapter);
// Ends the page model made by initVideoWindow; the handle is invalid afterwards.
void uninitVideoWindow(void* handle);

int getUIControlMode(int key, void* handle);
int setUIControlMode(int key, int value, void* handle);
int setFreezeMode(int value, void* handle);
int isFreezeMode(void* handle);
int getTotalPageNumber(void* handle);
int getCurrentPageIndex(void* handle);
int getSplitNumber(void* handle);
int getWinIndexByPostion(int pos, void* handle);
int getPositionByWinIndex(int index, void* handle);
int getPageIndexByWinIndex(int index, void* handle);
int isMaxingCell(void* handle);
int getMaxingCellWinIndex(void* handle);
int getSelectWinIndex(void* handle);
int isWinIndexPlaying(int index, void* handle);
int isPTZEnable(int pos, void* handle);
int isEPTZEnable(int pos, void* handle);
int isEnableFishEye(int pos, void* handle);
int setPTZMode(int index, int flag, void* handle);
int setEPTZMode(int index, int flag, void* handle);
int setFishEyeMode(int index, int flag, void* handle);
int setPlayingFlag(int index, int value, void* handle);
const char* getToolbarText(int index, void* handle);
int setToolbarText(int index, const char* text, void* handle);
int isNextPageExist(void* handle);
int isPrePageExist(void* handle);
int onClick(int pos, void* handle);
int onDBClick(int pos, void* handle);
int onMaxWindow(int pos, void* handle);
int onResumeWindow(int pos, void* handle);
int onLongClickBegin(int pos, float x, float y, void* handle);
int onLongClickMoving(int pos, float x, float y, void* handle);
int onLongClickMoveEnd(int pos, float x, float y, void* handle);
int onEZoomBegin(int pos, void* handle);
int onEZooming(int pos, float scale, void* handle);
int onEZoomEnd(int pos, void* handle);
int doSwapCell(int pos1, int pos2, void* handle);
int addCamera(int index, void* handle);
int removeCamera(int index, void* handle);
int clearCamera(void* handle);
int doPrePageTask(void* handle);
int doNextPageTask(void* handle);
int onPreSetSpllitWindow(int split, void* handle);
int onAfterSetSpllitWindow(int split, void* handle);
int switchPage(int page, void* handle);

}  // extern "C"
