// The record search answered per record stream, as a device that records
// its main and sub-streams apart: byte 17 of a record search (0xA5) names
// the stream the client's record-stream mode chose (1 main, 2 sub; 0 none
// named). Streams with recordings get one 24-byte entry (the store's first
// file, cluster 1, on the channel, with the given times); the others an
// empty answer. Every search's stream is noted in order.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

class RecordStreamSearch {
public:
    static constexpr unsigned kMain = 1, kSub = 2;

    // `streams`: kMain, kSub, both or none. Times in UTC seconds.
    RecordStreamSearch(DemoDevice& device, unsigned streams, int64_t startUtc, int64_t endUtc, int channel = 0);
    ~RecordStreamSearch();
    RecordStreamSearch(const RecordStreamSearch&) = delete;
    RecordStreamSearch& operator=(const RecordStreamSearch&) = delete;

    void setStreams(unsigned streams);
    // The stream byte of every search so far.
    std::vector<int> searches() const;

private:
    DemoDevice& m_device;
    int m_filter = 0;
    mutable std::mutex m_mutex;
    unsigned m_streams;
    int64_t m_start, m_end;
    int m_channel;
    std::vector<int> m_searches;
};

}  // namespace talvo::demo
