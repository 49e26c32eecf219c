// The player component's lines in the mobile log (DEBUG, under the tags the
// callers name).
#pragma once
#ifndef TALVO_INSIDE_components_player
#error "components_player keeps this header to itself: include components/player/Player.h"
#endif

#include "base/Log/MobileLog.h"

#define PLAYER_LOG(tag, ...) \
    MobileLogPrintFull(__FILE__, __LINE__, __func__, Talvo::Mobile::LOG_LEVEL_DEBUG, tag, __VA_ARGS__)
