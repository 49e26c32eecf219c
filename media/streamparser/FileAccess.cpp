#include "media/streamparser/FileAccess.h"

#include <cstring>
#include <new>

#include "base/Infra3/File.h"

namespace Talvo::StreamParser {

namespace {

class CLocalFile : public IFileManipulate {
public:
    ~CLocalFile() override { CloseFile(); }

    bool OpenFile(const char* path, OPEN_MODE mode) override
    {
        if (path == nullptr) {
            return false;
        }
        m_name = path;
        unsigned flags = Talvo::Infra::CFile::modeRead;
        if (mode == SP_OPEN_WRITE) {
            flags = Talvo::Infra::CFile::modeWrite;
        } else if (mode == SP_OPEN_READWRITE) {
            flags = Talvo::Infra::CFile::modeReadWrite;
        }
        return m_file.open(path, flags);
    }
    void CloseFile() override { m_file.close(); }
    bool IsOpen() override { return m_file.isOpen(); }
    unsigned WriteFile(const void* data, unsigned length) override
    {
        const long n = m_file.write(data, length);
        return n > 0 ? static_cast<unsigned>(n) : 0;
    }
    unsigned ReadFile(void* buffer, unsigned length) override
    {
        const long n = m_file.read(buffer, length);
        return n > 0 ? static_cast<unsigned>(n) : 0;
    }
    long long GetSize() override { return m_file.isOpen() ? static_cast<long long>(m_file.getLength()) : 0; }
    bool SetPos(long long offset, MOVE_MODE mode) override
    {
        if (!m_file.isOpen()) {
            return false;
        }
        m_file.seek(offset, static_cast<Talvo::Infra::CFile::SeekPosition>(mode));
        return true;
    }
    const char* GetFileName() override { return m_name.c_str(); }

private:
    Talvo::Infra::CFile m_file;
    std::string m_name;
};

}  // namespace

CSPSmartPtr<IFileManipulate> CFileFactory::createFileManipObj(const char* path, OPEN_MODE mode)
{
    auto* file = new (std::nothrow) CLocalFile();
    if (file == nullptr) {
        return CSPSmartPtr<IFileManipulate>();
    }
    CSPSmartPtr<IFileManipulate> ptr(file);
    if (path != nullptr && std::strncmp(path, "efs://", 6) != 0) {
        file->OpenFile(path, mode);
    }
    return ptr;
}

}  // namespace Talvo::StreamParser
