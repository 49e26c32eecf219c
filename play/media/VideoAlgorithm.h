// Optional picture algorithms a play graph runs on each picture before it is
// drawn: dehazing, edge enhancement, intelligent-video enhancement,
// stabilisation (four fronts over outside libraries loaded by name from the
// program's folder) and fisheye dewarping (the linked fisheye library).
// CVideoAlgorithmProc owns one instance per started type and two output
// buffers that successive algorithms alternate between.
//
// Threads: processing runs on the render thread, reset and the dehaze
// controls on the frame thread, the fisheye controls on the caller's thread;
// the processor's lock serialises them call by call. GetFreeBuffer takes no
// lock: only the processing thread uses the buffers.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstdint>
#include <map>
#include <vector>

#include "fisheye/Fisheye.h"
#include "play/core/PlayCore.h"
#include "play/media/DecodeTypes.h"

namespace Talvo::Play {

// Algorithm types, in processing order.
enum SFVideoAlgorithmType : int8_t {
    SF_ALGORITHM_DEHAZE = 0,
    SF_ALGORITHM_EDGE_ENHANCE = 1,
    SF_ALGORITHM_IVSE = 2,
    SF_ALGORITHM_STABLE = 3,
    SF_ALGORITHM_FISHEYE = 4,
};
constexpr int kSFAlgorithmCount = 5;

// Size used when an algorithm is started without one.
constexpr int kAlgorithmDefaultWidth = 352;
constexpr int kAlgorithmDefaultHeight = 288;

class IVideoAlgorithm {
public:
    virtual ~IVideoAlgorithm() = default;
    virtual int IsStart() = 0;
    virtual int Start(int a, int b, int c, void* d) = 0;  // 0 on success
    virtual int SetParams(int a, int b, int c, int d, int e) = 0;
    virtual int Process(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out) = 0;  // negative: failure
    virtual int Stop() = 0;
    virtual int Reset(int width, int height, int stride) = 0;
};

class CDeHazeProc : public IVideoAlgorithm {
public:
    ~CDeHazeProc() override;
    int IsStart() override { return m_handle != nullptr; }
    int Start(int width, int height, int, void*) override;
    int SetParams(int p1, int p2, int p3, int p4, int) override;
    int Process(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out) override;
    int Stop() override;
    int Reset(int width, int height, int stride) override;

private:
    void* m_handle = nullptr;
    int m_params[4] = {};
    int m_width = 0;
    int m_height = 0;
};

class CEdgeEnhanceProc : public IVideoAlgorithm {
public:
    static constexpr int kMaxLevel = 6;
    int IsStart() override { return m_started; }
    int Start(int level, int second, int, void*) override;
    int SetParams(int, int, int, int, int) override { return 0; }
    int Process(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out) override;
    int Stop() override;
    int Reset(int, int, int) override { return 0; }
    int Level() const { return m_level; }

private:
    int m_started = 0;
    int m_level = 4;
    int m_second = 0;
};

class CIVSEProc : public IVideoAlgorithm {
public:
    ~CIVSEProc() override;
    int IsStart() override { return m_handle != nullptr; }
    int Start(int width, int height, int stride, void*) override;
    int SetParams(int, int, int, int, int) override { return 0; }
    int Process(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out) override;
    int Stop() override;
    int Reset(int width, int height, int stride) override;

private:
    void* m_handle = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    std::map<int, std::vector<unsigned char>> m_functions;
};

class CStableProc : public IVideoAlgorithm {
public:
    ~CStableProc() override;
    int IsStart() override { return m_handle != nullptr; }
    int Start(int width, int height, int stride, void*) override;
    int SetParams(int, int, int, int, int) override { return 0; }
    int Process(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out) override;
    int Stop() override;
    int Reset(int width, int height, int stride) override;

private:
    void* m_handle = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    std::vector<unsigned char> m_work;
};

// The value array handed to the fisheye start.
struct SFFisheyeValues {
    int32_t* values;
    int32_t count;
};

// Bytes of the options' auxiliary block.
constexpr size_t kFisheyeAuxBytes = 96;

class CFisheyeProc : public IVideoAlgorithm {
public:
    // Fisheye options operations.
    enum Operation : char { kSetOptions = 0, kGetOptions = 1 };

    ~CFisheyeProc() override;
    static int LoadLibrary();
    int IsStart() override { return m_handle != nullptr; }
    int Start(int width, int height, int mode, void* values) override;
    int SetParams(int, int, int, int, int) override { return -1; }
    int Process(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out) override;
    int Stop() override;
    int Reset(int width, int height, int stride) override;
    int OptFisheyeParams(char operation, FISHEYE_OptParam* options);
    int EptzUpdateMap(FISHEYE_EPtzParam* command);

private:
    void ReleaseBlocks();

    void* m_handle = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_mode = 0;
    std::vector<int32_t> m_values;
    unsigned char m_aux[kFisheyeAuxBytes] = {};
    FISHEYE_OptParam m_options{};
    FISHEYE_SubModeInfo m_subModeInfo{};
    bool m_hasOptions = false;
    std::vector<void*> m_blocks;
};

// One output buffer of the processor.
struct _Algorithm_Buffer {
    int width = 0;
    int height = 0;
    unsigned char* data = nullptr;
    size_t bytes = 0;  // allocated at data
};

class CVideoAlgorithmProc {
public:
    CVideoAlgorithmProc() = default;
    ~CVideoAlgorithmProc();
    CVideoAlgorithmProc(const CVideoAlgorithmProc&) = delete;
    CVideoAlgorithmProc& operator=(const CVideoAlgorithmProc&) = delete;

    // Results: the algorithm's, -1 for a bad type or no object.
    int Start(int type, int a, int b, int c, void* d);
    int IsStart(int type);
    int Process(int type, DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out);
    int Stop(int type);  // also destroys the object
    int Reset(int width, int height, int stride);  // 0
    int SetParams(int type, int a, int b, int c, int d, int e);
    int EptzUpdateMap(FISHEYE_EPtzParam* command);
    int OptFisheyeParams(char operation, FISHEYE_OptParam* options);
    // Points the picture's planes at the first buffer that does not hold it
    // now, sized for its luma width, height and stride. 0, or -1.
    int GetFreeBuffer(DEC_OUTPUT_PARAM* picture);
    bool CreateObj(int type);

    // The buffer data, for tests.
    const unsigned char* BufferData(int i) const { return m_buffers[i].data; }

private:
    static bool ValidType(int type) { return type >= 0 && type < kSFAlgorithmCount; }

    CSFMutex m_lock;
    IVideoAlgorithm* m_algorithms[kSFAlgorithmCount] = {};
    _Algorithm_Buffer m_buffers[2];
};

// Runs every started algorithm in type order from input, each into a free
// buffer; a failing one is skipped, a missing buffer ends the chain. output
// gets the last picture. 1, or 0 for null pictures.
int ProcessVideoAlgorithm(CVideoAlgorithmProc& processor, DEC_OUTPUT_PARAM* input, DEC_OUTPUT_PARAM* output);

}  // namespace Talvo::Play
