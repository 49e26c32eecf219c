/*
 * Scans blocks of motion records for stretches with motion and hands each finished stretch to a
 * listener. InputData reads the grid's shape from the block header, then takes every whole record
 * through three steps: decide whether it starts or ends a segment, copy it while a segment is
 * open, and report once both times are known. The start, the end and the copied records are kept
 * between calls, and InputEnd gives a segment still open its end. The listener and the search
 * condition are held as plain pointers, so both must outlive the search.
 */
#include "play/media/graph/MotionDetect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "play/core/SFUtils.h"

namespace Talvo::Play {

namespace {

// The container frame around a reported segment.
constexpr unsigned kFrameHeaderSize = 24;
constexpr unsigned kFrameTrailerSize = 8;
constexpr unsigned kFrameKindAt = 4;
constexpr unsigned char kFrameKindInfo = 0x55;
constexpr unsigned kFrameSubKindAt = 5;
constexpr unsigned kFrameLengthAt = 12;
// The last byte of the 24-byte header; it sums up the 23 bytes before it.
constexpr unsigned kFrameChecksumAt = 23;
constexpr unsigned kBitsPerByte = 8;

// Each byte is widened before its shift, as a high byte of 0x80 or more would otherwise be shifted
// into the sign bit of an int.
uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

void putLE32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

long long seconds(const __DATETIME_INFO& t) { return CDateTime::ToSecond(t.year, t.month, t.day, t.hour, t.minute, t.second); }

// Both rectangles need at least one nonzero edge. With either left at zero the search covers the
// whole picture, as no cell size could be derived.
bool hasRegion(const __FILE_INFO_FRAME_SEARCH& c)
{
    const bool region = c.nRegionLeft || c.nRegionTop || c.nRegionRight || c.nRegionBottom;
    const bool space = c.nSpaceLeft || c.nSpaceTop || c.nSpaceRight || c.nSpaceBottom;
    return region && space;
}

// value / step as a cell number, kept within [0, limit]: a region past the
// grid or of negative coordinates read cells past the record.
unsigned cellOf(int64_t value, double step, unsigned limit)
{
    const double cell = double(value) / step;
    // Written as a negation so that NaN gives cell 0 as well. A value of 300 with a step of 32 is
    // 9.375 and gives cell 9. The limit itself may be returned, since callers use the result as an
    // exclusive end.
    if (!(cell > 0)) return 0;
    return cell >= double(limit) ? limit : unsigned(cell);
}

}  // namespace

bool CMotionDetect::SetFileFrameInfoCallback(ISFFileFrameInfoListener* listener, void*)
{
    m_listener = listener;
    return true;
}

bool CMotionDetect::SetSearchCondition(__FILE_INFO_FRAME_SEARCH* condition)
{
    // Null lifts both the time window and the region.
    m_condition = condition;
    return true;
}

std::unique_ptr<__DATETIME_INFO> CMotionDetect::ToDateTime(uint32_t secs, uint16_t ms)
{
    const CDateTime t(secs);
    return std::unique_ptr<__DATETIME_INFO>(new __DATETIME_INFO{
        t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond(), ms});
}

// The result's pointers refer to the times and data dropped here, so they are nulled along with
// them. The result's type stays for the next segment.
void CMotionDetect::ClearSegment()
{
    m_start.reset();
    m_end.reset();
    m_segment.clear();
    m_result.pStartTime = m_result.pEndTime = nullptr;
    m_result.pData = nullptr;
    m_result.nDataLength = 0;
}

bool CMotionDetect::InputData(unsigned char* data, unsigned int length)
{
    // The first byte is the header's length, and at least one byte must follow the header.
    if (data == nullptr || length == 0 || data[0] >= length) return false;
    const unsigned headerLength = data[0];
    // A header shorter than the ten bytes read of it is refused: its grid
    // (bytes 8 and 9) was read from the first record's time, or past a
    // block that short.
    if (headerLength < kMotionHeaderMinimum) return false;
    Grid grid;
    grid.rows = data[kMotionHeaderRows];
    grid.bitsPerRow = data[kMotionHeaderBitsPerRow];
    grid.columns = data[kMotionHeaderColumns];
    // With 18 rows, 32 bits per row and a factor of 1 this is 18 * 32 / 8 = 72 bytes, and a record
    // takes 80. The three factors are single bytes, so the product cannot overflow.
    grid.gridBytes = grid.rows * grid.bitsPerRow * data[kMotionHeaderGridFactor] / kBitsPerByte;
    grid.recordSize = kMotionRecordGrid + grid.gridBytes;
    if (length < headerLength + grid.recordSize) return false;
    if (!m_haveResult) {
        m_result = __FILE_INFO_FRAME{kFileInfoMotion, nullptr, nullptr, nullptr, 0};
        m_haveResult = true;
    }
    // Whole records only: a partial last one is left alone.
    for (unsigned at = headerLength; at + grid.recordSize <= length; at += grid.recordSize) {
        const unsigned char* record = data + at;
        // The order matters: deciding first lets the record that starts a segment be copied into
        // it, and the report comes last because it empties the segment, which must already hold
        // the ending record.
        DealPeerMotionDetect(record, grid);
        if (m_start) m_segment.insert(m_segment.end(), record, record + grid.recordSize);
        ReportIfComplete(data, headerLength);
    }
    return true;
}

void CMotionDetect::DealPeerMotionDetect(const unsigned char* record, const Grid& grid)
{
    const uint32_t time = le32(record + kMotionRecordTime);
    const uint16_t ms = le16(record + kMotionRecordMs);
    // State bytes 0x80 to 0xFF are negative as signed and mean that motion has ended.
    const bool ended = static_cast<signed char>(record[kMotionRecordState]) < 0;
    // Whole seconds are compared and both ends of the window count as inside. While m_open is set
    // the test is skipped, so a segment begun inside the window can take its end from a record
    // after it.
    if (m_condition && !m_open &&
        (time < seconds(m_condition->stStartTime) || time > seconds(m_condition->stEndTime)))
        return;
    if (!m_condition || !hasRegion(*m_condition)) {
        // Further motion records leave the start where it is, and an ending record without a start
        // is ignored.
        if (!m_start && !ended) {
            m_start = ToDateTime(time, ms);
            m_open = true;
        } else if (ended && m_start && !m_end) {
            m_end = ToDateTime(time, ms);
            m_open = false;
        }
        return;
    }
    if (!m_start && !ended) {
        // The region decides only about the start; the end follows from the record's state.
        if (RegionHasMotion(record, grid)) m_start = ToDateTime(time, ms);
    } else if (ended && m_start && !m_end) {
        m_end = ToDateTime(time, ms);
    }
}

// Turns the region into a range of grid cells and looks for a set bit there. With a space from 0
// to 704 and 22 columns a cell is 32 wide, so a region from 64 to 128 covers columns 2 and 3;
// column 4 is the exclusive end.
bool CMotionDetect::RegionHasMotion(const unsigned char* record, const Grid& grid) const
{
    if (grid.rows == 0 || grid.columns == 0) return false;
    const __FILE_INFO_FRAME_SEARCH& c = *m_condition;
    const double cellWidth = double(float(c.nSpaceRight - c.nSpaceLeft) / float(grid.columns));
    const double cellHeight = double(float(c.nSpaceBottom - c.nSpaceTop) / float(grid.rows));
    // An empty or reversed space has no usable cell size and counts as no motion.
    if (!(cellWidth > 0) || !(cellHeight > 0)) return false;
    const unsigned firstColumn = cellOf(c.nRegionLeft, cellWidth, grid.columns);
    const unsigned endColumn = cellOf(c.nRegionRight, cellWidth, grid.columns);
    const unsigned firstRow = cellOf(c.nRegionTop, cellHeight, grid.rows);
    const unsigned endRow = cellOf(c.nRegionBottom, cellHeight, grid.rows);
    const unsigned char* bits = record + kMotionRecordGrid;
    // A row holds its first bitsPerRow bits of one 32-bit word, most
    // significant bit first; bytes past the record read as 0.
    const unsigned cells = std::min(grid.bitsPerRow, kMotionRowWordBits);
    for (unsigned row = firstRow; row < endRow; ++row) {
        const unsigned at = row * grid.bitsPerRow / kBitsPerByte;
        unsigned char word[4] = {};
        // Near the end of the grid fewer than four bytes may be left; the zeroed word fills up the
        // rest.
        if (at < grid.gridBytes) std::memcpy(word, bits + at, std::min(4u, grid.gridBytes - at));
        const uint32_t value = le32(word);
        for (unsigned column = firstColumn; column < endColumn; ++column) {
            const unsigned cell = column + kMotionColumnShift;
            // With 32 bits per row, column 0 is cell 10 and bit 21, and column 21 is cell 31 and
            // bit 0. Columns beyond the row's bits are passed over.
            if (cell < cells && (value >> (kMotionRowWordBits - 1 - cell) & 1u)) return true;
        }
    }
    return false;
}

void CMotionDetect::ReportIfComplete(const unsigned char* header, unsigned headerLength)
{
    if (!m_listener || !m_start || !m_end) return;
    // The block header packed here is that of the block in which the segment ended.
    std::vector<unsigned char> frame =
        PacketMotionDetect(header, headerLength, m_segment.data(), unsigned(m_segment.size()));
    m_result.pStartTime = m_start.get();
    m_result.pEndTime = m_end.get();
    // The frame is local, so the data is valid only until the listener returns.
    m_result.pData = frame.data();
    m_result.nDataLength = unsigned(frame.size());
    m_listener->OnFileInfoFrame(&m_result);
    ClearSegment();
}

bool CMotionDetect::InputEnd(__DATETIME_INFO* end)
{
    // Only an opened segment gets an end: an end without a start would stay
    // on the result for good.
    if (!m_haveResult || !m_start || m_end) return true;
    __DATETIME_INFO last{};
    if (end) last = *end;
    // The earlier of the given end and the window's end wins: input ending at 12:05:00 with a
    // window up to 12:00:00 gives 12:00:00. Without a given end the window's end is taken, and
    // without a condition too the time stays all zero.
    if (m_condition && (!end || seconds(m_condition->stEndTime) < seconds(*end))) last = m_condition->stEndTime;
    m_end.reset(new __DATETIME_INFO(last));
    if (m_listener) {
        m_result.pStartTime = m_start.get();
        m_result.pEndTime = m_end.get();
        // These are the bare records, without the frame and block header that ReportIfComplete
        // puts around them.
        m_result.pData = m_segment.data();
        m_result.nDataLength = unsigned(m_segment.size());
        m_listener->OnFileInfoFrame(&m_result);
        ClearSegment();
    }
    m_open = false;
    return true;
}

std::vector<unsigned char> CMotionDetect::PacketMotionDetect(const unsigned char* header, unsigned headerLength,
                                                             const unsigned char* records, unsigned length)
{
    // A 10-byte block header and 160 bytes of records give 24 + 10 + 160 + 8 = 202. This total is
    // written twice, in the frame header and in the last four bytes.
    const uint32_t total = kFrameHeaderSize + headerLength + length + kFrameTrailerSize;
    std::vector<unsigned char> frame(total, 0);
    std::memcpy(frame.data(), "QXAV", 4);
    frame[kFrameKindAt] = kFrameKindInfo;
    frame[kFrameSubKindAt] = static_cast<unsigned char>(kFileInfoMotion);
    putLE32(frame.data() + kFrameLengthAt, total);
    // Summed after the kind and the length are in place, as it covers them; only the low eight
    // bits are kept.
    unsigned sum = 0;
    for (unsigned i = 0; i < kFrameChecksumAt; ++i) sum += frame[i];
    frame[kFrameChecksumAt] = static_cast<unsigned char>(sum);
    unsigned char* at = frame.data() + kFrameHeaderSize;
    // The length tests allow a null pointer with a zero length, which memcpy does not.
    if (headerLength) std::memcpy(at, header, headerLength);
    if (length) std::memcpy(at + headerLength, records, length);
    std::memcpy(frame.data() + total - kFrameTrailerSize, "qxav", 4);
    putLE32(frame.data() + total - 4, total);
    return frame;
}

}  // namespace Talvo::Play
