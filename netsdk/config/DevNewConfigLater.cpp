/*
 * Answers the JSON log search with kUnsupported, leaving the output buffer untouched.
 */
#include "netsdk/config/NewConfigUtil.h"
using namespace newconfig;
int CDevNewConfig::QueryLogByBinary(afk_device_s*, const char*, uint32_t, char*, uint32_t, int) { return kUnsupported; }
