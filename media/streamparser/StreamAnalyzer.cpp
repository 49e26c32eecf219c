/*
 * Recognises the format of a byte stream that arrives in blocks, makes the matching reader and
 * queues the frames it delivers. CParserCreator slides a four-byte window over the data, looks for
 * signatures and falls back on statistics of start codes for raw video. CStreamAnalyzer collects
 * each block twice until the type is known, once for detection and once for parsing, so the reader
 * can start at the beginning. The reader then calls back into OnFrame, and GetOneFrame empties the
 * queue. Init or InitEx comes first, FlushData at the end of the stream.
 */
#include "media/streamparser/StreamAnalyzer.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "media/streamparser/FileAnalyzer.h"
#include "media/streamparser/FileReaders.h"
#include "media/streamparser/QXAVStream.h"
#include "media/streamparser/RawStreams.h"
#include "media/streamparser/StreamReaders.h"
#include "media/streamparser/SPUtils.h"

namespace Talvo::StreamParser {

// ---------------------------------------------------------------- CESHead

CESHead::~CESHead()
{
    delete[] m_buffer;
}

CESHead::CESHead(const CESHead& other)
    : m_length(other.m_length)
{
    if (other.m_buffer != nullptr) {
        // Each object owns its own block. One byte is allocated for a length of 0, so that an
        // empty but initialised head keeps a non-null buffer.
        m_buffer = new (std::nothrow) unsigned char[other.m_length == 0 ? 1 : other.m_length];
        if (m_buffer != nullptr && other.m_length > 0) {
            std::memcpy(m_buffer, other.m_buffer, other.m_length);
        }
    }
}

CESHead& CESHead::operator=(const CESHead& other)
{
    // Without this test, self-assignment would free the very bytes it is about to copy.
    if (this == &other) {
        return *this;
    }
    delete[] m_buffer;
    m_buffer = nullptr;
    m_length = other.m_length;
    if (other.m_buffer != nullptr) {
        m_buffer = new (std::nothrow) unsigned char[other.m_length == 0 ? 1 : other.m_length];
        if (m_buffer != nullptr && other.m_length > 0) {
            std::memcpy(m_buffer, other.m_buffer, other.m_length);
        }
    }
    return *this;
}

// Drops the old content and reserves n bytes without filling them; SetData supplies the content.
int CESHead::Init(unsigned n)
{
    delete[] m_buffer;
    m_buffer = new (std::nothrow) unsigned char[n == 0 ? 1 : n];
    if (m_buffer == nullptr) {
        return SP_ERR_MEMORY;
    }
    m_length = n;
    return SP_OK;
}

int CESHead::SetData(const unsigned char* src, unsigned n)
{
    if (m_buffer == nullptr) {
        const int r = Init(n);
        if (r != SP_OK) {
            return r;
        }
    }
    // The buffer does not grow here. As m_length shrinks to the size last stored, Init(10)
    // followed by 4 bytes leaves room for 4, and a later call with 8 is refused until Init runs
    // again. A null src sets the length alone.
    if (n > m_length) {
        return SP_ERR_ARGUMENT;
    }
    if (n > 0 && src != nullptr) {
        std::memcpy(m_buffer, src, n);
    }
    m_length = n;
    return SP_OK;
}

// --------------------------------------------------------- CParserCreator

namespace {

// Factories hand out an IStreamAnalzyer* (mode 1) or an IFileAnalzyer*
// (other modes) as void*, converted from the exact interface type.
using Factory = void* (*)(int mode, int option);

// Only the readers that exist are made; a recognised format without a reader
// yields a silent stream handle (and an unrecognised file).
void* CreateQXAV(int mode, int)
{
    if (mode == 1) {
        // The cast to the interface comes before the conversion to void*, because GetStreamType
        // and FlushData cast the void* straight back to IStreamAnalzyer*. A pointer to the
        // concrete class could have a different address.
        return static_cast<IStreamAnalzyer*>(new (std::nothrow) CQXAVStream());
    }
    return static_cast<IFileAnalzyer*>(new (std::nothrow) CQXAVFile());
}
void* CreateNone(int, int)
{
    return nullptr;
}
// Formats read by a stream reader; in file mode the file-reader factory serves them.
template <int Type>
void* CreateStreamOnly(int mode, int option)
{
    return mode == 1 ? CreateStreamReader(Type, option) : CreateStreamFileReader(Type, option);
}

// Keys hold the first byte of the signature in the top byte, the way the scan loops build their
// window: the bytes of "WAVE" arrive as 0x57415645.
const std::map<uint32_t, Factory>& codeTable()
{
    // Built once; function-local statics are initialised under the runtime's
    // own lock.
    static const std::map<uint32_t, Factory> table = {
        {0x51584156u, CreateQXAV},  // "QXAV"
        {0x71786176u, CreateQXAV},  // "qxav"
        {0x51584949u, CreateQXAV},  // "QXII"
        {0x000001F2u, CreateStreamOnly<SP_STREAM_HB>},  // HB stream
        {0x51585054u, CreateStreamOnly<SP_STREAM_QXPT>},  // "QXPT"
        {0x57415645u, CreateStreamOnly<SP_STREAM_WAV>},  // "WAVE"
        {0x000001BAu, CreateStreamOnly<SP_STREAM_PS>},  // program stream
        {0x000001FCu, CreateStreamOnly<SP_STREAM_NEW>},  // frame-header stream
        {0x000001FDu, CreateStreamOnly<SP_STREAM_NEW>},
        {0x000001FAu, CreateStreamOnly<SP_STREAM_NEW>},
        {0x000001FBu, CreateStreamOnly<SP_STREAM_NEW>},
        {0x41564920u, CreateStreamOnly<SP_STREAM_AVI>},  // "AVI "
        {0x66747970u, CreateNone},  // "ftyp"
        {0x1A45DFA3u, CreateNone},  // Matroska
    };
    return table;
}

// The window matches just the first four of these bytes, 0xA1DCAB8C; JudgeType compares all 16
// before it accepts the format.
const unsigned char kAsfFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                              0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};

// Bounds the memory for the gathered start codes; beyond 1048576 entries further codes are
// ignored.
constexpr size_t kMaxStartCodes = 1 << 20;

// The kinds are the raw results of AnalyzerNalType. The object comes back without Init having been
// called, and null stands for a failed allocation or another kind.
void* makeRaw(int kind, int mode)
{
    if (mode == 1) {
        switch (kind) {
        case 21: return static_cast<IStreamAnalzyer*>(new (std::nothrow) CRawMPEG4Stream());
        case 22: return static_cast<IStreamAnalzyer*>(new (std::nothrow) CRawH264Stream());
        case 23: return static_cast<IStreamAnalzyer*>(new (std::nothrow) CRawH265Stream());
        default: return nullptr;
        }
    }
    switch (kind) {
    case 21: return static_cast<IFileAnalzyer*>(new (std::nothrow) CRawMPEG4File());
    case 22: return static_cast<IFileAnalzyer*>(new (std::nothrow) CRawH264File());
    case 23: return static_cast<IFileAnalzyer*>(new (std::nothrow) CRawH265File());
    default: return nullptr;
    }
}

}  // namespace

// Mode 1 asks for stream readers, other modes for file readers. Touching the table here builds it
// before the first scan.
CParserCreator::CParserCreator(int mode, int option)
    : m_option(option)
    , m_mode(mode)
{
    (void)codeTable();
}

// Hides the two buffer kinds from JudgeType: kind 1 is a CLogicData, anything else flat memory. A
// position outside the buffer reads as 0.
unsigned char CParserCreator::byteAt(const GP_BUFFER_INFO& buffer, int pos) const
{
    if (pos < 0 || pos >= buffer.size) {
        return 0;
    }
    if (buffer.kind == 1) {
        return static_cast<CLogicData*>(buffer.data)->GetByte(pos);
    }
    return static_cast<const unsigned char*>(buffer.data)[pos];
}

// Picks a reader from a known code without looking at data. A result of 1 says that the code is
// known; the reader may still be null, so callers must test both.
int CParserCreator::GetParser(int code, void** reader)
{
    if (reader == nullptr) {
        return 0;
    }
    if (code == 0x101) {
        *reader = makeRaw(21, m_mode);
        return 1;
    }
    const auto& table = codeTable();
    auto it = table.find(static_cast<uint32_t>(code));
    if (it == table.end()) {
        return 0;
    }
    *reader = it->second(m_mode, m_option);
    return 1;
}

// Judges one window position and returns 1 when the format is settled, even with a null reader.
// The order matters: the table comes first, so 0x000001BA selects the program stream instead of
// being noted as an ordinary start code below.
int CParserCreator::JudgeType(GP_ID_INFO id, GP_BUFFER_INFO buffer, GP_ID_COUNT&, void** reader)
{
    const auto& table = codeTable();
    auto it = table.find(id.code);
    if (it != table.end()) {
        *reader = it->second(m_mode, m_option);
        return 1;
    }
    if ((id.code & 0xFFFFFF00u) == 0x00000100u) {
        if (m_startCodes.size() < kMaxStartCodes) {
            // A start code proves nothing by itself, so its last byte is noted and the scan goes
            // on. JudgeRawType weighs the collection afterwards, and codes from earlier scans by
            // this object still count.
            m_startCodes.push_back(static_cast<unsigned char>(id.code & 0xFF));
        }
        return 0;
    }
    if (id.code == 0xA1DCAB8Cu) {
        if (id.pos + 16 > buffer.size) {
            return 0;
        }
        for (int k = 0; k < 16; ++k) {
            if (byteAt(buffer, id.pos + k) != kAsfFileProperties[k]) {
                return 0;
            }
        }
        *reader = nullptr;  // ASF has a file reader only
        return 1;
    }
    if ((id.code >> 8) == 0x464C56u) {  // "FLV"
        // Three letters turn up by chance in compressed data: the FLV file
        // header must follow (version 1, reserved flag bits clear, header
        // size 9). (Taken alone, a stream holding them was read as FLV and
        // gave no frame.)
        const int p = id.pos;
        // The mask 0xFA lets flag bits 0 and 2 vary. The bytes 46 4C 56 01 05 00 00 00 09 pass,
        // while a flag byte of 02 fails.
        if (p + 9 > buffer.size || byteAt(buffer, p + 3) != 1 || (byteAt(buffer, p + 4) & 0xFA) != 0 ||
            byteAt(buffer, p + 5) != 0 || byteAt(buffer, p + 6) != 0 || byteAt(buffer, p + 7) != 0 ||
            byteAt(buffer, p + 8) != 9) {
            return 0;
        }
        *reader = m_mode == 1 ? CreateStreamReader(SP_STREAM_FLV, m_option) : nullptr;
        return 1;
    }
    if ((id.code >> 24) == 0x47u) {
        const int last = buffer.size - 1;
        for (int k = 1; k <= 3; ++k) {
            // A single 0x47 is too common to trust, so the sync byte must recur in the next three
            // 188-byte packets. The last byte of the buffer is left out of the test: from position
            // 0 the checks fall on 188, 376 and 564, and the buffer needs at least 566 bytes.
            const int p = id.pos + 188 * k;
            if (p >= last || byteAt(buffer, p) != 0x47) {
                return 0;
            }
        }
        // Transport streams have a stream reader only.
        *reader = m_mode == 1 ? CreateStreamReader(SP_STREAM_TS, m_option) : nullptr;
        return 1;
    }
    return 0;
}

// Turns the gathered start codes into a kind: 6 for the audio stream, 21 for MPEG-4, 22 for H.264,
// 23 for H.265, and 0 for no decision. Six codes of 0xF0 or three of 0xB6 are enough, and these
// counts are tested ahead of the two NAL checks.
int AnalyzerNalType(std::vector<unsigned char>& codes)
{
    int f0 = 0;
    int b6 = 0;
    for (unsigned char c : codes) {
        f0 += c == 0xF0;
        b6 += c == 0xB6;
    }
    if (f0 > 5) {
        return 6;
    }
    if (b6 > 2) {
        return 21;
    }
    if (IsH264Raw(codes)) {
        return 22;
    }
    if (IsH265Raw(codes)) {
        return 23;
    }
    return 0;
}

bool IsH264Raw(std::vector<unsigned char>& codes)
{
    int n = 0;
    for (unsigned char c : codes) {
        // The low five bits are the H.264 NAL type: 0x67 gives 7, 0x68 gives 8, 0x65 gives 5 and
        // 0x41 gives 1. At least six such units are needed. The H.265 parameter set bytes 0x40,
        // 0x42 and 0x44 give 0, 2 and 4, so they do not count.
        const int t = c & 0x1F;
        n += (t == 1 || t == 5 || t == 7 || t == 8);
    }
    return n > 5;
}

bool IsH265Raw(std::vector<unsigned char>& codes)
{
    bool vps = false, sps = false, pps = false;
    for (unsigned char c : codes) {
        // In H.265 the type sits in bits 1 to 6: 0x40 gives 32, 0x42 gives 33 and 0x44 gives 34.
        const int t = (c >> 1) & 0x3F;
        if (t == 32) {
            vps = true;
        } else if (t == 33) {
            sps = true;
        } else if (t == 34) {
            pps = true;
        } else {
            // Any other unit restarts the search, so the three parameter sets must stand in one
            // unbroken run. Their order is free and repeats do no harm.
            vps = sps = pps = false;
        }
        if (vps && sps && pps) {
            return true;
        }
    }
    return false;
}

// The last resort, called when the whole scan found no signature.
int CParserCreator::JudgeRawType(void** reader)
{
    const int kind = AnalyzerNalType(m_startCodes);
    if (kind == 0) {
        return 0;
    }
    if (kind == 6) {
        // The older maker audio stream: a stream reader only.
        *reader = m_mode == 1 ? CreateStreamReader(6, m_option) : CreateStreamFileReader(6, m_option);
        return 1;
    }
    *reader = makeRaw(kind, m_mode);
    return 1;
}

int CParserCreator::GetParser(CLogicData* data, void** reader)
{
    if (data == nullptr || reader == nullptr) {
        return 0;
    }
    GP_BUFFER_INFO buffer{1, data, data->Size()};
    GP_ID_COUNT count;
    // Starting with all ones keeps the window from matching a signature before four real bytes are
    // in it; zeros could pass for the start of a 00 00 01 code.
    uint32_t code = 0xFFFFFFFFu;
    for (int i = 0; i < buffer.size; ++i) {
        code = (code << 8) | data->GetByte(i);
        // The window ends at i, so its first byte, which JudgeType takes as the position, is at i
        // - 3.
        if (JudgeType(GP_ID_INFO{code, i - 3}, buffer, count, reader) != 0) {
            return 1;
        }
    }
    return JudgeRawType(reader);
}

// The same scan over flat memory, marked as kind 2 so that byteAt indexes the pointer directly.
int CParserCreator::GetParser(const unsigned char* data, int length, void** reader)
{
    if (data == nullptr || reader == nullptr || length < 0) {
        return 0;
    }
    GP_BUFFER_INFO buffer{2, const_cast<unsigned char*>(data), length};
    GP_ID_COUNT count;
    uint32_t code = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i) {
        code = (code << 8) | data[i];
        if (JudgeType(GP_ID_INFO{code, i - 3}, buffer, count, reader) != 0) {
            return 1;
        }
    }
    return JudgeRawType(reader);
}

// -------------------------------------------------------- CStreamAnalyzer

namespace {
// GetStreamType does not scan fewer than 1024 bytes. The second value limits how many unrecognised
// bytes are held back for the reader.
constexpr int kDetectMinimum = 1024;
constexpr int kDetectLimit = 1048576;
}  // namespace

CStreamAnalyzer::CStreamAnalyzer(int option)
    : m_option(option)
    , m_creator(new CParserCreator(1, option))
{
}

CStreamAnalyzer::~CStreamAnalyzer()
{
    delete m_creator;
    m_parseData.ClearBuffer();
    m_detectData.ClearBuffer();
    delete m_reader;
}

int CStreamAnalyzer::Init()
{
    int r = m_parseData.Init();
    if (r != SP_OK) {
        return r;
    }
    return m_detectData.Init();
}

// The type takes effect later, in GetStreamType. Values outside its list of cases still go through
// recognition there.
int CStreamAnalyzer::InitEx(int type)
{
    m_forcedType = type;
    return Init();
}

int CStreamAnalyzer::ReaderType() const
{
    return m_reader != nullptr ? m_reader->GetType() : 0;
}

// ParseData passes keep as true, which lets a failed attempt trim the buffers and record an error.
// KnowType passes false, so a mere parameter call leaves the waiting data as it is.
int CStreamAnalyzer::GetStreamType(bool keep)
{
    switch (m_forcedType) {
    case 3: case 4: case 5: case 7: case 8: case 12: case 14: case 18: case 20:
        // Made directly, without Init (the readers start up on first use).
        m_reader = CreateForcedReader(m_forcedType, m_option);
        return SP_OK;
    default:
        break;
    }
    if (m_detectData.Size() < kDetectMinimum) {
        if (keep) {
            m_detectData.SetCurParseIndex(0);
        }
        return SP_ERR_NEED_DATA;
    }
    void* found = nullptr;
    // A non-zero result means recognised, possibly without a reader. A reader found here belongs
    // to this object, and it is stored in m_reader once its Init has succeeded.
    if (m_creator->GetParser(&m_detectData, &found) != 0) {
        auto* reader = static_cast<IStreamAnalzyer*>(found);
        if (reader != nullptr && reader->Init() != SP_OK) {
            delete reader;
            return SP_ERR_MEMORY;
        }
        m_reader = reader;
        m_detectData.ClearBuffer();
        return SP_OK;
    }
    if (!keep) {
        return SP_ERR_NEED_DATA;
    }
    int result;
    if (m_parseData.Size() > kDetectLimit) {
        m_parseData.SaveRemainData(m_parseData.Size() - 4);
        m_detectData.ClearBuffer();
        m_detectData.JoinData(nullptr, 0);
    }
    // A signature may straddle two blocks, so the last four bytes stay for the next scan. The
    // minimum size is then tested again on these bytes plus the new ones.
    if (m_detectData.Size() >= 4 && m_detectData.SaveRemainData(m_detectData.Size() - 4) == SP_OK) {
        result = SP_ERR_NEED_DATA;
    } else {
        m_detectData.ClearBuffer();
        result = SP_ERR_NO_TYPE;
    }
    m_error.Set(result);
    return result;
}

int CStreamAnalyzer::ParseData(unsigned char* data, int length)
{
    // Each call starts with an empty queue, so frames the caller has not fetched by now are lost.
    // The copies go with them, since queued frames may point into those.
    m_frames.clear();
    m_flushCopies.Clear();
    if (data == nullptr || length < 0) {
        m_error.Set(SP_ERR_ARGUMENT);
        return SP_ERR_ARGUMENT;
    }
    int r = m_parseData.JoinData(data, length);
    if (r != SP_OK) {
        m_error.Set(r);
        return r;
    }
    if (!m_typeKnown) {
        // Until the type is known the block goes into both buffers: this one is trimmed and
        // scanned, while m_parseData holds the stream for the reader.
        r = m_detectData.JoinData(data, length);
        if (r == SP_OK) {
            r = GetStreamType(true);
        }
        if (r != SP_OK) {
            // Keep what arrived so far, so that the reader sees the stream from
            // its start once the format is known (the 1 MiB rule above bounds
            // it). (Parsed only from the block recognition took, the frames
            // of the blocks before it were lost.)
            if (r == SP_ERR_NEED_DATA && m_parseData.Size() > 0 && m_parseData.CarryLength() + m_parseData.InputLength() <= kDetectLimit) {
                m_parseData.SaveRemainData(0);
            }
            m_error.Set(r);
            return r;
        }
        m_typeKnown = true;
    }
    if (m_reader == nullptr) {
        // A format recognised without a stream reader (MP4, MKV, ASF): no
        // reader, so the handle yields no frames and answers 15 as for a
        // format it cannot tell (answering 0 to every block it can never read
        // reported a failure as success).
        m_parseData.ClearBuffer();
        m_error.Set(SP_ERR_NEED_DATA);
        return SP_ERR_NEED_DATA;
    }
    // Passed on before each block, so a change made through SetExtInfo reaches the reader with the
    // next one.
    m_reader->SetExtInfo(m_extType, m_extData.Data(), static_cast<int>(m_extData.Length()));
    // Frames come back through OnFrame on this object during the call.
    r = Verdict(m_reader->ParseData(&m_parseData, this));
    if (r != SP_OK) {
        m_error.Set(r);
    }
    return r;
}

int CStreamAnalyzer::Verdict(int r)
{
    InputHealth* health = m_reader != nullptr ? m_reader->Health() : nullptr;
    if (health == nullptr) {
        return r;
    }
    // Damage shows in the frames' own error codes; the result stays the reader's.
    health->Clear();
    return r;
}

// Ends the stream: makes a last attempt at recognition if the type is still open, lets the reader
// finish what is buffered, and then empties the parse buffer. The resulting frames wait in the
// queue for GetOneFrame.
int CStreamAnalyzer::FlushData()
{
    m_frames.clear();
    m_flushCopies.Clear();
    // Frames handed out now point into buffers the end of the stream
    // reuses: they are given copies that live until the next call.
    struct Flushing {
        bool& flag;
        explicit Flushing(bool& f) : flag(f) { flag = true; }
        // Lowers the flag on every way out, including the early returns. Left set, it would make
        // OnFrame copy the frames of later blocks too.
        ~Flushing() { flag = false; }
    } flushing(m_flushing);
    // The caller's last block may be gone: what is kept moves into the
    // parser's own buffers first.
    m_parseData.JoinData(nullptr, 0);
    m_parseData.SaveRemainData(0);
    if (!m_typeKnown) {
        m_detectData.JoinData(nullptr, 0);
        // The stream ended before recognition had its kilobyte: judge what
        // arrived.
        void* found = nullptr;
        if (m_forcedType == 0 && m_detectData.Size() > 0 && m_creator->GetParser(&m_detectData, &found) != 0) {
            auto* reader = static_cast<IStreamAnalzyer*>(found);
            if (reader != nullptr && reader->Init() != SP_OK) {
                delete reader;
                // The type still counts as known, so the missing reader leads to SP_ERR_NEED_DATA
                // further down.
                reader = nullptr;
            }
            m_reader = reader;
            m_typeKnown = true;
            m_detectData.ClearBuffer();
            if (m_reader != nullptr) {
                m_parseData.JoinData(nullptr, 0);
                // The result is not used; frames found here are already queued, and FinishStream
                // below decides what the call returns.
                m_reader->ParseData(&m_parseData, this);
            }
        } else if (m_forcedType != 0) {
            // The types that GetStreamType makes directly get their reader here even if little or
            // no data has arrived.
            KnowType();
        }
        if (!m_typeKnown) {
            // A stream that brought no bytes is not an error; one with bytes that fit no format
            // is.
            const int r = m_detectData.Size() > 0 ? SP_ERR_NO_TYPE : SP_OK;
            m_parseData.ClearBuffer();
            m_detectData.ClearBuffer();
            m_error.Set(r);
            return r;
        }
    }
    if (m_reader == nullptr) {
        m_parseData.ClearBuffer();
        m_error.Set(SP_ERR_NEED_DATA);
        return SP_ERR_NEED_DATA;
    }
    m_reader->SetExtInfo(m_extType, m_extData.Data(), static_cast<int>(m_extData.Length()));
    int leftover = 0;
    // This object is the frame sink again, so the last frames pass through OnFrame while
    // m_flushing is set and get their copies. The parse buffer may be emptied only after that.
    const int r = Verdict(FinishStream(m_reader, m_parseData, this, leftover));
    m_parseData.ClearBuffer();
    if (r != SP_OK) {
        m_error.Set(r);
    }
    return r;
}

// Hands frames out in the order they were found. Pointers in frames from FlushData last until the
// next ParseData, FlushData or ClearBuffer, as each of these drops the copies.
int CStreamAnalyzer::GetOneFrame(SP_FRAME_INFO* out)
{
    if (out == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    if (m_frames.empty()) {
        return SP_ERR_NO_FRAME;
    }
    *out = m_frames.front();
    m_frames.pop_front();
    return SP_OK;
}

int CStreamAnalyzer::OnFrame(SP_FRAME_INFO* frame)
{
    if (frame == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    // A shallow copy: outside a flush the pointers still lead to the buffers the reader used.
    SP_FRAME_INFO copy = *frame;
    if (m_flushing && frame->pHeader != nullptr && frame->nLength > 0) {
        unsigned char* whole = m_flushCopies.InsertBuffer(frame->pHeader, frame->nLength);
        if (whole == nullptr) {
            return SP_ERR_MEMORY;
        }
        copy.pHeader = whole;
        const unsigned char* body = frame->pFrameBody;
        // If the body lies wholly within the frame, it keeps its offset in the copy: a body 40
        // bytes after pHeader ends up at whole + 40. A body stored elsewhere gets a copy of its
        // own.
        if (body != nullptr && body >= frame->pHeader && body + frame->nFrameBodyLength <= frame->pHeader + frame->nLength) {
            copy.pFrameBody = whole + (body - frame->pHeader);
        } else if (body != nullptr) {
            copy.pFrameBody = m_flushCopies.InsertBuffer(body, frame->nFrameBodyLength);
        }
    }
    if (m_flushing && frame->pExt9CData != nullptr) {
        copy.pExt9CData = frame->nExt9CDataLength > 0
                              ? m_flushCopies.InsertBuffer(frame->pExt9CData, frame->nExt9CDataLength)
                              : nullptr;
    }
    // A failed allocation becomes an error code, so that no exception passes through the reader
    // that is calling.
    try {
        m_frames.push_back(copy);
    } catch (const std::bad_alloc&) {
        return SP_ERR_MEMORY;
    }
    return SP_OK;
}

int CStreamAnalyzer::GetRemainData(unsigned char** data, int* length)
{
    const int r = m_parseData.GetRemainData(data, length);
    if (r != SP_OK) {
        m_error.Set(r);
    }
    return r;
}

// For going on at another place in the same stream: queue and waiting data are dropped, while the
// recognised type and its reader stay. NewPlace tells the reader about the break.
int CStreamAnalyzer::ClearBuffer()
{
    m_frames.clear();
    m_flushCopies.Clear();
    m_parseData.ClearBuffer();
    if (m_reader != nullptr) {
        m_reader->NewPlace();
    }
    return SP_OK;
}

int CStreamAnalyzer::SetExtInfo(unsigned type, unsigned char* data, int length)
{
    m_extType = type;
    // The bytes are copied, so the caller may release its buffer after the call. Null or empty
    // data removes what was set before.
    if (data != nullptr && length > 0) {
        CESHead copy;
        if (copy.Init(static_cast<unsigned>(length)) != SP_OK) {
            return SP_ERR_MEMORY;
        }
        copy.SetData(data, static_cast<unsigned>(length));
        m_extData = copy;
    } else {
        m_extData = CESHead();
    }
    return SP_OK;
}

// Tries to settle the type from what has arrived so far. Without a directly made type this fails
// until 1024 bytes are there, so parameters cannot be set on a fresh handle.
bool CStreamAnalyzer::KnowType()
{
    if (!m_typeKnown) {
        const int r = GetStreamType(false);
        if (r != SP_OK) {
            m_error.Set(r);
            return false;
        }
        m_typeKnown = true;
    }
    return true;
}

// Returns 1 both while the type is open and when the format has no reader; otherwise the answer is
// the reader's.
int CStreamAnalyzer::SetParam(const char* name, long long value)
{
    if (!KnowType()) {
        return 1;
    }
    return m_reader != nullptr ? m_reader->SetParam(name, value) : 1;
}

// Where 1 is returned without asking a reader, value is left untouched.
int CStreamAnalyzer::GetParam(const char* name, long long& value)
{
    if (!KnowType()) {
        return 1;
    }
    return m_reader != nullptr ? m_reader->GetParam(name, value) : 1;
}

}  // namespace Talvo::StreamParser
