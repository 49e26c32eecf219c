/*
 * Keeps the last error of each thread, a process-wide table of error texts, and the functions that
 * end the process on a failed assertion. Small integers are stored directly in the pointer-sized
 * slots of CThreadSpecific, so setting or reading a code needs no allocation and no lock. The text
 * table is shared by all threads and is reached only through one manager object that locks its
 * mutex around each access.
 */
#include "base/Infra3/Error.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "base/Infra3/Mutex.h"
#include "base/Infra3/PrintLog.h"
#include "base/Infra3/ThreadSpecific.h"

namespace Talvo {
namespace Infra {

namespace {

// Process-wide objects live until the process ends: threads that are still
// running while exit handlers run may use them.
CThreadSpecific& lastErrorSlot() {
    // Initialising a local static is thread-safe in C++, so two threads making the first call get
    // the same slot.
    static CThreadSpecific* slot = new CThreadSpecific;
    return *slot;
}

CThreadSpecific& functionReuseSlot() {
    static CThreadSpecific* slot = new CThreadSpecific;
    return *slot;
}

class CErrorMessageManager {
public:
    static CErrorMessageManager& instance() {
        static CErrorMessageManager* manager = new CErrorMessageManager;
        return *manager;
    }
    void set(int code, const std::string& text) {
        CGuard guard(m_mutex);
        m_messages[code] = text;
    }
    std::string get(int code) {
        CGuard guard(m_mutex);
        auto it = m_messages.find(code);
        // The text is returned as a copy made while the lock is held. A reference into the map
        // could be changed by a set on another thread.
        return it == m_messages.end() ? std::string() : it->second;
    }

private:
    CMutex m_mutex;
    std::map<int, std::string> m_messages;
};

}  // namespace

namespace Detail {

void assertionFailed(const char* expression, const char* function, const char* file, long line) {
    std::fprintf(stderr, "***** Internal Program Error - assertion (%s) failed in %s: %s(%ld)\n", expression, function,
                 file, line);
    std::perror(expression);
    logInfo("custom_abort, line : %d\n", 31);
    // abort does not flush the C streams, so buffered standard output would be lost without this.
    std::fflush(stdout);
    std::abort();
}

void assertionFailedMsg(const char* expression, const char* message, const char* function, const char* file,
                        long line) {
    std::fprintf(stderr, "***** Internal Program Error - assertion (%s) failed in %s: %s(%ld): %s\n", expression,
                 function, file, line, message);
    std::perror(expression);
    logInfo("custom_abort, line : %d\n", 31);
    std::fflush(stdout);
    std::abort();
}

void setCurrentFunctionReuse(unsigned int mark) {
    functionReuseSlot().setValue(reinterpret_cast<const void*>(static_cast<uintptr_t>(mark)));
}

unsigned int getCurrentFunctionReuse() {
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(functionReuseSlot().getValue()));
}

void reportInvalidFunction(unsigned int type, const char* typeName) {
    std::printf("FUNCTION_FUNCTION::operator() invalid function type : %u, typeid : %s\n", type, typeName);
}

}  // namespace Detail

void setLastError(int code) {
    // Widening through intptr_t keeps the sign: -1 becomes a pointer with all bits set, and
    // getLastError narrows it back to -1.
    lastErrorSlot().setValue(reinterpret_cast<const void*>(static_cast<intptr_t>(code)));
}

int getLastError() { return static_cast<int>(reinterpret_cast<intptr_t>(lastErrorSlot().getValue())); }

// Null is replaced here because building a std::string from a null pointer is undefined.
void setErrMsg(int code, const char* text) { CErrorMessageManager::instance().set(code, text ? text : ""); }

void setErrorMessage(int code, const std::string& text) { CErrorMessageManager::instance().set(code, text); }

std::string getErrorMessage(int code) { return CErrorMessageManager::instance().get(code); }

}  // namespace Infra
}  // namespace Talvo
