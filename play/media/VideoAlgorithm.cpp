/*
 * Runs optional picture filters over decoded YUV 4:2:0 frames, each filter wrapping functions of
 * an outside library behind the same Start, Process, Reset and Stop calls. CVideoAlgorithmProc
 * owns one filter object per type, creates it at Start and deletes it at Stop, and serialises
 * these calls with its lock. ProcessVideoAlgorithm chains the started filters in type order:
 * GetFreeBuffer supplies a target other than the current picture, the filter writes into it, and
 * the result becomes the next filter's input. Reset rebuilds the started filters that depend on
 * the picture size when that size changes.
 */
#include "play/media/VideoAlgorithm.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <mutex>

#include "play/media/FisheyeTable.h"

namespace Talvo::Play {

namespace {

// An outside library's entry points, found once; a failed attempt is
// repeated at the next start.
template <size_t N>
class OutsideLibrary {
public:
    // Keeps the pointers, not the text, so the names must outlive the object; string literals do.
    // At most N names may be given, and their order fixes the indexes passed to Get.
    OutsideLibrary(const char* file, std::initializer_list<const char*> names) : m_file(file)
    {
        std::copy(names.begin(), names.end(), m_names);
    }
    bool Load()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The lock lets filters on several threads start at once; after one success the library is
        // not looked up again.
        if (m_loaded)
            return true;
        void* library = CLoadDependLibrary::Load(m_file);
        if (library == nullptr)
            return false;
        for (size_t i = 0; i < N; ++i) {
            // m_loaded stays false when a name is missing, so the next Load looks up every name
            // again from the first.
            m_symbols[i] = CSFSystem::GetProcAddress(library, m_names[i]);
            if (m_symbols[i] == nullptr)
                return false;
        }
        m_loaded = true;
        return true;
    }
    template <typename F>
    F Get(size_t i) const
    {
        // Valid only after Load has returned true, and F must match the function at that index, as
        // nothing checks it.
        return reinterpret_cast<F>(m_symbols[i]);
    }

private:
    const char* m_file;
    const char* m_names[N] = {};
    void* m_symbols[N] = {};
    bool m_loaded = false;
    std::mutex m_lock;
};

using DehCreate = int (*)(void**, int, int, int);
using DehDelete = int (*)(void*);
using Dehazing = int (*)(void*, DEC_OUTPUT_PARAM*, DEC_OUTPUT_PARAM*);
using DehSetParameter = int (*)(void*, int, int, int, int);
OutsideLibrary<4>& DehazeLibrary()
{
    static OutsideLibrary<4> lib("libdehazing.so", {"DehCreateHandle", "DehDeleteHandle", "Dehazing",
                                                    "DehSetParameter"});
    return lib;
}

using EdgeEnhance = int (*)(DEC_OUTPUT_PARAM*, DEC_OUTPUT_PARAM*, int, int);
OutsideLibrary<1>& EdgeLibrary()
{
    static OutsideLibrary<1> lib("libEdgeEnhance.so", {"ISP_EdgeEnhance"});
    return lib;
}

using IvseInit = int (*)(void**, int32_t*);
using IvseProcess = int (*)(void*, void*, void*);
using IvseRelease = int (*)(void**);
OutsideLibrary<3>& IvseLibrary()
{
    static OutsideLibrary<3> lib("libIvseDll.so", {"IVSE_Init", "IVSE_Process", "IVSE_Release"});
    return lib;
}

using EisCreate = int (*)(void**, int, int, int, int);
using EisDelete = int (*)(void*);
using Eis = int (*)(void*, DEC_OUTPUT_PARAM*, DEC_OUTPUT_PARAM*);
OutsideLibrary<3>& StableLibrary()
{
    static OutsideLibrary<3> lib("libVideoStable.so", {"EIS_CreateHandle", "EIS_DeleteHandle", "EIS"});
    return lib;
}

// The picture record the enhancement library works on.
struct IvseImage {
    int32_t format;
    int32_t padding;
    unsigned char* plane[3];
    int32_t stride[3];
    int32_t width[3];
    int32_t height[3];
};
// Holds with 8-byte pointers: two 4-byte fields and three plane pointers make 8 + 24 = 32. The
// library reads this record by layout, so fields must not be moved.
static_assert(offsetof(IvseImage, stride) == 32);

void DefaultSize(int& width, int& height)
{
    // One bad side replaces both, so a width of 0 with a height of 720 does not keep the 720.
    if (width < 1 || height < 1) {
        width = kAlgorithmDefaultWidth;
        height = kAlgorithmDefaultHeight;
    }
}

}  // namespace

// ---- dehaze ----

CDeHazeProc::~CDeHazeProc() { Stop(); }

int CDeHazeProc::Start(int width, int height, int, void*)
{
    // Refuses to start twice, since a second handle would overwrite the first and leave it without
    // an owner.
    if (m_handle != nullptr || !DehazeLibrary().Load())
        return -1;
    DefaultSize(width, height);
    void* handle = nullptr;
    if (DehazeLibrary().Get<DehCreate>(0)(&handle, width, height, 0) != 0 || handle == nullptr)
        return -1;
    // State is stored only after the library has succeeded, so a failed start leaves the object
    // stopped.
    m_handle = handle;
    m_width = width;
    m_height = height;
    return 0;
}

int CDeHazeProc::SetParams(int p1, int p2, int p3, int p4, int)
{
    if (m_handle == nullptr)
        return -1;
    const int result = DehazeLibrary().Get<DehSetParameter>(3)(m_handle, p1, p2, p3, p4);
    // Only values the library accepted are remembered; Reset gives them to the handle it creates.
    if (result == 0) {
        m_params[0] = p1;
        m_params[1] = p2;
        m_params[2] = p3;
        m_params[3] = p4;
    }
    return result;
}

int CDeHazeProc::Process(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out)
{
    if (m_handle == nullptr)
        return -1;
    return DehazeLibrary().Get<Dehazing>(2)(m_handle, in, out);
}

int CDeHazeProc::Stop()
{
    if (m_handle == nullptr)
        return -1;
    const int result = DehazeLibrary().Get<DehDelete>(1)(m_handle);
    m_handle = nullptr;
    return result;
}

int CDeHazeProc::Reset(int width, int height, int)
{
    if (m_handle == nullptr)
        return -1;
    if (width == m_width && height == m_height)
        return 0;
    // The library's handle is bound to its picture size, so a new size means a new handle, which
    // knows nothing of the parameters set on the old one. The result is that of the start alone; a
    // failed start leaves no handle, and later calls return -1.
    const int kept[4] = {m_params[0], m_params[1], m_params[2], m_params[3]};
    Stop();
    const int result = Start(width, height, width, nullptr);
    if (result == 0)
        SetParams(kept[0], kept[1], kept[2], kept[3], 0);
    return result;
}

// ---- edge enhancement ----

int CEdgeEnhanceProc::Start(int level, int second, int, void*)
{
    if (!EdgeLibrary().Load())
        return -1;
    // This library works without a handle, so starting means only storing the two values. Calling
    // Start again while started simply changes them.
    m_level = std::clamp(level, 0, kMaxLevel);
    m_second = second;
    m_started = 1;
    return 0;
}

int CEdgeEnhanceProc::Process(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out)
{
    if (!m_started)
        return -1;
    return EdgeLibrary().Get<EdgeEnhance>(0)(in, out, m_level, m_second);
}

int CEdgeEnhanceProc::Stop()
{
    m_started = 0;
    return 0;
}

// ---- intelligent-video enhancement ----

CIVSEProc::~CIVSEProc() { Stop(); }

int CIVSEProc::Start(int width, int height, int stride, void*)
{
    if (m_handle != nullptr || !IvseLibrary().Load())
        return -1;
    // Strides, widths and heights, each for Y, U and V, with chroma at half the luma value. A
    // 1920x1080 picture with stride 2048 gives 2048, 1024, 1024, 1920, 960, 960, 1080, 540, 540.
    int32_t sizes[9] = {stride, stride / 2, stride / 2, width, width / 2, width / 2, height, height / 2, height / 2};
    void* handle = nullptr;
    if (IvseLibrary().Get<IvseInit>(0)(&handle, sizes) != 0 || handle == nullptr)
        return -1;
    m_handle = handle;
    m_width = width;
    m_height = height;
    m_stride = stride;
    return 0;
}

int CIVSEProc::Process(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out)
{
    if (m_handle == nullptr || in == nullptr || out == nullptr)
        return -1;
    // The library changes a picture in place, so the input is first copied to the output and stays
    // untouched. Whole rows are copied with the input's strides, while the library is told the
    // output's, so the two must agree; ProcessVideoAlgorithm ensures this by deriving the output
    // record from the input's.
    std::memcpy(out->pY, in->pY, static_cast<size_t>(in->nYStride) * in->nYHeight);
    std::memcpy(out->pU, in->pU, static_cast<size_t>(in->nUStride) * in->nUHeight);
    std::memcpy(out->pV, in->pV, static_cast<size_t>(in->nVStride) * in->nVHeight);
    IvseImage image{};
    image.plane[0] = out->pY;
    image.plane[1] = out->pU;
    image.plane[2] = out->pV;
    const int32_t strides[3] = {out->nYStride, out->nUStride, out->nVStride};
    const int32_t widths[3] = {out->nYWidth, out->nUWidth, out->nVWidth};
    const int32_t heights[3] = {out->nYHeight, out->nUHeight, out->nVHeight};
    for (int p = 0; p < 3; ++p) {
        image.stride[p] = strides[p];
        image.width[p] = widths[p];
        image.height[p] = heights[p];
    }
    // Every configured function works on the result of the one before it. With none configured the
    // output is a plain copy; a failure part way leaves the output partly processed and returns
    // -1.
    for (auto& [type, parameters] : m_functions)
        if (IvseLibrary().Get<IvseProcess>(1)(m_handle, parameters.data(), &image) != 0)
            return -1;
    return 0;
}

int CIVSEProc::Stop()
{
    if (m_handle == nullptr)
        return -1;
    // The release call takes the address of the handle, unlike the delete calls of the other
    // libraries here.
    IvseLibrary().Get<IvseRelease>(2)(&m_handle);
    m_handle = nullptr;
    return 0;
}

int CIVSEProc::Reset(int width, int height, int stride)
{
    if (m_handle == nullptr)
        return -1;
    if (width == m_width && height == m_height)
        return 0;
    Stop();
    return Start(width, height, stride, nullptr);
}

// ---- stabilisation ----

CStableProc::~CStableProc() { Stop(); }

int CStableProc::Start(int width, int height, int stride, void*)
{
    if (m_handle != nullptr || !StableLibrary().Load())
        return -1;
    // The stride is replaced together with the size, as a stride given for another width would not
    // fit the default picture.
    if (width < 1 || height < 1) {
        width = kAlgorithmDefaultWidth;
        height = kAlgorithmDefaultHeight;
        stride = kAlgorithmDefaultWidth;
    }
    void* handle = nullptr;
    if (StableLibrary().Get<EisCreate>(0)(&handle, width, height, stride, 0) != 0 || handle == nullptr)
        return -1;
    m_handle = handle;
    m_width = width;
    m_height = height;
    m_stride = stride;
    // One 4:2:0 picture: 1280x720 with stride 1280 takes 1280 * 720 * 3 / 2 = 1382400 bytes. Stop
    // empties the vector, so a restart after a size change allocates it for the new size.
    if (m_work.empty())
        m_work.resize(static_cast<size_t>(stride) * height * 3 / 2);
    return 0;
}

int CStableProc::Process(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out)
{
    if (m_handle == nullptr || m_work.empty() || in == nullptr || out == nullptr)
        return -1;
    // The library writes to the private work picture, from which the middle is then copied to the
    // output. The strides come from the output record but the plane offsets from m_stride, so the
    // output must have the stride given to Start.
    DEC_OUTPUT_PARAM work = *out;
    const size_t luma = static_cast<size_t>(m_stride) * m_height;
    work.pY = m_work.data();
    work.pU = work.pY + luma;
    // U takes a quarter of the luma size, so V begins at five quarters of it.
    work.pV = work.pY + luma * 5 / 4;
    if (StableLibrary().Get<Eis>(2)(m_handle, in, &work) != 0)
        return -1;
    // Stabilising shifts the picture, so a border of a twentieth of the shorter side is cut off
    // all round. For 1920x1080 it is 54, which leaves 1812x972 luma and 906x486 chroma.
    const int b = std::min(m_width, m_height) / 20;
    if (b == 0)
        return 0;
    const int w = m_width - 2 * b;
    const int h = m_height - 2 * b;
    // Rows are written without gaps, so the output stride becomes the cropped width. The source
    // begins b rows down and b pixels in.
    for (int y = 0; y < h; ++y)
        std::memcpy(out->pY + static_cast<ptrdiff_t>(y) * w, work.pY + static_cast<ptrdiff_t>(y + b) * work.nYStride + b,
                    w);
    const int cw = m_width / 2 - b;
    const int ch = m_height / 2 - b;
    unsigned char* const targets[2] = {out->pU, out->pV};
    const unsigned char* const sources[2] = {work.pU, work.pV};
    const int strides[2] = {work.nUStride, work.nVStride};
    // Chroma has half the resolution, so its border is b / 2 on each side, which takes b off each
    // dimension in total.
    for (int p = 0; p < 2; ++p)
        for (int y = 0; y < ch; ++y)
            std::memcpy(targets[p] + static_cast<ptrdiff_t>(y) * cw,
                        sources[p] + static_cast<ptrdiff_t>(y + b / 2) * strides[p] + b / 2, cw);
    // The record must carry the smaller size and packed strides, because the next filter and the
    // final output read the picture through it.
    out->nYWidth = out->nYStride = w;
    out->nUWidth = out->nUStride = out->nVWidth = out->nVStride = cw;
    out->nYHeight = h;
    out->nUHeight = out->nVHeight = ch;
    return 0;
}

int CStableProc::Stop()
{
    if (m_handle == nullptr)
        return -1;
    StableLibrary().Get<EisDelete>(1)(m_handle);
    m_handle = nullptr;
    // Besides freeing memory, this makes the next Start size the buffer anew, as Start only fills
    // an empty one.
    m_work.clear();
    m_work.shrink_to_fit();
    return 0;
}

int CStableProc::Reset(int width, int height, int stride)
{
    if (m_handle == nullptr)
        return -1;
    if (width == m_width && height == m_height)
        return 0;
    Stop();
    return Start(width, height, stride, nullptr);
}

// ---- fisheye ----

namespace {
// The dewarp's general path, and its second creation value.
constexpr int32_t kFisheyeGeneralVariant = 5;
constexpr int32_t kFisheyeSubVariant = 1;
}  // namespace

int CFisheyeProc::LoadLibrary()
{
    GetFisheyeFunctions();
    return 1;
}

CFisheyeProc::~CFisheyeProc() { Stop(); }

void CFisheyeProc::ReleaseBlocks()
{
    for (void* block : m_blocks)
        std::free(block);
    m_blocks.clear();
}

int CFisheyeProc::Start(int width, int height, int mode, void* values)
{
    // Starting twice is a success here and changes nothing, not even the mode or values; the other
    // filters with handles return -1.
    if (m_handle != nullptr)
        return 0;
    LoadLibrary();
    const FisheyeFunctions& f = GetFisheyeFunctions();
    if (!f.HasDewarp())
        return -1;
    DefaultSize(width, height);
    // Without new values the ones from the last successful start are used again. A local copy is
    // worked on, so a failed start leaves m_values alone, and Reset may pass a record that points
    // into m_values itself.
    std::vector<int32_t> kept = m_values;
    if (values != nullptr) {
        const auto* given = static_cast<const SFFisheyeValues*>(values);
        kept.assign(given->values, given->values + std::max(given->count, 0));
    }
    // Both aux and kept must stay alive until the handle is created, because the creation record
    // points at them.
    FISHEYE_AuxList aux{kept.data(), static_cast<int32_t>(kept.size())};
    FISHEYE_CreateRecord record{};
    record.create.variant = kFisheyeGeneralVariant;
    record.create.subVariant = kFisheyeSubVariant;
    record.create.width = width;
    record.create.height = height;
    record.create.mode = mode;
    record.create.auxList = kept.empty() ? nullptr : &aux;
    // The library states in the record how many memory blocks it needs, with size and alignment;
    // the caller allocates them and passes the same record on to createHandle.
    if (f.getMemSize(&record.create) != 0)
        return -1;
    for (int i = 0; i < record.create.memTabCount && i < 4; ++i) {
        FISHEYE_MemTab& tab = record.create.memTab[i];
        const size_t alignment = tab.alignment > 0 ? static_cast<size_t>(tab.alignment) : 1;
        void* block = std::malloc(static_cast<size_t>(tab.size) + alignment);
        if (block == nullptr) {
            ReleaseBlocks();
            return -1;
        }
        // The address from malloc is what must be freed later, not the aligned one placed in the
        // table.
        m_blocks.push_back(block);
        const uintptr_t address = reinterpret_cast<uintptr_t>(block);
        // Moves forward by 1 to alignment bytes, which the extra alignment bytes cover. With
        // alignment 16, address 4104 becomes 4112; 4096, though already aligned, also becomes
        // 4112.
        tab.base = reinterpret_cast<void*>(address + alignment - address % alignment);
    }
    void* handle = nullptr;
    if (f.createHandle(&handle, &record.create) != 0 || handle == nullptr) {
        ReleaseBlocks();
        return -1;
    }
    m_handle = handle;
    m_width = width;
    m_height = height;
    m_mode = mode;
    m_values = std::move(kept);
    return 0;
}

int CFisheyeProc::Stop()
{
    int result = 0;
    // The handle goes before its memory blocks, since deleting it may still use them. Stopping
    // without a handle counts as success here. Mode, values and options are kept, as Reset needs
    // them after this call.
    if (m_handle != nullptr)
        result = GetFisheyeFunctions().deleteHandle(m_handle);
    m_handle = nullptr;
    ReleaseBlocks();
    return result == 0 ? 0 : -1;
}

int CFisheyeProc::Reset(int width, int height, int)
{
    if (m_handle == nullptr)
        return -1;
    if (width == m_width && height == m_height)
        return 0;
    Stop();
    SFFisheyeValues values{m_values.data(), static_cast<int32_t>(m_values.size())};
    const int result = Start(width, height, m_mode, m_values.empty() ? nullptr : &values);
    // A new handle starts without options, so the last ones kept are applied to it. A copy is
    // passed because OptFisheyeParams writes to the record it is given and to m_options.
    if (result == 0 && m_hasOptions) {
        FISHEYE_OptParam kept = m_options;
        OptFisheyeParams(kSetOptions, &kept);
    }
    return result;
}

int CFisheyeProc::OptFisheyeParams(char operation, FISHEYE_OptParam* options)
{
    if (m_handle == nullptr || options == nullptr || (operation != kSetOptions && operation != kGetOptions))
        return -1;
    // Both sizes at 0 stand for the size the handle was created with. The caller's record is
    // filled in, for reading as well as for setting.
    if (options->mainWidth == 0 && options->mainHeight == 0) {
        options->mainWidth = m_width;
        options->mainHeight = m_height;
    }
    const FisheyeFunctions& f = GetFisheyeFunctions();
    if (operation == kGetOptions)
        return f.getParam(m_handle, options) == 0 ? 0 : -1;
    const int result = f.setParam(m_handle, options);
    // A result of 1 also has the options kept for a restart, although the caller gets -1 for it.
    if (result == 0 || result == 1) {
        if (options != &m_options) {
            m_options = *options;
            // The output record is copied too: kept as the caller's pointer,
            // a restart after a size change read it after the caller had
            // freed it.
            if (options->subModeInfo != nullptr) {
                m_subModeInfo = *options->subModeInfo;
                m_options.subModeInfo = &m_subModeInfo;
            }
            // The pointer inside the kept record is redirected to the object's own copy. The
            // caller's aux must hold at least kFisheyeAuxBytes; in mode 0 or without aux the kept
            // pointer is null.
            if (m_mode > 0 && options->aux != nullptr) {
                std::memcpy(m_aux, options->aux, kFisheyeAuxBytes);
                m_options.aux = reinterpret_cast<int32_t*>(m_aux);
            } else {
                m_options.aux = nullptr;
            }
        }
        m_hasOptions = true;
    }
    return result == 0 ? 0 : -1;
}

int CFisheyeProc::EptzUpdateMap(FISHEYE_EPtzParam* command)
{
    if (m_handle == nullptr || command == nullptr)
        return -1;
    return GetFisheyeFunctions().eptzUpdate(m_handle, command) == 0 ? 0 : -1;
}

int CFisheyeProc::Process(DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out)
{
    if (m_handle == nullptr || in == nullptr || out == nullptr)
        return -1;
    // The picture record is handed over as the library's own image type, so the two layouts must
    // stay the same.
    const int result = GetFisheyeFunctions().deWarp(m_handle, reinterpret_cast<FISHEYE_Img*>(in),
                                                    reinterpret_cast<FISHEYE_Img*>(out), nullptr);
    // Nothing was written to the output planes, so the output record takes over the input's
    // pointers and geometry instead of a pixel copy.
    if (result == Fisheye::kPassThrough) {
        *out = *in;
        return 0;
    }
    if (result == 0)
        return 0;
    // Marks both records as having no picture. In ProcessVideoAlgorithm the input is its local
    // record, so this empty size reaches the final output, while the caller's input record is
    // unaffected.
    in->nYWidth = in->nYHeight = 0;
    out->nYWidth = out->nYHeight = 0;
    return -1;
}

// ---- the processor ----

CVideoAlgorithmProc::~CVideoAlgorithmProc()
{
    for (IVideoAlgorithm*& algorithm : m_algorithms) {
        if (algorithm != nullptr) {
            algorithm->Stop();
            delete algorithm;
            algorithm = nullptr;
        }
    }
    for (_Algorithm_Buffer& buffer : m_buffers)
        delete[] buffer.data;
}

bool CVideoAlgorithmProc::CreateObj(int type)
{
    if (!ValidType(type))
        return false;
    // An object that exists is reused, so Start on a running filter reaches that filter's own
    // handling of a second start.
    if (m_algorithms[type] != nullptr)
        return true;
    switch (type) {
    case SF_ALGORITHM_DEHAZE: m_algorithms[type] = new CDeHazeProc; break;
    case SF_ALGORITHM_EDGE_ENHANCE: m_algorithms[type] = new CEdgeEnhanceProc; break;
    case SF_ALGORITHM_IVSE: m_algorithms[type] = new CIVSEProc; break;
    case SF_ALGORITHM_STABLE: m_algorithms[type] = new CStableProc; break;
    default: m_algorithms[type] = new CFisheyeProc; break;
    }
    return true;
}

int CVideoAlgorithmProc::Start(int type, int a, int b, int c, void* d)
{
    CSFAutoMutexLock guard(m_lock);
    // The arguments mean what the filter makes of them: width, height and stride for most, width,
    // height and mode for fisheye, level and a second value for edge enhancement. A filter that
    // fails to start stays in its slot, and IsStart tells whether it runs.
    if (!CreateObj(type) || m_algorithms[type] == nullptr)
        return -1;
    return m_algorithms[type]->Start(a, b, c, d);
}

int CVideoAlgorithmProc::IsStart(int type)
{
    CSFAutoMutexLock guard(m_lock);
    if (!ValidType(type) || m_algorithms[type] == nullptr)
        return 0;
    return m_algorithms[type]->IsStart();
}

int CVideoAlgorithmProc::Process(int type, DEC_OUTPUT_PARAM* in, DEC_OUTPUT_PARAM* out)
{
    CSFAutoMutexLock guard(m_lock);
    if (!ValidType(type) || m_algorithms[type] == nullptr)
        return -1;
    return m_algorithms[type]->Process(in, out);
}

int CVideoAlgorithmProc::Stop(int type)
{
    CSFAutoMutexLock guard(m_lock);
    if (!ValidType(type) || m_algorithms[type] == nullptr)
        return -1;
    const int result = m_algorithms[type]->Stop();
    // The object goes even when the filter's own stop reports an error, and with it the parameters
    // and options it had kept; the next Start begins from a new object.
    delete m_algorithms[type];
    m_algorithms[type] = nullptr;
    return result;
}

int CVideoAlgorithmProc::Reset(int width, int height, int stride)
{
    CSFAutoMutexLock guard(m_lock);
    // Failures of single filters are not reported: the result is 0 in every case.
    for (IVideoAlgorithm* algorithm : m_algorithms)
        if (algorithm != nullptr)
            algorithm->Reset(width, height, stride);
    return 0;
}

int CVideoAlgorithmProc::SetParams(int type, int a, int b, int c, int d, int e)
{
    CSFAutoMutexLock guard(m_lock);
    if (!ValidType(type) || m_algorithms[type] == nullptr)
        return -1;
    return m_algorithms[type]->SetParams(a, b, c, d, e);
}

int CVideoAlgorithmProc::EptzUpdateMap(FISHEYE_EPtzParam* command)
{
    CSFAutoMutexLock guard(m_lock);
    // The cast relies on CreateObj putting nothing but a CFisheyeProc in this slot; a null slot
    // stays null and gives -1.
    auto* fisheye = static_cast<CFisheyeProc*>(m_algorithms[SF_ALGORITHM_FISHEYE]);
    return fisheye == nullptr ? -1 : fisheye->EptzUpdateMap(command);
}

int CVideoAlgorithmProc::OptFisheyeParams(char operation, FISHEYE_OptParam* options)
{
    CSFAutoMutexLock guard(m_lock);
    auto* fisheye = static_cast<CFisheyeProc*>(m_algorithms[SF_ALGORITHM_FISHEYE]);
    return fisheye == nullptr ? -1 : fisheye->OptFisheyeParams(operation, options);
}

// Points the record's planes at a buffer the picture does not already occupy, leaving its sizes
// and strides alone. It does not take m_lock, so calls must not overlap.
int CVideoAlgorithmProc::GetFreeBuffer(DEC_OUTPUT_PARAM* picture)
{
    if (picture == nullptr)
        return -1;
    const int w = picture->nYWidth;
    const int h = picture->nYHeight;
    const int s = picture->nYStride;
    for (_Algorithm_Buffer& buffer : m_buffers) {
        // Skips the buffer that holds the current picture, so a filter does not read and write the
        // same memory. The null test keeps an unused buffer from matching a picture without a Y
        // plane.
        if (buffer.data != nullptr && buffer.data == picture->pY)
            continue;
        // Made anew for another size, and also for a wider stride at the same
        // size (another decoder's frames): kept, the buffer of the narrower
        // stride was written past its end.
        const size_t need = static_cast<size_t>(3) * std::max(h, 0) * std::max(s, 0);
        if (buffer.data == nullptr || buffer.width != w || buffer.height != h || buffer.bytes < need) {
            // The fields are cleared before the new allocation, so a failure leaves an empty
            // buffer that the next call makes again.
            delete[] buffer.data;
            buffer.data = nullptr;
            buffer.width = buffer.height = 0;
            buffer.bytes = 0;
            if (w < 1 || h < 1 || s < 1)
                return -1;
            buffer.data = new (std::nothrow) unsigned char[need];
            if (buffer.data == nullptr)
                return -1;
            buffer.width = w;
            buffer.height = h;
            buffer.bytes = need;
        }
        // The planes lie one after another, with chroma strides taken as half the luma stride. For
        // stride 2048 and height 1080, U begins at 2211840 and V at 2764800, and the picture ends
        // at 3317760, half of the 6635520 bytes allocated.
        const size_t luma = static_cast<size_t>(h) * s;
        picture->pY = buffer.data;
        picture->pU = buffer.data + luma;
        picture->pV = buffer.data + luma * 5 / 4;
        return 0;
    }
    return -1;
}

// Returns 1 whenever both records are given, even if no filter ran; the output then points at the
// input's own planes. After a filter has run, it usually points into the processor's buffers,
// which a later call may overwrite.
int ProcessVideoAlgorithm(CVideoAlgorithmProc& processor, DEC_OUTPUT_PARAM* input, DEC_OUTPUT_PARAM* output)
{
    if (input == nullptr || output == nullptr)
        return 0;
    DEC_OUTPUT_PARAM current = *input;
    for (int type = 0; type < kSFAlgorithmCount; ++type) {
        if (!processor.IsStart(type))
            continue;
        // Starts from the current record, so the target has the same sizes and strides; a filter
        // that changes them, as stabilising does, updates this record.
        DEC_OUTPUT_PARAM next = current;
        if (processor.GetFreeBuffer(&next) != 0) {
            SF_TRACE(SF_TRACE_FAILURE, "Process VideoAlgorithm failed, GetFreeBuffer failed.");
            break;
        }
        // Each processor call takes the lock by itself, so a filter may be stopped between the
        // IsStart check and this call; it then returns -1 and is passed over. The next filter
        // continues from the picture before the failed one.
        if (processor.Process(type, &current, &next) < 0) {
            SF_TRACE(SF_TRACE_FAILURE, "Process VideoAlgorithm failed. type:%d", type);
            continue;
        }
        current = next;
    }
    *output = current;
    return 1;
}

}  // namespace Talvo::Play
