#include "components/player/Recorder.h"

namespace Talvo {
namespace Mobile {

FileRecorder::~FileRecorder()
{
    if (m_file != nullptr) stopRecord();
}

bool FileRecorder::startRecord(const std::string& path)
{
    if (m_file != nullptr) stopRecord();
    m_file = std::fopen(path.c_str(), "wb");
    m_path = path;
    m_wrote = false;
    return m_file != nullptr;
}

bool FileRecorder::recordData(const unsigned char* block, unsigned int length)
{
    if (m_file == nullptr) return false;
    if (length == 0) return true;
    m_wrote = true;
    // A write the stream buffer only queues may still fail at the disk:
    // flush so that a full or failing disk is seen with the block that hit it.
    return std::fwrite(block, length, 1, m_file) == 1 && std::fflush(m_file) == 0;
}

bool FileRecorder::stopRecord()
{
    if (m_file == nullptr) return false;
    const bool flushed = std::fflush(m_file) == 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!m_wrote) std::remove(m_path.c_str());
    return flushed && closed;
}

IRecorder* IRecorderFactory::CreateRecorder(int recordType)
{
    return recordType == 0 ? new FileRecorder : nullptr;
}

}  // namespace Mobile
}  // namespace Talvo
