// A stand-in for the outside network library, for tests only. Built as
// libavnetsdk.so next to the test programs, it exports the library's names,
// records every call with the bytes of its input records, and answers from
// a script that the test sets through the functions below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace avstandin {

struct Call {
    std::string name;
    void* handle = nullptr;
    int number = 0;                          // mode, command or count the call carried
    std::vector<std::vector<uint8_t>> inputs;  // input records, each dwSize bytes
};

struct LoginAnswer {
    bool ok = true;
    int error = 0;
    int serial = 0;
    std::string model;  // copied into the 64-byte model field unterminated when that long
    int channels = 0;
    int extraChannels = 0;
    int loginExtra = 0;
    int alarmIn = 0;
    int alarmOut = 0;
};

// Library groups and users. The partial lists are in the block's order:
// access control, alarm confirm, alarm output, bypass, defence configuration.
struct Group {
    int id = 0;
    std::string name, memo;
    std::vector<std::string> rights;
    std::vector<int> partial[5];
    int rightsNumOverride = -1;  // a count written instead of the names' count
};
struct User {
    int id = 0;
    std::string name, password, memo, group;
    std::vector<std::string> rights;
    std::vector<int> partial[5];
    int rightsNumOverride = -1;
    // The rights of a user read on its own (operation 9); empty: that read fails.
    std::vector<std::string> singleRights;
};

// Forgets every call and answer; every call succeeds again.
void Reset();
std::vector<Call> Calls();
// While off, calls are answered but not recorded (for timing); Reset turns
// recording on again.
void SetRecording(bool on);
std::vector<Call> CallsNamed(const std::string& name);
// The result a named call gives (non-zero succeeds; default 1).
void SetResult(const std::string& name, long long result);
// The code "AV_GetLastError" gives.
void SetLastError(unsigned code);
void SetLogin(const LoginAnswer& answer);
// The text written into the answer buffer of "AV_QueryNewSystemInfo" for a
// command (all of the buffer when `fill`, unterminated); no text: the call fails.
void SetSystemInfoAnswer(const std::string& command, const std::string& text, bool fill = false);
// The tour list of "AV_QuerySystemInfo": tour numbers, each a 72-byte entry.
void SetTours(const std::vector<int>& tours, int retLenOverride = -1);
// Talk data of these kinds (of `length` bytes) is sent while "AV_StartTalk"
// runs (keyed by the login).
void SetTalkDuringStart(const std::vector<int>& kinds, int length = 160);
// While set, a started talk streams 320-byte frames of kind 1 from a thread
// of the stand-in until "AV_StopTalk".
void SetTalkStream(bool on);
// Frames the stream thread sent so far.
long long StreamedFrames();
// The JSON text "AV_QueryConfig" writes for a configuration name (no text:
// the call fails), and the options word "AV_SetupConfig" answers.
void SetConfigAnswer(const std::string& name, const std::string& text);
void SetSetupOptions(int options);
// The answers of the rights, group and user lists; a count override is
// answered instead of the number of entries written.
void SetAuthorities(const std::vector<std::string>& names, int countOverride = -1);
void SetGroups(const std::vector<Group>& groups, int countOverride = -1);
void SetUsers(const std::vector<User>& users, int countOverride = -1);
// The answer of "AV_QueryState" for a library state type: `bytes` written
// over the answer buffer from `offset` (never past its length). Types 24 and
// 33 write over the record their buffer points to (bounded by its dwSize);
// type 32 over its entry array (bounded by the asked count) and answers
// `retLen` as the returned count. `retLen` -1: the buffer's length.
// `result` 0 fails the call.
void SetStateAnswer(int type, const std::vector<uint8_t>& bytes, std::size_t offset = 4, int retLen = -1,
                    long long result = 1);
// Bytes "AV_ControlDevice" writes into its output record from `offset`
// (never past its 2,132 bytes), whatever it answers.
void SetControlAnswer(const std::vector<uint8_t>& bytes, std::size_t offset);
// The status "AV_MTX_QueryStatusInfo" answers: each part present when given.
struct MatrixStatus {
    bool hasValue = false;
    int value = 0;
    bool hasEntries = false;
    std::vector<int> entries;  // the value at 36 of each 40-byte entry
    int entryCountOverride = -1;
    bool hasStates = false;
    std::vector<int> states;
    int stateCountOverride = -1;
};
void SetMatrixStatus(const MatrixStatus& status);
// Calls the connection callback given at login, from a thread of the stand-in.
void ReportStatus(void* login, int status, const std::string& address, int port);

}  // namespace avstandin
