/*
 * Presents bytes that arrive in arbitrary blocks as one run of positions. CLogicData puts the
 * carry (what the previous call kept) in front of the caller's block: a position below the carry's
 * length is read there, a later one straight from the block, which is copied only where a run
 * crosses the seam or bytes must be kept. A round is JoinData, then searches and GetData, then
 * SaveRemainData, whose bytes become the carry at the next JoinData. CDynamicBuffer is the growing
 * array beneath; CLinkedBuffer holds separate copies whose addresses last until it is cleared.
 */
#include "media/streamparser/ParserBuffers.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "media/streampackage/StartCode.h"
#include "media/streamparser/StreamParser.h"

namespace Talvo::StreamParser {

namespace {
// Capacity doubles while below kDoublingLimit, then grows by kLinearStep: 16384, 32768, 65536,
// 131072, 262144, 327680 and so on.
constexpr unsigned kInitialCapacity = 16384;
constexpr unsigned kDoublingLimit = 256001;
constexpr unsigned kLinearStep = 65536;
}  // namespace

CDynamicBuffer::~CDynamicBuffer()
{
    std::free(m_data);
}

// Drops the old content even when the new allocation fails; the buffer is then empty with capacity
// 0.
int CDynamicBuffer::Init(unsigned size)
{
    std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_length = 0;
    // One byte is requested for size 0, so that a null result can only mean failure. The capacity
    // is still recorded as 0, which sends the next ReAlloc back here.
    auto* p = static_cast<unsigned char*>(std::calloc(size == 0 ? 1 : size, 1));
    if (p == nullptr) {
        return SP_ERR_MEMORY;
    }
    m_data = p;
    m_capacity = size;
    return SP_OK;
}

int CDynamicBuffer::ReAlloc()
{
    if (m_capacity == 0) {
        return Init(kInitialCapacity);
    }
    unsigned next;
    if (m_capacity < kDoublingLimit) {
        if (m_capacity > 0x7FFFFFFFu) {
            return SP_ERR_MEMORY;
        }
        next = m_capacity * 2;
    } else {
        // Refuses the step that would wrap the unsigned capacity round to a small number.
        if (m_capacity > 0xFFFFFFFFu - kLinearStep) {
            return SP_ERR_MEMORY;
        }
        next = m_capacity + kLinearStep;
    }
    if (next < m_length) {
        return SP_ERR_ARGUMENT;
    }
    // The new array is made before the old one goes, so a failure keeps the
    // content (freed first, a failed growth lost every byte kept).
    auto* p = static_cast<unsigned char*>(std::malloc(next));
    if (p == nullptr) {
        return SP_ERR_MEMORY;
    }
    if (m_length > 0) {
        std::memcpy(p, m_data, m_length);
    }
    std::free(m_data);
    m_data = p;
    m_capacity = next;
    return SP_OK;
}

// Grows step by step, so the result is usually larger than asked: 300000 on an empty buffer ends
// at 327680. A failure midway leaves the content intact.
int CDynamicBuffer::Reserve(unsigned capacity)
{
    while (m_capacity < capacity) {
        const int r = ReAlloc();
        if (r != SP_OK) {
            return r;
        }
    }
    return SP_OK;
}

int CDynamicBuffer::AppendBuffer(const unsigned char* src, unsigned n)
{
    if (src == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    if (n == 0) {
        return SP_OK;
    }
    // If the sum wrapped, Reserve would be satisfied with too little room and the copy would run
    // past the array.
    if (n > 0xFFFFFFFFu - m_length) {
        return SP_ERR_MEMORY;
    }
    // Growth frees the old array, so src must not point into this buffer.
    const int r = Reserve(m_length + n);
    if (r != SP_OK) {
        return r;
    }
    std::memmove(m_data + m_length, src, n);
    m_length += n;
    return SP_OK;
}

CLinkedBuffer::~CLinkedBuffer()
{
    Clear();
}

// Each copy has its own allocation, so later insertions never move it. Null is returned for empty
// input as well as for lack of memory.
unsigned char* CLinkedBuffer::InsertBuffer(const unsigned char* src, unsigned n)
{
    if (src == nullptr || n == 0) {
        return nullptr;
    }
    auto* p = static_cast<unsigned char*>(std::malloc(n));
    if (p == nullptr) {
        return nullptr;
    }
    std::memcpy(p, src, n);
    try {
        m_blocks.push_back(p);
    } catch (const std::bad_alloc&) {
        // The list does not own the block until push_back succeeds, so it has to be released here.
        std::free(p);
        return nullptr;
    }
    return p;
}

void CLinkedBuffer::Clear()
{
    for (unsigned char* p : m_blocks) {
        std::free(p);
    }
    m_blocks.clear();
}

int CLogicData::Init(int)
{
    int r = m_carry.Init(kInitialCapacity);
    if (r != SP_OK) {
        return r;
    }
    return m_remain.Init(kInitialCapacity);
}

int CLogicData::MoveRemainBufferToFixBuffer()
{
    // carry := remain. The buffers trade places instead of copying: nothing
    // of the previous call may be used any more.
    m_carry.Swap(m_remain);
    m_remain.Clear();
    // Keeps window positions convertible to stream positions: after SaveRemainData(900), position
    // 0 of the new window is 900 bytes further on in the stream.
    m_consumed += m_parseIndex;
    m_parseIndex = 0;
    return SP_OK;
}

int CLogicData::JoinData(unsigned char* block, int length)
{
    int r = MoveRemainBufferToFixBuffer();
    if (r != SP_OK) {
        return r;
    }
    // A null block or negative length counts as an empty block; the carried bytes still form the
    // window.
    if (block == nullptr || length < 0) {
        length = 0;
        block = nullptr;
    }
    // Room for every byte of the block in the carry buffer, so that joining a
    // run across the seam never moves bytes already handed out.
    if (m_carry.Length() > 0 && length > 0) {
        const unsigned long long need = static_cast<unsigned long long>(m_carry.Length()) + static_cast<unsigned>(length);
        // Positions are int, so carry and block together must stay within its range.
        if (need > 0x7FFFFFFFull) {
            return SP_ERR_MEMORY;
        }
        r = m_carry.Reserve(static_cast<unsigned>(need));
        if (r != SP_OK) {
            return r;
        }
    }
    m_input = block;
    m_inputLength = length;
    return SP_OK;
}

// Keeps everything from pos on for the next round; pos must lie inside the window.
int CLogicData::SaveRemainData(int pos)
{
    if (pos < 0 || pos >= Size()) {
        return SP_ERR_ARGUMENT;
    }
    // Without an input block the carried bytes are still kept (dropped, a
    // frame waiting for its end lost its first part when a call brought no
    // block).
    if (m_input == nullptr && m_carry.Length() == 0) {
        return SP_OK;
    }
    const int carry = static_cast<int>(m_carry.Length());
    int r;
    if (pos == 0 && carry > 0 && m_remain.Length() == 0) {
        // Keeping the whole window (a frame still waiting for its end): the
        // carry buffer itself becomes the remain buffer and only the block is
        // appended, in the room JoinData reserved, so no byte handed out in
        // this call moves and a long frame arriving in small blocks costs no
        // repeated copies.
        m_remain.Swap(m_carry);
        r = (m_input != nullptr && m_inputLength > 0)
                ? m_remain.AppendBuffer(m_input, static_cast<unsigned>(m_inputLength))
                : SP_OK;
        // The carry is now empty, so a block left in place would appear at the wrong positions.
        // The window is closed instead, and nothing more can be read from it this round.
        m_input = nullptr;
        m_inputLength = 0;
    } else if (pos < carry) {
        // With a carry of 100 and a block of 500, pos 40 keeps 60 carried bytes plus the whole
        // block; pos 250 takes the branch below and keeps the block's last 350.
        r = m_remain.AppendBuffer(m_carry.Data() + pos, static_cast<unsigned>(carry - pos));
        if (r == SP_OK && m_input != nullptr && m_inputLength > 0) {
            r = m_remain.AppendBuffer(m_input, static_cast<unsigned>(m_inputLength));
        }
    } else {
        r = m_remain.AppendBuffer(m_input + (pos - carry), static_cast<unsigned>(m_inputLength - (pos - carry)));
    }
    if (r != SP_OK) {
        return r;
    }
    m_parseIndex = pos;
    return SP_OK;
}

// Outside the window the result is 0, which cannot be told from a real zero byte.
unsigned char CLogicData::GetByte(int pos) const
{
    const int carry = static_cast<int>(m_carry.Length());
    if (pos < 0 || pos >= carry + m_inputLength) {
        return 0;
    }
    return pos < carry ? m_carry.Data()[pos] : m_input[pos - carry];
}

// Searches from up to but excluding to, clamped to the window, carry first, so the lowest position
// wins.
int CLogicData::FindByte(int from, int to, unsigned char value) const
{
    const int carry = static_cast<int>(m_carry.Length());
    if (from < 0) {
        from = 0;
    }
    if (to > carry + m_inputLength) {
        to = carry + m_inputLength;
    }
    if (from >= to) {
        return -1;
    }
    if (from < carry) {
        const int end = to < carry ? to : carry;
        const void* hit = std::memchr(m_carry.Data() + from, value, static_cast<size_t>(end - from));
        if (hit != nullptr) {
            return static_cast<int>(static_cast<const unsigned char*>(hit) - m_carry.Data());
        }
        from = carry;
    }
    if (from < to && m_input != nullptr) {
        const void* hit = std::memchr(m_input + (from - carry), value, static_cast<size_t>(to - from));
        if (hit != nullptr) {
            return carry + static_cast<int>(static_cast<const unsigned char*>(hit) - m_input);
        }
    }
    return -1;
}

// Finds 00 00 01 lying wholly before to, hence the last possible start at to - 3. Carry, seam and
// block are searched in that order to return the earliest code.
int CLogicData::FindStartCode(int from, int to) const
{
    const int carry = static_cast<int>(m_carry.Length());
    if (from < 0) {
        from = 0;
    }
    if (to > carry + m_inputLength) {
        to = carry + m_inputLength;
    }
    if (from > to - 3) {
        return -1;
    }
    if (from < carry) {
        const int end = to < carry ? to : carry;
        if (from <= end - 3) {
            const unsigned at = ::Talvo::StreamParser::FindStartCode(m_carry.Data(), static_cast<unsigned>(from),
                                                          static_cast<unsigned>(end));
            if (at < static_cast<unsigned>(end)) {
                return static_cast<int>(at);
            }
        }
        // The codes that straddle the seam.
        for (int p = from > carry - 2 ? from : carry - 2; p < carry && p <= to - 3; ++p) {
            if (GetByte(p) == 0 && GetByte(p + 1) == 0 && GetByte(p + 2) == 1) {
                return p;
            }
        }
        from = carry;
    }
    if (m_input != nullptr && from <= to - 3) {
        const unsigned n = static_cast<unsigned>(to - carry);
        const unsigned at = ::Talvo::StreamParser::FindStartCode(m_input, static_cast<unsigned>(from - carry), n);
        if (at < n) {
            return carry + static_cast<int>(at);
        }
    }
    return -1;
}

// Returns length contiguous bytes, or null if they do not fit in the window.
unsigned char* CLogicData::GetData(int pos, int length)
{
    const int size = Size();
    if (pos < 0 || pos >= size || length < 0 || length > size || length > size - pos) {
        return nullptr;
    }
    const int carry = static_cast<int>(m_carry.Length());
    if (pos >= carry) {
        return m_input + (pos - carry);
    }
    if (pos + length <= carry) {
        return m_carry.Data() + pos;
    }
    // The block's first bytes move into the carry, which grows by what the block loses, so
    // positions stay valid. With carry 10 and block 100, GetData(6, 20) moves 16 bytes: carry 26,
    // block 84, and position 30 still names the same byte.
    const int move = pos + length - carry;
    if (m_carry.AppendBuffer(m_input, static_cast<unsigned>(move)) != SP_OK) {
        return nullptr;
    }
    m_input += move;
    m_inputLength -= move;
    return m_carry.Data() + pos;
}

int CLogicData::ClearBuffer()
{
    m_carry.Clear();
    m_remain.Clear();
    m_input = nullptr;
    m_inputLength = 0;
    m_parseIndex = 0;
    m_keyPayload = 0;
    m_keyFrame = 0;
    m_consumed = 0;
    // Stream positions restart at 0 here, while this count goes on and so differs before and after
    // a clear.
    ++m_generation;
    return SP_OK;
}

// The pointer still belongs to the remain buffer; the caller must not free it or use it past the
// next JoinData.
int CLogicData::GetRemainData(unsigned char** data, int* length)
{
    if (data == nullptr || length == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    *data = m_remain.Data();
    *length = static_cast<int>(m_remain.Length());
    return SP_OK;
}

int CLogicData::SetKeyPos(int payloadPos, int framePos)
{
    m_keyPayload = payloadPos;
    m_keyFrame = framePos;
    return SP_OK;
}

// The stored positions are relative to the window, so read them before the next JoinData moves the
// base: 40 with 900 bytes consumed gives 940.
int CLogicData::GetKeyPos(long long& payload, long long& frame) const
{
    payload = m_keyPayload + m_consumed;
    frame = m_consumed + m_keyFrame;
    return SP_OK;
}

}  // namespace Talvo::StreamParser
