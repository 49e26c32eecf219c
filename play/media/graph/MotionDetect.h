// Motion search in recorded files. Files in the maker's container carry
// motion information frames: for each moment a bitmap of the detection grid
// telling which cells saw motion. CMotionDetect searches these records for
// motion segments inside a time window and, optionally, a region of the
// picture, and reports each segment found, packed as one container
// information frame, to its listener.
//
// Each record of a segment is copied as it is accepted, so a segment may span
// blocks the caller does not keep. Only whole records are examined, a row's
// bits are read only inside the record, and the region test looks only at
// cells the row holds.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstdint>
#include <memory>
#include <vector>


namespace Talvo::Play {

// A date and time with milliseconds (the analyze-position callback's record
// too).
struct __DATETIME_INFO {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t millisecond;
};
static_assert(sizeof(__DATETIME_INFO) == 28);

// Kind of a reported file information frame: motion detection.
constexpr int32_t kFileInfoMotion = 0x81;

// The search condition, as far as it is read.
struct __FILE_INFO_FRAME_SEARCH {
    int32_t nSearchType;  // bit 0 or bit 1: search
    __DATETIME_INFO stStartTime;
    __DATETIME_INFO stEndTime;
    int64_t nRegionLeft, nRegionTop, nRegionRight, nRegionBottom;
    int64_t nSpaceLeft, nSpaceTop, nSpaceRight, nSpaceBottom;  // the region's coordinate space
};

// One search result: the segment's times and its data.
struct __FILE_INFO_FRAME {
    int32_t nType;
    __DATETIME_INFO* pStartTime;
    __DATETIME_INFO* pEndTime;
    unsigned char* pData;
    uint32_t nDataLength;
};

class ISFFileFrameInfoListener {
public:
    virtual ~ISFFileFrameInfoListener() = default;
    // Copy what you keep: the result is reused.
    virtual int OnFileInfoFrame(__FILE_INFO_FRAME* frame) = 0;
};

// Layout of a motion information block: a header whose length is its first
// byte, then records of a time, a state and the grid.
enum : unsigned {
    kMotionHeaderRows = 1,
    kMotionHeaderBitsPerRow = 2,
    kMotionHeaderGridFactor = 8,
    kMotionHeaderColumns = 9,
    kMotionHeaderMinimum = 10,  // the bytes read of a header
    kMotionRecordTime = 0,      // u32 seconds
    kMotionRecordMs = 4,        // u16
    kMotionRecordState = 6,     // i8, negative once motion has ended
    kMotionRecordGrid = 8,
};
// The detection grid's columns lie in the low bits of each 32-bit row word.
constexpr unsigned kMotionRowWordBits = 32;
constexpr unsigned kMotionColumnShift = 10;

class CMotionDetect {
public:
    CMotionDetect() = default;
    virtual ~CMotionDetect() = default;
    CMotionDetect(const CMotionDetect&) = delete;
    CMotionDetect& operator=(const CMotionDetect&) = delete;

    bool SetFileFrameInfoCallback(ISFFileFrameInfoListener* listener, void* user);
    bool SetSearchCondition(__FILE_INFO_FRAME_SEARCH* condition);
    // Searches one block; false (nothing changed) for a block that does not
    // hold a header and one whole record.
    bool InputData(unsigned char* data, unsigned int length);
    // Closes a segment still open at the end of the input and reports it.
    bool InputEnd(__DATETIME_INFO* end);

    // The container information frame of a segment (header, motion header,
    // records, trailer).
    static std::vector<unsigned char> PacketMotionDetect(const unsigned char* header, unsigned headerLength,
                                                         const unsigned char* records, unsigned length);

private:
    struct Grid {
        unsigned rows = 0, bitsPerRow = 0, columns = 0, gridBytes = 0, recordSize = 0;
    };
    void DealPeerMotionDetect(const unsigned char* record, const Grid& grid);
    bool RegionHasMotion(const unsigned char* record, const Grid& grid) const;
    static std::unique_ptr<__DATETIME_INFO> ToDateTime(uint32_t seconds, uint16_t ms);
    void ReportIfComplete(const unsigned char* header, unsigned headerLength);
    void ClearSegment();

    ISFFileFrameInfoListener* m_listener = nullptr;
    __FILE_INFO_FRAME_SEARCH* m_condition = nullptr;
    bool m_haveResult = false;
    __FILE_INFO_FRAME m_result{};
    std::unique_ptr<__DATETIME_INFO> m_start;
    std::unique_ptr<__DATETIME_INFO> m_end;
    std::vector<unsigned char> m_segment;  // the segment's records, copied
    bool m_open = false;
};

}  // namespace Talvo::Play
