#include "media/streamparser/FileAnalyzer.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "media/streamparser/FileReaders.h"
#include "media/streamparser/QXAVStream.h"
#include "media/streamparser/RawStreams.h"
#include "media/streamparser/StreamReaders.h"

namespace Talvo::StreamParser {

namespace {
constexpr unsigned kReadPiece = 1024 * 1024;
constexpr unsigned kScanBuffer = 1024 * 1024;
}  // namespace

// --------------------------------------------------------- CFileParseBase

CFileParseBase::CFileParseBase(IStreamAnalzyer* reader)
    : m_reader(reader)
{
}

CFileParseBase::~CFileParseBase()
{
    delete m_reader;
    if (m_ownFile) {
        m_ownFile->CloseFile();
    }
    m_frameBytes.Clear();
}

int CFileParseBase::ParseFile(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback)
{
    return parseRange(file, callback, -1, -1);
}

int CFileParseBase::ParseSlice(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback, long long start,
                               long long end)
{
    return parseRange(file, callback, start, end);
}

int CFileParseBase::parseRange(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback, long long start,
                               long long end)
{
    if (!file || m_reader == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(kReadPiece);
    } catch (const std::bad_alloc&) {
        return SP_ERR_MEMORY;
    }
    if (m_data.Init() != SP_OK || m_reader->Init() != SP_OK) {
        return SP_ERR_MEMORY;
    }
    m_callback = callback;
    const long long size = file->GetSize();
    m_sliceStart = start >= 0 ? start : 0;
    m_sliceEnd = end;
    long long left = -1;
    if (start >= 0) {
        m_total = (end >= 0 && end < size) ? end : size;
        left = m_total - start;
        file->SetPos(start, SP_MOVE_BEGIN);
    } else {
        m_total = size;
    }
    m_ownFile = CFileFactory::createFileManipObj(file->GetFileName(), SP_OPEN_READ);
    while (!m_stop) {
        unsigned want = kReadPiece;
        if (left >= 0) {
            if (left == 0) {
                break;
            }
            if (left < static_cast<long long>(want)) {
                want = static_cast<unsigned>(left);
            }
        }
        const unsigned n = file->ReadFile(buffer.data(), want);
        if (n == 0) {
            break;
        }
        if (left >= 0) {
            left -= n;
        }
        m_data.JoinData(buffer.data(), static_cast<int>(n));
        m_reader->ParseData(&m_data, this);
        m_parsed += n;
    }
    // The reader hands out what it still holds; bytes it keeps after that
    // are a last frame the file cut short. The last parse's result is the
    // file's.
    int leftover = 0;
    const int result = FinishStream(m_reader, m_data, this, leftover);
    m_parsed = m_total;
    return result;
}

int CFileParseBase::GetProcess(int* percent)
{
    if (percent == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    *percent = m_total > 0 ? static_cast<int>(m_parsed * 100 / m_total) : 0;
    return SP_OK;
}

int CFileParseBase::StopParse()
{
    m_stop = true;
    return SP_OK;
}

int CFileParseBase::OnFrame(SP_FRAME_INFO* frame)
{
    if (frame == nullptr || m_callback == nullptr) {
        return 0;
    }
    SP_INDEX_INFO index;
    std::memset(&index, 0, sizeof(index));
    long long payload = 0;
    long long start = 0;
    m_data.GetKeyPos(payload, start);
    index.nBodyOffset = payload + m_sliceStart;
    index.nFrameOffset = start + m_sliceStart;
    m_callback->OnIndex(&index, frame);
    return 0;
}

int CFileParseBase::GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame)
{
    m_frameBytes.Clear();
    if (index == nullptr || frame == nullptr || frame->nLength == 0 || frame->nLength > 0x7FFFFFFFu) {
        return SP_ERR_ARGUMENT;
    }
    if (!m_ownFile || !m_ownFile->IsOpen()) {
        return SP_ERR_ARGUMENT;
    }
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(frame->nLength);
    } catch (const std::bad_alloc&) {
        return SP_ERR_MEMORY;
    }
    // Frames asked for in file order need no move.
    if (index->nFrameOffset != m_ownPosition) {
        m_ownFile->SetPos(index->nFrameOffset, SP_MOVE_BEGIN);
    }
    const unsigned n = m_ownFile->ReadFile(bytes.data(), frame->nLength);
    m_ownPosition = n == frame->nLength ? index->nFrameOffset + n : -1;
    if (n < frame->nLength) {
        std::memset(bytes.data() + n, 0, frame->nLength - n);
    }
    unsigned char* copy = m_frameBytes.InsertBuffer(bytes.data(), frame->nLength);
    if (copy == nullptr) {
        return SP_ERR_MEMORY;
    }
    const long long bodyOffset = index->nBodyOffset - index->nFrameOffset;
    frame->pHeader = copy;
    if (bodyOffset >= 0 && bodyOffset + static_cast<long long>(frame->nFrameBodyLength) <= frame->nLength) {
        frame->pFrameBody = copy + bodyOffset;
    } else {
        // An entry whose payload lies outside its frame: hand out no payload.
        frame->pFrameBody = nullptr;
        frame->nFrameBodyLength = 0;
    }
    return SP_OK;
}

CQXAVFile::CQXAVFile()
    : CFileParseBase(new CQXAVStream())
{
}

int CQXAVFile::SetExtInfo(unsigned type, unsigned char* data, int length)
{
    if (m_reader != nullptr) {
        m_reader->SetExtInfo(type, data, length);
    }
    if (type == 1) {
        m_requestAes.SetKey(data, length);
    }
    return 0;
}

int CQXAVFile::GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame)
{
    const int r = CFileParseBase::GetFrameByIndex(index, frame);
    if (r == SP_OK) {
        // The bytes come from the file again: decrypt them as the index pass
        // did (which also cleared the type it reported).
        SP_FRAME_INFO stored = *frame;
        stored.nEncryptType = 1;
        QXAVDecryptStoredFrame(m_requestAes, stored);
        frame->nEncryptType = stored.nEncryptType == 0 ? 0 : frame->nEncryptType;
    }
    return r;
}

CQXPTFile::CQXPTFile()
    : CFileParseBase(CreateStreamReader(SP_STREAM_QXPT, 1048576))
{
}

CNewFile::CNewFile()
    : CFileParseBase(CreateStreamReader(SP_STREAM_NEW, 1048576))
{
}

CWavFile::CWavFile()
    : CFileParseBase(CreateStreamReader(SP_STREAM_WAV, 1048576))
{
}

CQXOldFile::CQXOldFile(int option)
    : CFileParseBase(CreateStreamReader(6, option))
{
}

int CQXOldFile::OnFrame(SP_FRAME_INFO* frame)
{
    if (frame == nullptr) {
        return 0;
    }
    if (frame->nStreamType == SP_STREAM_HB) {
        // The stream ends here.
        StopParse();
        return 0;
    }
    if (m_reader != nullptr && m_reader->GetType() == 0) {
        // Pure audio: the positions follow the record (frame, then payload).
        struct Positioned {
            SP_FRAME_INFO frame;
            long long start;
            long long payload;
        };
        static_assert(offsetof(Positioned, start) == sizeof(SP_FRAME_INFO));
        const auto* p = reinterpret_cast<const Positioned*>(frame);
        SP_INDEX_INFO index;
        std::memset(&index, 0, sizeof(index));
        index.nBodyOffset = p->payload + sliceStart();
        index.nFrameOffset = p->start + sliceStart();
        if (indexCallback() != nullptr) {
            indexCallback()->OnIndex(&index, frame);
        }
        return 0;
    }
    return CFileParseBase::OnFrame(frame);
}

CRawH264File::CRawH264File()
    : CFileParseBase(new CRawH264Stream())
{
}

CRawH265File::CRawH265File()
    : CFileParseBase(new CRawH265Stream())
{
}

CRawMPEG4File::CRawMPEG4File()
    : CFileParseBase(new CRawMPEG4Stream())
{
}

// ---------------------------------------------------------- CFileAnalyzer

CFileAnalyzer::CFileAnalyzer() = default;

CFileAnalyzer::~CFileAnalyzer()
{
    Uninit();
}

int CFileAnalyzer::SetExtInfo(unsigned type, unsigned char* data, int length)
{
    m_extType = static_cast<int>(type);
    if (data != nullptr && length > 0) {
        CESHead copy;
        if (copy.Init(static_cast<unsigned>(length)) != SP_OK) {
            return SP_ERR_MEMORY;
        }
        copy.SetData(data, static_cast<unsigned>(length));
        m_extData = copy;
    }
    return SP_OK;
}

bool CFileAnalyzer::CreateFileAnalzyer()
{
    delete m_reader;
    m_reader = nullptr;
    if (!m_file || !m_file->IsOpen()) {
        return false;
    }
    std::vector<unsigned char> scan;
    try {
        scan.assign(kScanBuffer, 0);
    } catch (const std::bad_alloc&) {
        m_error.Set(SP_ERR_MEMORY);
        return false;
    }
    CParserCreator creator(2, 1048576);
    const long long size = m_file->GetSize();
    long long read = 0;
    bool first = true;
    while (read < size) {
        const unsigned n = m_file->ReadFile(scan.data() + 3, kScanBuffer - 3);
        if (n == 0) {
            break;
        }
        read += n;
        void* found = nullptr;
        if (first) {
            // Files that begin with a container's own header get its reader.
            m_reader = CreateContainerFileReader(scan.data() + 3, n);
            if (m_reader != nullptr) {
                m_reader->SetExtInfo(static_cast<unsigned>(m_extType), m_extData.Data(),
                                     static_cast<int>(m_extData.Length()));
                m_file->SetPos(0, SP_MOVE_BEGIN);
                return true;
            }
        }
        // The three bytes kept from the previous piece count only after the
        // first piece.
        const unsigned char* from = first ? scan.data() + 3 : scan.data();
        const int count = static_cast<int>(first ? n : n + 3);
        if (creator.GetParser(from, count, &found) != 0) {
            // A format recognised without a file reader (program and
            // transport streams) keeps no reader: the index pass ends at once
            // and says the file is not readable this way.
            m_reader = static_cast<IFileAnalzyer*>(found);
            if (m_reader != nullptr) {
                m_reader->SetExtInfo(static_cast<unsigned>(m_extType), m_extData.Data(),
                                     static_cast<int>(m_extData.Length()));
            }
            m_file->SetPos(0, SP_MOVE_BEGIN);
            return true;
        }
        std::memcpy(scan.data(), scan.data() + 3 + n - 3, 3);
        first = false;
    }
    m_error.Set(SP_ERR_FILE_KIND);
    return false;
}

int CFileAnalyzer::Init(const char* path, SP_INDEX_CALLBACK callback, void* user)
{
    m_callback = callback;
    m_user = user;
    {
        CSPAutoMutexLock lock(m_tableLock);
        m_index.Clear();
    }
    m_file = CFileFactory::createFileManipObj(path, SP_OPEN_READ);
    if (!m_file || !m_file->IsOpen()) {
        m_error.Set(SP_ERR_FILE_OPEN);
        return SP_ERR_FILE_OPEN;
    }
    if (!CreateFileAnalzyer()) {
        m_error.Set(SP_ERR_FILE_KIND);
        return SP_ERR_FILE_KIND;
    }
    // Set before the thread starts: a short file may be indexed, and this
    // analyser released by the owner's end callback, before BeginThread
    // returns, and the thread's own error must not be overwritten.
    m_error.Set(SP_OK);
    if (!BeginThread()) {
        m_error.Set(SP_ERR_THREAD);
        return SP_ERR_THREAD;
    }
    return SP_OK;
}

int CFileAnalyzer::InsideThreadProc()
{
    int result;
    if (m_reader == nullptr) {
        result = SP_ERR_FILE_KIND;
    } else if (m_sliceStart < 0) {
        result = m_reader->ParseFile(m_file, this);
    } else if (m_sliceEnd >= 1) {
        result = m_reader->ParseSlice(m_file, this, m_sliceStart, m_sliceEnd);
    } else {
        result = 0;
    }
    if (m_file && m_file->IsOpen()) {
        m_file->CloseFile();
    }
    // The verdict is in place before the final callback, so a caller may ask
    // for it from there on.
    m_error.Set(result);
    if (m_callback != nullptr) {
        m_callback(this, nullptr, nullptr, 100, m_user);
    }
    return result;
}

int CFileAnalyzer::OnIndex(SP_INDEX_INFO* index, SP_FRAME_INFO* frame)
{
    if (index == nullptr || frame == nullptr) {
        return 0;
    }
    if (frame->nFrameError != 0) {
        return 0;  // frames the reader distrusts stay out of the index
    }
    {
        CSPAutoMutexLock lock(m_tableLock);
        try {
            m_index.Add(*index, *frame);
        } catch (const std::bad_alloc&) {
            return SP_ERR_MEMORY;
        }
    }
    int progress = 100;
    if (m_reader != nullptr) {
        m_reader->GetProcess(&progress);
    }
    if (m_callback != nullptr) {
        return m_callback(this, frame, index, progress, m_user);
    }
    return 0;
}

int CFileAnalyzer::GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame)
{
    if (index == nullptr || frame == nullptr) {
        m_error.Set(SP_ERR_ARGUMENT);
        return SP_ERR_ARGUMENT;
    }
    {
        CSPAutoMutexLock lock(m_tableLock);
        if (m_reader == nullptr || !m_index.Find(index->nFrameOffset, *frame)) {
            return SP_ERR_NOT_INDEXED;
        }
    }
    // The reader's failure (no memory, a read that failed) is the caller's
    // to know: the record then carries no data.
    const int result = m_reader->GetFrameByIndex(index, frame);
    if (result != SP_OK) {
        frame->pHeader = nullptr;
        frame->pFrameBody = nullptr;
        m_error.Set(result);
    }
    return result;
}

size_t CFileAnalyzer::IndexMemoryBytes()
{
    CSPAutoMutexLock lock(m_tableLock);
    return m_index.MemoryBytes();
}

void CFileAnalyzer::Uninit()
{
    if (m_reader != nullptr) {
        m_reader->StopParse();
    }
    CloseThread();
    if (m_file && m_file->IsOpen()) {
        m_file->CloseFile();
    }
    m_callback = nullptr;
    m_user = nullptr;
    {
        CSPAutoMutexLock lock(m_tableLock);
        m_index.Clear();
    }
    delete m_reader;
    m_reader = nullptr;
}

}  // namespace Talvo::StreamParser
