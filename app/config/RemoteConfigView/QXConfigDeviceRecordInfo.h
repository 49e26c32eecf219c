// The record plan of a channel ("Record"), read and written by
// read-change-write, and the rights check of the record pages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/config/RemoteConfigView/InterForms.h"

namespace talvo::app {

using ConfigTextBlock = std::function<void(const std::string& text)>;

class QXConfigDeviceRecordInfo {
public:
    QXConfigDeviceRecordInfo() = delete;
    // In: the form's channel; out: channel and plan. The block is never called.
    static bool getRecordProjectInfo(InterRecordProjectConfig& form, const ConfigTextBlock& errorBlock, int64_t loginHandle);
    static bool setRecordProjectInfo(const InterRecordProjectConfig& form, const ConfigTextBlock& errorBlock,
                                     int64_t loginHandle);
    // Granted when one of the user's rights names "RecordConfig".
    static bool checkRecordInfoAuthority(const ConfigTextBlock& block, int64_t loginHandle);
};

// The rule of the three rights checks: the first right whose 32-byte name
// contains `word` grants. `failureLog` is the log format of a failed query.
bool checkRightWord(const char* word, const char* operation, const char* failureLog, const ConfigTextBlock& block,
                    int64_t loginHandle);

}  // namespace talvo::app
