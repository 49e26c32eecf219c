/*
 * Gives container readers two ways to the file's bytes: an unlocked one for the index pass, where
 * a window sits on top of positioned reads, and a locked one that remembers where its handle
 * stands. The conversion functions work purely on memory: configuration records yield the unit
 * length size and parameter sets, and that size then drives the walks over length-prefixed
 * samples. Indexed frames live in a list kept sorted by offset, because both lookup and insertion
 * use a binary search. The list helpers take no lock themselves, so the caller must hold the one
 * that guards the list.
 */
#include "media/streamparser/FileReaderCommon.h"

#include <algorithm>

namespace Talvo::StreamParser {

// Seeks on every call, so it does not depend on where the file stood, and it leaves the running
// position of the little-endian reads alone. A missing file, a negative offset or a failed seek
// gives 0 bytes.
unsigned CFileParseContext::ReadAt(long long offset, void* buffer, unsigned length)
{
    if (!m_file || !m_file->IsOpen() || offset < 0) {
        return 0;
    }
    if (!m_file->SetPos(offset, SP_MOVE_BEGIN)) {
        return 0;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    unsigned got = 0;
    // One ReadFile call may deliver less than asked, so reading goes on until the buffer is full
    // or a call returns 0.
    while (got < length) {
        const unsigned n = m_file->ReadFile(out + got, length - got);
        if (n == 0) {
            break;
        }
        got += n;
    }
    return got;
}

uint32_t CFileParseContext::ReadIntLE(unsigned size)
{
    unsigned char bytes[4] = {};
    const unsigned got = ReadAt(m_position, bytes, size);
    // Moves by the bytes really read, so at the end of the file the position stops there. The
    // zeroed array supplies the missing bytes: 34 12 read as two bytes gives 0x1234, and a lone 34
    // gives 0x0034.
    m_position += got;
    uint32_t v = 0;
    for (unsigned i = 0; i < size; ++i) {
        v |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    return v;
}

const unsigned char* CReadWindow::Get(long long offset, unsigned length)
{
    if (offset < 0) {
        return nullptr;
    }
    // The whole request must lie inside the filled part. With a window at 1000 holding 500 bytes,
    // 1400 for 100 bytes is served from memory, while 1450 for 100 bytes refills from 1450.
    if (m_start >= 0 && offset >= m_start && offset + length <= m_start + m_filled) {
        return m_buffer.data() + (offset - m_start);
    }
    // A request larger than the window is still read in one piece, and the buffer then keeps that
    // larger size. Refilling overwrites the bytes behind pointers handed out earlier.
    const unsigned want = std::max(length, m_windowSize);
    if (m_buffer.size() < want) {
        m_buffer.resize(want);
    }
    m_filled = m_context.ReadAt(offset, m_buffer.data(), want);
    m_start = offset;
    // A window cut short by the end of the file is fine as long as it covers the requested length.
    if (m_filled < length) {
        return nullptr;
    }
    return m_buffer.data();
}

bool CFrameFile::Open(const char* name)
{
    CSPAutoMutexLock lock(m_lock);
    m_file = CFileFactory::createFileManipObj(name, SP_OPEN_READ);
    // An unknown position forces a seek before the first read from the new handle.
    m_position = -1;
    return m_file && m_file->IsOpen();
}

bool CFrameFile::ReadExact(long long offset, void* buffer, unsigned length)
{
    CSPAutoMutexLock lock(m_lock);
    if (!m_file || !m_file->IsOpen() || offset < 0) {
        return false;
    }
    // Frames asked for in file order need no move (and keep the file's
    // read-ahead); the few bytes between two frames (a block's header) are
    // read past rather than sought over.
    constexpr long long kReadPast = 256;
    if (m_position >= 0 && offset > m_position && offset - m_position <= kReadPast) {
        unsigned char gap[kReadPast];
        const auto n = static_cast<unsigned>(offset - m_position);
        // If the gap cannot be read in full, m_position stays different from the offset, so the
        // seek below puts the handle right.
        if (m_file->ReadFile(gap, n) == n) {
            m_position = offset;
        }
    }
    if (offset != m_position && !m_file->SetPos(offset, SP_MOVE_BEGIN)) {
        m_position = -1;
        return false;
    }
    // The position counts as unknown while reading, so a read that fails halfway makes the next
    // call seek.
    m_position = -1;
    auto* out = static_cast<unsigned char*>(buffer);
    unsigned got = 0;
    while (got < length) {
        const unsigned n = m_file->ReadFile(out + got, length - got);
        if (n == 0) {
            return false;
        }
        got += n;
    }
    m_position = offset + length;
    return true;
}

namespace {

void putStartCode(std::vector<unsigned char>& out)
{
    out.push_back(0);
    out.push_back(0);
    out.push_back(0);
    out.push_back(1);
}

uint32_t readLength(const unsigned char* p, int size)
{
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// H.264 header 0x65 gives type 5, and H.265 header 0x26 gives type 19.
int unitType(unsigned char header, bool hevc)
{
    return hevc ? (header >> 1) & 0x3F : header & 0x1F;
}

}  // namespace

// With 2-byte lengths, 00 02 AA BB becomes 00 00 00 01 AA BB, so the output can be longer than the
// sample. Units already appended stay in the output when the result is false.
bool AppendAnnexB(const unsigned char* data, size_t length, int lengthSize, std::vector<unsigned char>& out)
{
    if (lengthSize < 1 || lengthSize > 4) {
        return false;
    }
    size_t pos = 0;
    while (pos + static_cast<size_t>(lengthSize) <= length) {
        const size_t n = readLength(data + pos, lengthSize);
        pos += static_cast<size_t>(lengthSize);
        // Compared with the bytes left rather than by adding to pos, so a huge length cannot
        // overflow the sum.
        if (n > length - pos) {
            // A length past the sample: the rest stays as it is.
            out.insert(out.end(), data + pos - lengthSize, data + length);
            return false;
        }
        putStartCode(out);
        out.insert(out.end(), data + pos, data + pos + n);
        pos += n;
    }
    // Fewer bytes than a length field may remain; they are copied unchanged and the result is
    // still true.
    out.insert(out.end(), data + pos, data + length);
    return true;
}

// Must follow the same steps as AppendAnnexB, or sizes announced from it would differ from the
// bytes produced.
size_t AnnexBLength(const unsigned char* data, size_t length, int lengthSize)
{
    if (lengthSize < 1 || lengthSize > 4) {
        return 0;
    }
    size_t out = 0;
    size_t pos = 0;
    while (pos + static_cast<size_t>(lengthSize) <= length) {
        const size_t n = readLength(data + pos, lengthSize);
        pos += static_cast<size_t>(lengthSize);
        if (n > length - pos) {
            // The length field was already stepped over, yet AppendAnnexB copies it along with the
            // rest, so it is added back.
            return out + (length - pos) + static_cast<size_t>(lengthSize);
        }
        out += 4 + n;
        pos += n;
    }
    return out + (length - pos);
}

int FirstUnitType(const unsigned char* data, size_t length, int lengthSize, bool hevc)
{
    if (lengthSize < 1 || lengthSize > 4 || length <= static_cast<size_t>(lengthSize)) {
        return -1;
    }
    return unitType(data[lengthSize], hevc);
}

bool HasUnitType(const unsigned char* data, size_t length, int lengthSize, bool hevc, std::initializer_list<int> types)
{
    if (lengthSize < 1 || lengthSize > 4) {
        return false;
    }
    size_t pos = 0;
    // Strictly less, unlike the conversion walk, because at least one byte must follow the length
    // field for the unit header.
    while (pos + static_cast<size_t>(lengthSize) < length) {
        const size_t n = readLength(data + pos, lengthSize);
        pos += static_cast<size_t>(lengthSize);
        if (n == 0 || n > length - pos) {
            return false;
        }
        const int t = unitType(data[pos], hevc);
        if (std::find(types.begin(), types.end(), t) != types.end()) {
            return true;
        }
        pos += n;
    }
    return false;
}

void MakeAdtsHeader(unsigned char out[7], int profile, int frequencyIndex, int channels, unsigned payloadLength)
{
    // The length field has 13 bits, so payloads up to 8184 bytes fit. A payload of 100 gives 107,
    // spread as 0 in byte 3, 13 in byte 4 and 3 in the top bits of byte 5, which becomes 0x7F.
    const unsigned frameLength = (payloadLength + 7) & 0x1FFF;
    out[0] = 0xFF;
    out[1] = 0xF1;
    out[2] = static_cast<unsigned char>(((profile & 3) << 6) | ((frequencyIndex & 0xF) << 2) | ((channels >> 2) & 1));
    out[3] = static_cast<unsigned char>(((channels & 3) << 6) | (frameLength >> 11));
    out[4] = static_cast<unsigned char>((frameLength >> 3) & 0xFF);
    out[5] = static_cast<unsigned char>(((frameLength & 7) << 5) | 0x1F);
    out[6] = 0xFC;
}

int AacSampleRate(int frequencyIndex)
{
    static const int kRates[12] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
    return frequencyIndex >= 0 && frequencyIndex < 12 ? kRates[frequencyIndex] : 0;
}

namespace {

void appendSet(std::vector<unsigned char>& out, const unsigned char* p, size_t n)
{
    putStartCode(out);
    out.insert(out.end(), p, p + n);
}

}  // namespace

// Clears the config first, so nothing survives from an earlier record. After a false result it may
// hold the sets read before the break.
bool ParseAvcC(const unsigned char* data, size_t length, CodecConfig& config)
{
    config = CodecConfig();
    if (data == nullptr || length < 7) {
        return false;
    }
    config.lengthSize = (data[4] & 3) + 1;
    size_t pos = 5;
    for (int kind = 0; kind < 2; ++kind) {
        if (pos >= length) {
            return false;
        }
        // The SPS count shares its byte with reserved bits and uses only the low 5; the PPS count
        // takes the whole byte.
        const int count = kind == 0 ? data[pos] & 0x1F : data[pos];
        ++pos;
        for (int i = 0; i < count; ++i) {
            if (pos + 2 > length) {
                return false;
            }
            const size_t n = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
            pos += 2;
            if (n > length - pos) {
                return false;
            }
            appendSet(config.parameterSets, data + pos, n);
            auto& first = kind == 0 ? config.firstSps : config.firstPps;
            if (first.empty()) {
                appendSet(first, data + pos, n);
            }
            pos += n;
        }
    }
    return true;
}

// Walks arrays of units, each array with a type byte and a 16-bit count. As with avcC, a false
// result can leave part of the sets in the config.
bool ParseHvcC(const unsigned char* data, size_t length, CodecConfig& config)
{
    config = CodecConfig();
    if (data == nullptr || length < 23) {
        return false;
    }
    config.lengthSize = (data[21] & 3) + 1;
    const int arrays = data[22];
    size_t pos = 23;
    for (int a = 0; a < arrays; ++a) {
        if (pos + 3 > length) {
            return false;
        }
        const int type = data[pos] & 0x3F;
        const int count = (data[pos + 1] << 8) | data[pos + 2];
        pos += 3;
        for (int i = 0; i < count; ++i) {
            if (pos + 2 > length) {
                return false;
            }
            const size_t n = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
            pos += 2;
            if (n > length - pos) {
                return false;
            }
            // VPS, SPS and PPS are kept in record order; units of other types are only stepped
            // over.
            if (type == 32 || type == 33 || type == 34) {
                appendSet(config.parameterSets, data + pos, n);
                if (type == 33 && config.firstSps.empty()) {
                    appendSet(config.firstSps, data + pos, n);
                }
                if (type == 34 && config.firstPps.empty()) {
                    appendSet(config.firstPps, data + pos, n);
                }
            }
            pos += n;
        }
    }
    return true;
}

// The pointer refers into the list, so it holds only until the list changes.
const StoredFrame* FindStored(const std::vector<StoredFrame>& list, int64_t offset)
{
    auto it = std::lower_bound(list.begin(), list.end(), offset,
                               [](const StoredFrame& f, int64_t o) { return f.offset < o; });
    if (it == list.end() || it->offset != offset) {
        return nullptr;
    }
    return &*it;
}

void InsertStored(std::vector<StoredFrame>& list, const StoredFrame& frame)
{
    // An equal offset fails this test and goes to the search, which drops it. With offsets 10 and
    // 30, adding 20 lands between them and adding 30 changes nothing.
    if (list.empty() || list.back().offset < frame.offset) {
        list.push_back(frame);
        return;
    }
    auto it = std::lower_bound(list.begin(), list.end(), frame.offset,
                               [](const StoredFrame& f, int64_t o) { return f.offset < o; });
    if (it == list.end() || it->offset != frame.offset) {
        list.insert(it, frame);
    }
}

// The frame only borrows the buffer, so changing or freeing the vector afterwards leaves its
// pointers stale.
void PointFrameAt(SP_FRAME_INFO& frame, std::vector<unsigned char>& bytes)
{
    frame.pHeader = bytes.empty() ? nullptr : bytes.data();
    frame.pFrameBody = frame.pHeader;
    frame.nLength = static_cast<uint32_t>(bytes.size());
    frame.nFrameBodyLength = frame.nLength;
}

int CContainerFile::GetProcess(int* percent)
{
    if (percent == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    *percent = m_progress;
    return 0;
}

// An index that names no frame of this file is refused (6): answered with 0,
// the caller took the bytes left from another frame for the one it asked.
int CStoredFrameFile::FindRequested(const SP_INDEX_INFO* index, const SP_FRAME_INFO* frame, StoredFrame& out)
{
    if (index == nullptr || frame == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    CSPAutoMutexLock lock(m_listLock);
    const StoredFrame* found = FindStored(m_frames, index->nFrameOffset);
    if (found == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    // Copied while the lock is held, because an append by the index pass may move the vector's
    // storage.
    out = *found;
    return 0;
}

}  // namespace Talvo::StreamParser
