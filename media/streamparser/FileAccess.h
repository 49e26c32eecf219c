// File access of the stream parser's file readers: a file interface, a
// counted pointer to it and the factory that opens files by path.
#pragma once

#include <memory>
#include <string>

namespace Talvo::StreamParser {

enum OPEN_MODE { SP_OPEN_READ = 0, SP_OPEN_WRITE = 1, SP_OPEN_READWRITE = 2 };
enum MOVE_MODE { SP_MOVE_BEGIN = 0, SP_MOVE_CURRENT = 1, SP_MOVE_END = 2 };

class IFileManipulate {
public:
    virtual ~IFileManipulate() = default;
    virtual bool OpenFile(const char* path, OPEN_MODE mode) = 0;
    virtual void CloseFile() = 0;
    virtual bool IsOpen() = 0;
    virtual unsigned WriteFile(const void* data, unsigned length) = 0;
    // Bytes read.
    virtual unsigned ReadFile(void* buffer, unsigned length) = 0;
    virtual long long GetSize() = 0;
    virtual bool SetPos(long long offset, MOVE_MODE mode) = 0;
    virtual const char* GetFileName() = 0;
};

// Counted pointer to a file; the last release closes and deletes it.
template <class T>
class CSPSmartPtr {
public:
    CSPSmartPtr() = default;
    explicit CSPSmartPtr(T* object)
        : m_ptr(object)
    {
    }
    T* operator->() const { return m_ptr.get(); }
    T* get() const { return m_ptr.get(); }
    explicit operator bool() const { return m_ptr != nullptr; }
    void reset() { m_ptr.reset(); }

private:
    std::shared_ptr<T> m_ptr;
};

class CFileFactory {
public:
    // A new file object for the path, opened in `mode` (callers check
    // IsOpen). "efs://" addresses need the outside file-system adapter, which
    // this build does not have: they never open.
    static CSPSmartPtr<IFileManipulate> createFileManipObj(const char* path, OPEN_MODE mode);
};

}  // namespace Talvo::StreamParser
