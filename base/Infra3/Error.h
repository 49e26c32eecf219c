// Fatal assertions, the per-thread last error and the error-message table.
#pragma once

#include <string>

namespace Talvo {
namespace Infra {
namespace Detail {

// Print the failure to standard error and end the process (abort).
[[noreturn]] void assertionFailed(const char* expression, const char* function, const char* file, long line);
[[noreturn]] void assertionFailedMsg(const char* expression, const char* message, const char* function,
                                     const char* file, long line);

// Stores the function-reuse mark of the calling thread.
void setCurrentFunctionReuse(unsigned int mark);
unsigned int getCurrentFunctionReuse();

}  // namespace Detail

// The calling thread's last error code.
void setLastError(int code);
int getLastError();

// Store or replace the text of an error code (null stores the empty text).
void setErrMsg(int code, const char* text);
void setErrorMessage(int code, const std::string& text);
// The text stored for code; empty when there is none.
std::string getErrorMessage(int code);

}  // namespace Infra
}  // namespace Talvo

// Fatal assertion used for failing platform calls and broken invariants, never
// for bad input.
#define INFRA_ASSERT(expr)                                                                             \
    ((expr) ? static_cast<void>(0)                                                                     \
            : ::Talvo::Infra::Detail::assertionFailed(#expr, __PRETTY_FUNCTION__, __FILE__, __LINE__))
#define INFRA_ASSERT_MSG(expr, msg)                                                                    \
    ((expr) ? static_cast<void>(0)                                                                     \
            : ::Talvo::Infra::Detail::assertionFailedMsg(#expr, msg, __PRETTY_FUNCTION__, __FILE__, __LINE__))
