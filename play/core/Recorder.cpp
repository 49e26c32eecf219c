/*
 * Passes frames and raw bytes to the writer it owns, with a lock around each write and around
 * closing.
 */
#include "play/core/Recorder.h"

namespace Talvo::Play {

namespace {
constexpr int kNotOpen = -1;
}

CRecorder::~CRecorder()
{
    Close();
}

int CRecorder::Close()
{
    CSFAutoMutexLock guard(m_lock);
    // Clearing the pointer lets the destructor's Close follow an explicit one without a second
    // delete.
    if (m_writer != nullptr) {
        m_writer->Close();
        delete m_writer;
        m_writer = nullptr;
    }
    m_openType = kNotOpen;
    return 1;
}

int CRecorder::Write(__SF_FRAME_INFO* frame, DEC_OUTPUT_PARAM* picture, __SF_AUDIO_DECODE* audio)
{
    CSFAutoMutexLock guard(m_lock);
    return m_writer != nullptr ? m_writer->Write(frame, picture, audio) : kNotOpen;
}

int CRecorder::Write(unsigned char* data, unsigned int length)
{
    CSFAutoMutexLock guard(m_lock);
    return m_writer != nullptr ? m_writer->Write(data, length) : kNotOpen;
}

}  // namespace Talvo::Play
