// One thread-specific pointer slot per object. Values are plain pointers (or
// integers stored as pointers) and are never freed by the slot.
#pragma once

namespace Talvo {
namespace Infra {

class CThreadSpecific {
public:
    CThreadSpecific();
    ~CThreadSpecific();
    CThreadSpecific(const CThreadSpecific&) = delete;
    CThreadSpecific& operator=(const CThreadSpecific&) = delete;

    bool setValue(const void* value);
    // The calling thread's value (null when never set).
    void* getValue() const;

private:
    unsigned int m_key;
    bool m_valid;
};

}  // namespace Infra
}  // namespace Talvo
