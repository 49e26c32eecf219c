// The stand-in library: the outside network library's names, answering from
// the test's script. Records are read at the library's offsets.
#include "tools/avnetsdk-standin/StandIn.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

// C linkage keeps the names unmangled and default visibility exports them, so that they can be
// found by their plain names.
#define AVEXPORT extern "C" __attribute__((visibility("default")))

namespace avstandin {
namespace {

using ConnectCb = void (*)(void*, int, char*, int, void*);
using TalkCb = void (*)(void*, unsigned char, unsigned char*, int, void*, void*);

// The status callback and its user pointer as read from the AV_Login input, kept so that
// ReportStatus can call back later.
struct LoginState {
    ConnectCb cb = nullptr;
    void* user = nullptr;
};

// One open talk. It is shared between the map of talks and its stream thread, so the callback and
// the stop flag stay valid while the thread runs, even after AV_StopTalk has taken the entry out
// of the map.
struct TalkState {
    TalkCb cb = nullptr;
    void* user = nullptr;
    std::thread stream;
    std::atomic<bool> stop{false};
};

// What the test scripted; Reset puts back these defaults.
struct Answers {
    // Results by function name; a name with no entry answers 1, see note.
    std::map<std::string, long long> results;
    unsigned lastError = 0;
    LoginAnswer login;
    std::map<std::string, std::pair<std::string, bool>> systemInfo;
    std::vector<int> tours;
    // Negative means no override: the length really written is reported. The authority, group and
    // user counts below follow the same rule.
    int tourRetLen = -1;
    std::vector<int> talkKinds;
    int talkLength = 160;
    std::map<std::string, std::string> configs;
    int setupOptions = 0;
    std::vector<std::string> authorities;
    int authorityCount = -1;
    std::vector<Group> groups;
    int groupCount = -1;
    std::vector<User> users;
    int userCount = -1;
    bool stream = false;
    // The answer of AV_QueryState for one type: bytes copied to an offset in the record or buffer
    // that the type uses. The default offset of 4 leaves the first four bytes as the caller set
    // them.
    struct State {
        std::vector<uint8_t> bytes;
        std::size_t offset = 4;
        int retLen = -1;
        long long result = 1;
    };
    std::map<int, State> states;
    MatrixStatus matrix;
    // Bytes and offset for the output of AV_ControlDevice; empty bytes write nothing.
    std::pair<std::vector<uint8_t>, std::size_t> control{{}, 0};
};

// All state shared between the test's thread and the threads that call the library. The test fills
// the answers, and the exported functions add to calls and copy answers out. Everything but the
// atomic streamed is used under lock, which is not recursive: a function must let go of it before
// it calls note or one of the callbacks.
struct Script {
    std::mutex lock;
    std::vector<Call> calls;
    Answers answers;
    std::map<void*, LoginState> logins;
    std::map<void*, std::shared_ptr<TalkState>> talks;
    std::atomic<long long> streamed{0};
    bool recording = true;
};

// Built on first use, so it is ready however early the first library call comes.
Script& S()
{
    static Script s;
    return s;
}

// Handles are addresses inside this block, never reused while it lasts.
char g_handles[1 << 16];
std::atomic<unsigned> g_nextHandle{0};

// Gives each call the next address in the block. The address only identifies a login, talk or
// session; nothing is stored behind it. The modulo keeps the address inside the block after 65536
// handles.
void* newHandle() { return &g_handles[g_nextHandle.fetch_add(1) % sizeof g_handles]; }

// Copies a record whose first four bytes hold its own size, so that the test can look at it after
// the caller's memory is gone. A size of 68 copies 68 bytes; a size below 4 or above 1 MiB copies
// just the four size bytes. Null gives an empty vector.
std::vector<uint8_t> record(const void* p)
{
    if (p == nullptr) return {};
    uint32_t size = 0;
    std::memcpy(&size, p, 4);
    if (size > (1u << 20)) size = 4;
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + (size < 4 ? 4 : size));
}

// Reads a field at a byte offset. The memcpy avoids any demand on alignment or on the type of the
// memory. The pointer must not be null and must have sizeof(T) bytes from the offset on.
template <typename T>
T at(const void* p, std::size_t offset)
{
    T v{};
    std::memcpy(&v, static_cast<const char*>(p) + offset, sizeof v);
    return v;
}

// The common path of the scripted calls: records the call while recording is on, then returns the
// result scripted for the name, or 1. It takes the lock itself, so callers must not hold it. With
// recording off the scripted result still counts.
long long note(const char* name, void* handle, int number, std::vector<std::vector<uint8_t>> inputs)
{
    Script& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.recording) s.calls.push_back(Call{name, handle, number, std::move(inputs)});
    auto it = s.answers.results.find(name);
    return it == s.answers.results.end() ? 1 : it->second;
}

}  // namespace

// Puts back the default answers and forgets the recorded calls. Logins and talks are left alone,
// so a talk that is still streaming goes on and counts up again from zero.
void Reset()
{
    Script& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    s.calls.clear();
    s.answers = Answers{};
    s.streamed = 0;
    s.recording = true;
}

// Turning recording off keeps a long streaming test from piling up calls; those already recorded
// stay.
void SetRecording(bool on)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().recording = on;
}

// Returns a copy, so the test can walk it while other threads go on recording.
std::vector<Call> Calls()
{
    std::lock_guard<std::mutex> lock(S().lock);
    return S().calls;
}

// Filters the copy made by Calls, in call order. The lock is not taken here because Calls takes
// it.
std::vector<Call> CallsNamed(const std::string& name)
{
    std::vector<Call> out;
    for (auto& c : Calls())
        if (c.name == name) out.push_back(c);
    return out;
}

// Scripts the result note returns for this name until it is set again or Reset. For the calls that
// return a handle, such as AV_StartTalk, 0 means a null handle.
void SetResult(const std::string& name, long long result)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().answers.results[name] = result;
}

void SetLastError(unsigned code)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().answers.lastError = code;
}

void SetLogin(const LoginAnswer& answer)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().answers.login = answer;
}

// Scripts the text for one command of AV_QueryNewSystemInfo. With fill set, the rest of the
// caller's buffer is padded with spaces.
void SetSystemInfoAnswer(const std::string& command, const std::string& text, bool fill)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().answers.systemInfo[command] = {text, fill};
}

// A retLenOverride of 0 or more is reported in place of the real length, so a test can claim more
// or fewer bytes than were written.
void SetTours(const std::vector<int>& tours, int retLenOverride)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().answers.tours = tours;
    S().answers.tourRetLen = retLenOverride;
}

// Each kind is delivered as one frame of the given length from inside AV_StartTalk. The frame
// there holds 320 bytes, so length must not exceed that.
void SetTalkDuringStart(const std::vector<int>& kinds, int length)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().answers.talkKinds = kinds;
    S().answers.talkLength = length;
}

// Read once by AV_StartTalk: it affects talks started afterwards, not those already open.
void SetTalkStream(bool on)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().answers.stream = on;
}

// Needs no lock, as the counter is atomic. A frame is counted after its callback has returned.
long long StreamedFrames() { return S().streamed.load(); }

void SetConfigAnswer(const std::string& name, const std::string& text)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().answers.configs[name] = text;
}

void SetSetupOptions(int options)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().answers.setupOptions = options;
}

// A countOverride of 0 or more replaces the returned count only; the entries written stay the
// same.
void SetAuthorities(const std::vector<std::string>& names, int countOverride)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().answers.authorities = names;
    S().answers.authorityCount = countOverride;
}

void SetGroups(const std::vector<Group>& groups, int countOverride)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().answers.groups = groups;
    S().answers.groupCount = countOverride;
}

void SetUsers(const std::vector<User>& users, int countOverride)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().answers.users = users;
    S().answers.userCount = countOverride;
}

// Scripts one type of AV_QueryState. A result of 0 makes the query fail with nothing written; a
// negative retLen reports the length of the caller's buffer.
void SetStateAnswer(int type, const std::vector<uint8_t>& bytes, std::size_t offset, int retLen, long long result)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().answers.states[type] = Answers::State{bytes, offset, retLen, result};
}

void SetControlAnswer(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().answers.control = {bytes, offset};
}

void SetMatrixStatus(const MatrixStatus& status)
{
    std::lock_guard<std::mutex> lock(S().lock);
    S().answers.matrix = status;
}

// Plays the library reporting a connection change. A login that is unknown or already logged out,
// or one without a callback, is passed over in silence.
void ReportStatus(void* login, int status, const std::string& address, int port)
{
    LoginState st;
    {
        // The state is copied and the lock released before the callback runs, so the callback may
        // itself call into the library.
        std::lock_guard<std::mutex> lock(S().lock);
        auto it = S().logins.find(login);
        if (it != S().logins.end()) st = it->second;
    }
    if (st.cb == nullptr) return;
    // The callback takes a writable char pointer, so it gets a copy of its own.
    std::string text = address;
    // The callback runs on a thread other than the test's, and the join means it has finished when
    // ReportStatus returns.
    std::thread t([&] { st.cb(login, status, text.data(), port, st.user); });
    t.join();
}

}  // namespace avstandin

using namespace avstandin;

AVEXPORT int AV_Startup() { return static_cast<int>(note("AV_Startup", nullptr, 0, {})); }
AVEXPORT int AV_Cleanup() { return static_cast<int>(note("AV_Cleanup", nullptr, 0, {})); }

AVEXPORT unsigned AV_GetLastError()
{
    std::lock_guard<std::mutex> lock(S().lock);
    return S().answers.lastError;
}

// Records the input, then answers from the scripted login. It fails when either the login answer
// is not ok or the result scripted for the name is 0.
AVEXPORT void* AV_Login(const void* in, void* out)
{
    long long r = note("AV_Login", nullptr, 0, {record(in)});
    LoginAnswer a;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        a = S().answers.login;
    }
    char* o = static_cast<char*>(out);
    auto put = [&](std::size_t offset, int32_t v) { std::memcpy(o + offset, &v, 4); };
    // The error is written on success and failure alike; the other fields only on success.
    put(4, a.error);
    if (!a.ok || r == 0) return nullptr;
    put(8, a.serial);
    // At most 64 bytes are copied and no terminator is added, so a shorter model relies on the
    // caller having zeroed the record.
    std::memcpy(o + 16, a.model.data(), a.model.size() < 64 ? a.model.size() : 64);
    put(84, a.channels);
    put(92, a.extraChannels);
    put(96, a.loginExtra);
    put(100, a.alarmIn);
    put(104, a.alarmOut);
    void* h = newHandle();
    std::lock_guard<std::mutex> lock(S().lock);
    // Keeps the callback and user pointer from input offsets 48 and 56 under the new handle, where
    // ReportStatus looks them up.
    S().logins[h] = LoginState{at<ConnectCb>(in, 48), at<void*>(in, 56)};
    return h;
}

AVEXPORT int AV_Logout(void* login)
{
    {
        // Dropped before the call is recorded, so once a test sees the logout, ReportStatus finds
        // no callback for this login. The inner scope ends the lock because note takes it again.
        std::lock_guard<std::mutex> lock(S().lock);
        S().logins.erase(login);
    }
    return static_cast<int>(note("AV_Logout", login, 0, {}));
}

AVEXPORT int AV_StopRealPlay(void* h) { return static_cast<int>(note("AV_StopRealPlay", h, 0, {})); }

AVEXPORT int AV_SetDeviceMode(void* login, int mode, void* param)
{
    return static_cast<int>(note("AV_SetDeviceMode", login, mode, {record(param)}));
}

// Opens a talk. The scripted frames are delivered first, then the scripted result decides whether
// there is a handle, so a test can have callbacks arrive during a start that fails.
AVEXPORT void* AV_StartTalk(void* login, const void* in, void* out)
{
    long long r = note("AV_StartTalk", login, 0, {record(in), record(out)});
    auto talk = std::make_shared<TalkState>();
    talk->cb = at<TalkCb>(in, 192);
    talk->user = at<void*>(in, 200);
    std::vector<int> kinds;
    int length = 160;
    bool stream = false;
    {
        // Copied out so that no lock is held while the callbacks run.
        std::lock_guard<std::mutex> lock(S().lock);
        kinds = S().answers.talkKinds;
        length = S().answers.talkLength;
        stream = S().answers.stream;
    }
    unsigned char frame[320] = {};
    // There is no talk handle yet, so these frames carry the login handle; streamed frames carry
    // the talk handle.
    for (int kind : kinds) talk->cb(login, static_cast<unsigned char>(kind), frame, length, nullptr, talk->user);
    if (r == 0) return nullptr;
    void* h = newHandle();
    if (stream) {
        // Capturing talk by value keeps the state alive for the thread. The loop ends only when
        // AV_StopTalk sets stop. Its frames may reach the callback before AV_StartTalk has
        // returned the handle.
        talk->stream = std::thread([talk, h] {
            unsigned char data[320] = {};
            while (!talk->stop.load()) {
                talk->cb(h, 1, data, sizeof data, nullptr, talk->user);
                S().streamed.fetch_add(1);
                std::this_thread::yield();
            }
        });
    }
    std::lock_guard<std::mutex> lock(S().lock);
    S().talks[h] = talk;
    return h;
}

// Ends the stream and records the stop. An unknown handle, or a second stop of the same one, finds
// no entry and is only recorded.
AVEXPORT int AV_StopTalk(void* talk)
{
    std::shared_ptr<TalkState> t;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        auto it = S().talks.find(talk);
        if (it != S().talks.end()) {
            t = it->second;
            S().talks.erase(it);
        }
    }
    // Joined without the lock: a callback still running may be waiting for it in another library
    // call, and the join would then not end. After the join no more frames arrive, and only then
    // is the stop recorded.
    if (t != nullptr && t->stream.joinable()) {
        t->stop = true;
        t->stream.join();
    }
    return static_cast<int>(note("AV_StopTalk", talk, 0, {}));
}

AVEXPORT int AV_SendTalkData(void* talk, const void* in)
{
    std::vector<uint8_t> data;
    const char* p = at<const char*>(in, 8);
    int32_t n = at<int32_t>(in, 16);
    // The sound bytes are copied now because the record holds just a pointer to them. A null
    // pointer or a length of 0 or less records empty data, with the length still kept as the
    // call's number.
    if (p != nullptr && n > 0) data.assign(p, p + n);
    return static_cast<int>(note("AV_SendTalkData", talk, n, {record(in), data}));
}

// The session handle is not kept anywhere: later calls record whatever session they are given.
AVEXPORT void* AV_StartPTZ(void* login, const void* in)
{
    if (note("AV_StartPTZ", login, at<int32_t>(in, 4), {record(in)}) == 0) return nullptr;
    return newHandle();
}

AVEXPORT int AV_ControlPTZ(void* session, const void* in)
{
    // The parameter at offset 8 is recorded as a record of its own, or as empty when null.
    return static_cast<int>(note("AV_ControlPTZ", session, at<int32_t>(in, 4), {record(in), record(at<void*>(in, 8))}));
}

AVEXPORT int AV_StopPTZ(void* session) { return static_cast<int>(note("AV_StopPTZ", session, 0, {})); }

AVEXPORT int AV_QueryNewSystemInfo(void* login, const void* in)
{
    const char* command = at<const char*>(in, 8);
    std::string name = command != nullptr ? command : "";
    // The command text is recorded beside the input, which holds only its address. The result of
    // note is not used here: success depends on a scripted answer and a usable buffer.
    note("AV_QueryNewSystemInfo", login, 0, {record(in), std::vector<uint8_t>(name.begin(), name.end())});
    std::pair<std::string, bool> answer;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        auto it = S().answers.systemInfo.find(name);
        if (it == S().answers.systemInfo.end()) return 0;
        answer = it->second;
    }
    char* buf = at<char*>(in, 24);
    int32_t size = at<int32_t>(in, 32);
    if (buf == nullptr || size <= 0) return 0;
    // Text longer than the buffer is cut, and no terminator is written. For a buffer of 8, the
    // text "abc" with fill gives "abc" and five spaces.
    std::size_t n = answer.first.size() < static_cast<std::size_t>(size) ? answer.first.size() : size;
    std::memcpy(buf, answer.first.data(), n);
    if (answer.second)
        for (std::size_t i = n; i < static_cast<std::size_t>(size); ++i) buf[i] = ' ';
    return 1;
}

AVEXPORT int AV_QuerySystemInfo(void* login, void* in)
{
    if (note("AV_QuerySystemInfo", login, 0, {record(in)}) == 0) return 0;
    std::vector<int> tours;
    int retLen = -1;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        tours = S().answers.tours;
        retLen = S().answers.tourRetLen;
    }
    char* buf = at<char*>(in, 16);
    int32_t size = at<int32_t>(in, 24);
    int32_t written = 0;
    for (int tour : tours) {
        // Only whole entries of 72 bytes are written: a buffer of 200 takes two tours, 144 bytes,
        // as a third would need 216. Each entry starts with its own size, then the tour number.
        if (written + 72 > size) break;
        uint32_t entry = 72;
        std::memcpy(buf + written, &entry, 4);
        std::memcpy(buf + written + 4, &tour, 4);
        written += 72;
    }
    int32_t ret = retLen >= 0 ? retLen : written;
    std::memcpy(static_cast<char*>(in) + 28, &ret, 4);
    return 1;
}

// Answers with the text scripted for the configuration name. A name without one fails, as does a
// missing or empty buffer.
AVEXPORT int AV_QueryConfig(void* login, const void* in, void* out, int wait)
{
    const char* name = at<const char*>(in, 8);
    std::string key = name != nullptr ? name : "";
    if (note("AV_QueryConfig", login, wait, {record(in), record(out), std::vector<uint8_t>(key.begin(), key.end())}) == 0)
        return 0;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        auto it = S().answers.configs.find(key);
        if (it == S().answers.configs.end()) return 0;
        text = it->second;
    }
    char* buf = at<char*>(out, 8);
    int32_t size = at<int32_t>(out, 16);
    if (buf == nullptr || size <= 0) return 0;
    // One byte is kept for the terminator: with a buffer of 10, a text of 12 is cut to 9 and the
    // zero goes to index 9.
    std::size_t n = text.size() < static_cast<std::size_t>(size) ? text.size() : static_cast<std::size_t>(size) - 1;
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
    return 1;
}

AVEXPORT int AV_SetupConfig(void* login, const void* in, void* out, int wait)
{
    const char* name = at<const char*>(in, 8);
    const char* json = at<const char*>(in, 24);
    // Name and text are joined with a bar into one recorded input; a null counts as empty.
    std::string both = std::string(name != nullptr ? name : "") + "|" + (json != nullptr ? json : "");
    long long r = note("AV_SetupConfig", login, wait, {record(in), record(out), std::vector<uint8_t>(both.begin(), both.end())});
    std::lock_guard<std::mutex> lock(S().lock);
    int32_t options = S().answers.setupOptions;
    // The options are written whatever the result, so a test can pair a failure with options.
    std::memcpy(static_cast<char*>(out) + 4, &options, 4);
    return static_cast<int>(r);
}

namespace {

// A text into a field, unterminated when it fills the field.
void putText(char* at, std::size_t room, const std::string& text)
{
    std::memcpy(at, text.data(), text.size() < room ? text.size() : room);
}

void putI32(char* at, int32_t v) { std::memcpy(at, &v, 4); }

// Writes the rights part shared by the group and user records: up to 1024 names in slots of 32
// bytes, their count, and five number lists from partial, which must point to five vectors. A
// numOverride of 0 or more replaces the count but not the names.
void putRights(char* names, char* num, const std::vector<std::string>& rights, int numOverride, char* block,
               const std::vector<int>* partial)
{
    std::size_t n = rights.size() < 1024 ? rights.size() : 1024;
    for (std::size_t i = 0; i < n; ++i) putText(names + 32 * i, 32, rights[i]);
    putI32(num, numOverride >= 0 ? numOverride : static_cast<int32_t>(n));
    // Each list is a count and 256 numbers, 4 + 256 * 4 = 1028 bytes, which is the step between
    // these offsets.
    static const std::size_t lists[5] = {4, 1032, 2060, 3088, 4116};
    for (int k = 0; k < 5; ++k) {
        std::size_t m = partial[k].size() < 256 ? partial[k].size() : 256;
        // A count past the list is written as given when the test asks for 300.
        putI32(block + lists[k], static_cast<int32_t>(partial[k].size()));
        for (std::size_t j = 0; j < m; ++j) putI32(block + lists[k] + 4 + 4 * j, partial[k][j]);
    }
}

}  // namespace

AVEXPORT int AV_GetUserAuthorityList(void* login, int max, void* entries, int wait)
{
    if (note("AV_GetUserAuthorityList", login, max, {}) == 0) return 0;
    (void)wait;
    std::lock_guard<std::mutex> lock(S().lock);
    int n = 0;
    for (const auto& name : S().answers.authorities) {
        if (n >= max) break;
        // An entry is 68 bytes: four that are left untouched, then a name of 64.
        putText(static_cast<char*>(entries) + 68 * n + 4, 64, name);
        ++n;
    }
    return S().answers.authorityCount >= 0 ? S().answers.authorityCount : n;
}

AVEXPORT int AV_GetUserGroupList(void* login, int max, void* groups, int)
{
    // Taken before the answer overwrites the buffer, so the test sees the first record as the
    // caller prepared it.
    std::vector<uint8_t> first = record(groups);
    if (note("AV_GetUserGroupList", login, max, {first}) == 0) return 0;
    std::lock_guard<std::mutex> lock(S().lock);
    int n = 0;
    for (const Group& g : S().answers.groups) {
        if (n >= max) break;
        // The step is the whole group record: the names at 168 take 32768 bytes up to the count at
        // 32936, and the lists at 32940 take 5 * 1028 bytes up to 38084.
        char* r = static_cast<char*>(groups) + 38084 * n;
        putI32(r + 4, g.id);
        putText(r + 8, 128, g.name);
        putText(r + 136, 32, g.memo);
        putRights(r + 168, r + 32936, g.rights, g.rightsNumOverride, r + 32940, g.partial);
        ++n;
    }
    // An override may be larger than max or than the number of records filled.
    return S().answers.groupCount >= 0 ? S().answers.groupCount : n;
}

AVEXPORT int AV_GetUserList(void* login, int max, void* users, int)
{
    std::vector<uint8_t> first = record(users);
    // Failure is -1 here, while the authority and group lists answer 0.
    if (note("AV_GetUserList", login, max, {first}) == 0) return -1;
    std::lock_guard<std::mutex> lock(S().lock);
    int n = 0;
    for (const User& u : S().answers.users) {
        if (n >= max) break;
        char* r = static_cast<char*>(users) + 38328 * n;
        putI32(r + 4, u.id);
        putText(r + 8, 32, u.name);
        putText(r + 40, 64, u.password);
        putText(r + 168, 32, u.memo);
        putText(r + 200, 128, u.group);
        putRights(r + 328, r + 33096, u.rights, u.rightsNumOverride, r + 33184, u.partial);
        ++n;
    }
    return S().answers.userCount >= 0 ? S().answers.userCount : n;
}

// Changes or reads users and groups. What the parameter points to depends on the type, so its
// texts and records are gathered first and recorded with the call; only type 9 then writes an
// answer.
AVEXPORT int AV_OperateUser(void* login, const void* in, void* out)
{
    int32_t type = at<int32_t>(in, 4);
    const void* param = at<const void*>(in, 8);
    std::string texts;
    if (type == 1 || type == 4) {
        // For these types the parameter is the text itself, and for type 6 it is a record with
        // three text pointers. Neither may be null.
        texts = static_cast<const char*>(param);
    } else if (type == 6) {
        texts = std::string(at<const char*>(param, 8)) + "|" + at<const char*>(param, 16) + "|" + at<const char*>(param, 24);
    }
    if (type == 9 && param != nullptr) {
        // The name lies inside the record and may fill its 32 bytes without a terminator, hence
        // strnlen.
        const char* name = static_cast<const char*>(param) + 8;
        texts = std::string(name, strnlen(name, 32));
    }
    // The group or user record written (added, or the new one of a change).
    std::vector<uint8_t> written;
    if (type == 0 || type == 3) written = record(param);
    if ((type == 2 || type == 5) && param != nullptr) {
        // The parameter holds two pointers: the old name at 8 and the new record at 16.
        const char* old = at<const char*>(param, 8);
        texts = old != nullptr ? old : "";
        written = record(at<const void*>(param, 16));
    }
    long long r = note("AV_OperateUser", login, type,
                       {record(in), record(out), std::vector<uint8_t>(texts.begin(), texts.end()), written});
    if (type != 9 || r == 0) return static_cast<int>(r);
    std::lock_guard<std::mutex> lock(S().lock);
    for (const User& u : S().answers.users) {
        // A user is found only when it has singleRights, which are written in place of its rights
        // from the list. Otherwise type 9 answers 0.
        if (u.name != texts || u.singleRights.empty()) continue;
        // The answer goes into the record passed as input, the same one the name was read from.
        char* rec = static_cast<char*>(const_cast<void*>(param));
        putI32(rec + 4, 999);  // an id the bridge must not take
        putText(rec + 40, 64, u.password);
        putText(rec + 168, 32, u.memo);
        putText(rec + 200, 128, u.group);
        putRights(rec + 328, rec + 33096, u.singleRights, -1, rec + 33184, u.partial);
        return 1;
    }
    return 0;
}

// Records the input, its parameter, the output, the wait time and, for the
// record controls, the record the parameter points to (and for the update of
// files and the clearing of an alarm, the texts the parameter points to).
AVEXPORT int AV_ControlDevice(void* login, const void* in, void* out, int wait)
{
    int32_t type = at<int32_t>(in, 4);
    const void* param = at<const void*>(in, 8);
    std::vector<uint8_t> extra;
    // For these types the parameter holds the address of a further record at offset 8.
    if ((type >= 12 && type <= 14) || type == 21 || type == 22) {
        if (param != nullptr) extra = record(at<const void*>(param, 8));
    } else if (type == 8 && param != nullptr && at<const char*>(param, 16) != nullptr) {
        const char* event = at<const char*>(param, 16);
        extra.assign(event, event + strnlen(event, 1024));
    }
    // The wait time is split over two one-byte inputs, low byte first: 5000 is recorded as 136
    // and, after extra, 19.
    long long r = note("AV_ControlDevice", login, type,
                       {record(in), record(param), record(out), {static_cast<uint8_t>(wait & 0xFF)}, extra,
                        {static_cast<uint8_t>((wait >> 8) & 0xFF)}});
    std::lock_guard<std::mutex> lock(S().lock);
    const auto& a = S().answers.control;
    // The scripted bytes are written even when the result is 0. They are cut at 2132 bytes of
    // output: from offset 2100 at most 32 fit.
    if (out != nullptr && !a.first.empty() && a.second < 2132) {
        std::size_t n = a.first.size() < 2132 - a.second ? a.first.size() : 2132 - a.second;
        std::memcpy(static_cast<char*>(out) + a.second, a.first.data(), n);
    }
    return static_cast<int>(r);
}

// The names this stand-in does not script: recorded, answered with the
// call's scripted result.
#define AVSTANDIN_GENERIC(fn) \
    AVEXPORT int fn(void* handle, void*, void*, int) { return static_cast<int>(note(#fn, handle, 0, {})); }

// Each line defines one exported function that records its own name and its first argument; the
// other arguments are ignored.
AVSTANDIN_GENERIC(AV_GetSDKVersion)
AVSTANDIN_GENERIC(AV_StartLogin)
AVSTANDIN_GENERIC(AV_StopLogin)
AVSTANDIN_GENERIC(AV_LogOpen)
AVSTANDIN_GENERIC(AV_LogClose)
AVSTANDIN_GENERIC(AV_Subscribe)
AVSTANDIN_GENERIC(AV_StopSubscribe)
AVSTANDIN_GENERIC(AV_QueryRealPlayURL)
AVSTANDIN_GENERIC(AV_RealPlay)
AVSTANDIN_GENERIC(AV_SaveRealData)
AVSTANDIN_GENERIC(AV_StopSaveRealData)
AVSTANDIN_GENERIC(AV_CapturePicture)
AVSTANDIN_GENERIC(AV_ClientSetVideoEffect)
AVSTANDIN_GENERIC(AV_ClientGetVideoEffect)
AVSTANDIN_GENERIC(AV_OpenSound)
AVSTANDIN_GENERIC(AV_SetVolume)
AVSTANDIN_GENERIC(AV_CloseSound)
AVSTANDIN_GENERIC(AV_StartUpgrade)
AVSTANDIN_GENERIC(AV_ExecuteUpgrade)
AVSTANDIN_GENERIC(AV_StopUpgrade)
AVSTANDIN_GENERIC(AV_GetActiveUserList)
AVSTANDIN_GENERIC(AV_GetDeviceTime)
AVSTANDIN_GENERIC(AV_SetDeviceTime)
AVSTANDIN_GENERIC(AV_QueryLog)
AVSTANDIN_GENERIC(AV_GetNextLog)
AVSTANDIN_GENERIC(AV_QueryLogCount)
AVSTANDIN_GENERIC(AV_StopQueryLog)
AVSTANDIN_GENERIC(AV_StartUpLoadFile)
AVSTANDIN_GENERIC(AV_StopUpLoadFile)
AVSTANDIN_GENERIC(AV_StartDownLoadFile)
AVSTANDIN_GENERIC(AV_StopDownLoadFile)
AVSTANDIN_GENERIC(AV_GetFileList)
AVSTANDIN_GENERIC(AV_RemoveRemoteFiles)
AVSTANDIN_GENERIC(AV_AudioDec)
AVSTANDIN_GENERIC(AV_AudioDecEx)
AVSTANDIN_GENERIC(AV_AudioBroadcastAddDev)
AVSTANDIN_GENERIC(AudioBroadcastDelDev)
AVSTANDIN_GENERIC(AV_StartRecord)
AVSTANDIN_GENERIC(AV_StopRecord)
AVSTANDIN_GENERIC(AV_FindRecordSet)
AVSTANDIN_GENERIC(AV_FindNextRecordSet)
AVSTANDIN_GENERIC(AV_FindCloseRecordSet)
AVSTANDIN_GENERIC(AV_QueryRecordSetSize)
AVSTANDIN_GENERIC(AV_RigisterDrawFun)
AVSTANDIN_GENERIC(AV_AdjustFluency)
AVSTANDIN_GENERIC(AV_AttachLowRateWPAN)
AVSTANDIN_GENERIC(AV_DetachLowRateWPAN)
AVSTANDIN_GENERIC(AV_ClearRepeatEnter)

namespace {

// Copies a plain buffer of known length, unlike record, which takes the length from the data.
std::vector<uint8_t> bytesAt(const void* p, std::size_t n)
{
    if (p == nullptr) return {};
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// Copies the scripted bytes to their offset and cuts them at the room given. Nothing is written
// when the target is null or the offset lies outside it.
void writeBounded(void* to, std::size_t room, const Answers::State& a)
{
    if (to == nullptr || a.offset >= room) return;
    std::size_t n = a.bytes.size() < room - a.offset ? a.bytes.size() : room - a.offset;
    std::memcpy(static_cast<char*>(to) + a.offset, a.bytes.data(), n);
}

}  // namespace

// Records the input record, its parameter, the output record and the answer
// buffer as handed over (for types 24 and 33 the record it points to).
AVEXPORT int AV_QueryState(void* login, const void* in, void* out, int wait)
{
    int32_t type = at<int32_t>(in, 4);
    const void* param = at<const void*>(in, 8);
    char* buf = at<char*>(out, 8);
    int32_t len = at<int32_t>(out, 16);
    // A null buffer or a length of 0 or less counts as no room; larger ones count as 1 MiB at
    // most.
    std::size_t room = buf != nullptr && len > 0 ? static_cast<std::size_t>(len < (1 << 20) ? len : (1 << 20)) : 0;
    void* rec = nullptr;
    // The pointer fills bytes 8 to 15 of the buffer, so it is read only when at least 16 are
    // there.
    if ((type == 24 || type == 33) && room >= 16) rec = at<void*>(buf, 8);
    // Recorded before anything is written, so the test sees the buffer as the caller filled it.
    long long r = note("AV_QueryState", login, type,
                       {record(in), record(param), record(out), bytesAt(buf, room), record(rec),
                        {static_cast<uint8_t>(wait & 0xFF)}});
    if (r == 0) return 0;
    Answers::State a;
    bool scripted = false;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        auto it = S().answers.states.find(type);
        if (it != S().answers.states.end()) {
            a = it->second;
            scripted = true;
        }
    }
    // A type with no script succeeds and leaves the output as it was.
    if (!scripted) return 1;
    if (a.result == 0) return 0;
    if (type == 24 || type == 33) {
        // The room is the size the caller put in the first field of the pointed-to record.
        if (rec != nullptr) writeBounded(rec, at<uint32_t>(rec, 0), a);
    } else if (type == 32 && room >= 24) {
        // The buffer names an array of 24-byte entries and how many it holds: 3 asked gives 72
        // bytes of room. The scripted retLen goes back as the entry count at 12, and below also as
        // the returned length.
        int32_t asked = at<int32_t>(buf, 8);
        writeBounded(at<void*>(buf, 16), asked > 0 ? static_cast<std::size_t>(asked) * 24 : 0, a);
        int32_t count = a.retLen;
        std::memcpy(buf + 12, &count, 4);
    } else {
        writeBounded(buf, room, a);
    }
    int32_t ret = a.retLen >= 0 ? a.retLen : len;
    std::memcpy(static_cast<char*>(out) + 20, &ret, 4);
    return static_cast<int>(a.result);
}

// Fills the parts of the status that the test scripted. Flags of the other parts are not cleared,
// so they keep what the caller put there. A null kind is recorded as -1.
AVEXPORT int AV_MTX_QueryStatusInfo(void* login, const int32_t* kind, void* status)
{
    long long r = note("AV_MTX_QueryStatusInfo", login, kind != nullptr ? *kind : -1, {record(status)});
    if (r == 0) return 0;
    MatrixStatus m;
    {
        std::lock_guard<std::mutex> lock(S().lock);
        m = S().answers.matrix;
    }
    char* s = static_cast<char*>(status);
    auto put = [&](std::size_t offset, int32_t v) { std::memcpy(s + offset, &v, 4); };
    if (m.hasValue) {
        put(28, 1);
        put(44, m.value);
    }
    if (m.hasEntries) {
        put(52, 1);
        char* entries = at<char*>(s, 56);
        int32_t capacity = at<int32_t>(s, 64);
        // Only the last four bytes of each 40-byte entry are set, and no more entries than the
        // caller's capacity.
        for (std::size_t i = 0; i < m.entries.size() && static_cast<int32_t>(i) < capacity; ++i)
            std::memcpy(entries + 40 * i + 36, &m.entries[i], 4);
        // The count is that of the script, not of the copies: five entries into a capacity of 3
        // write three and report 5.
        put(68, m.entryCountOverride >= 0 ? m.entryCountOverride : static_cast<int32_t>(m.entries.size()));
    }
    if (m.hasStates) {
        put(100, 1);
        // The record has places for 11 states; the count after it may still report more.
        for (std::size_t i = 0; i < m.states.size() && i < 11; ++i) put(108 + 4 * i, m.states[i]);
        put(104, m.stateCountOverride >= 0 ? m.stateCountOverride : static_cast<int32_t>(m.states.size()));
    }
    return static_cast<int>(r);
}
