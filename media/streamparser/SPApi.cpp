// The SP_ functions over the process-wide handle table.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "media/streamparser/FileAnalyzer.h"
#include "media/streamparser/StreamAnalyzer.h"
#include "media/streamparser/SPUtils.h"
#include "media/streamparser/StreamParser.h"

namespace Talvo::StreamParser {

namespace {

// A handle is a slot number from 1 to 1023. Slot 0 stays unused because its number would be the
// null handle, which reports failure.
constexpr int kSlots = 1024;
constexpr int kKindStream = 1;
constexpr int kKindFile = 2;

// An empty slot has a null object and -1 in the other two fields. These change under the mutex,
// and an unlocked look at the object has to be repeated under it before it is relied on.
struct Slot {
    CSPMutex mutex;
    // Read without the lock for the quick "looks free / looks used" checks.
    std::atomic<void*> object{nullptr};
    int kind = -1;
    // One reference for the creator plus one for each API call in progress; the object is deleted
    // when it falls to 0.
    int count = -1;
};

// The table holds untyped pointers, so the kind stored beside the object picks the type whose
// destructor runs. A new kind needs its branch here, or its objects are not deleted.
void deleteObject(void* object, int kind)
{
    if (kind == kKindStream) {
        delete static_cast<CStreamAnalyzer*>(object);
    } else if (kind == kKindFile) {
        delete static_cast<CFileAnalyzer*>(object);
    }
}

// Owns the objects behind the handles. Each slot has its own lock, so calls on different handles
// do not wait for one another here.
class CHandleMgr {
public:
    CHandleMgr()
    {
        for (Slot& s : m_slots) {
            CSPAutoMutexLock lock(s.mutex);
            s.object = nullptr;
            s.kind = -1;
            s.count = -1;
        }
    }

    ~CHandleMgr()
    {
        // Objects whose handles were not destroyed are deleted here, whatever their reference
        // count.
        for (Slot& s : m_slots) {
            CSPAutoMutexLock lock(s.mutex);
            if (s.object != nullptr) {
                deleteObject(s.object, s.kind);
            }
            s.object = nullptr;
            s.kind = -1;
            s.count = -1;
        }
    }

    // Slot number, or 0 when the table is full (the object is then deleted).
    int insert(void* object, int kind)
    {
        // Takes the lowest free slot, so the number of a destroyed handle can soon stand for
        // another object. Callers have to forget a handle once it is destroyed.
        for (int i = 1; i < kSlots; ++i) {
            Slot& s = m_slots[i];
            if (s.object != nullptr) {
                continue;
            }
            CSPAutoMutexLock lock(s.mutex);
            // Another thread may have filled the slot between the unlocked look and the lock.
            if (s.object == nullptr) {
                s.object = object;
                s.kind = kind;
                s.count = 1;
                return i;
            }
        }
        // Ownership passes to the table even on failure, so the caller must not touch the object
        // after a result of 0.
        deleteObject(object, kind);
        return 0;
    }

    // The object with one more reference, or null.
    void* acquire(SP_HANDLE handle, int kind)
    {
        const auto index = reinterpret_cast<intptr_t>(handle);
        if (index < 1 || index >= kSlots) {
            return nullptr;
        }
        Slot& s = m_slots[index];
        if (s.object == nullptr) {
            return nullptr;
        }
        CSPAutoMutexLock lock(s.mutex);
        // Checked again under the lock, since the object may have gone meanwhile. Kind 0 accepts
        // either kind; otherwise a file handle given to a stream function is refused here.
        if (s.object == nullptr || (kind != 0 && s.kind != kind) || s.count < 1) {
            return nullptr;
        }
        ++s.count;
        return s.object;
    }

    void release(SP_HANDLE handle)
    {
        const auto index = reinterpret_cast<intptr_t>(handle);
        if (index < 1 || index >= kSlots) {
            return;
        }
        Slot& s = m_slots[index];
        void* doomed = nullptr;
        int kind = -1;
        {
            CSPAutoMutexLock lock(s.mutex);
            if (s.object == nullptr) {
                return;
            }
            // If a handle is destroyed during a call, the count goes from 2 to 1 and the object
            // lives on; the release at the end of that call brings it to 0 and deletes it.
            if (--s.count <= 0) {
                empty(s, doomed, kind);
            }
        }
        // Deleted outside the slot lock: a file parser joins its index
        // thread, whose callback may be inside an SP_ call on this slot.
        if (doomed != nullptr) {
            deleteObject(doomed, kind);
        }
    }

    // Empties a slot (its lock held), handing out what it held.
    static void empty(Slot& s, void*& object, int& kind)
    {
        // Hands the object out instead of deleting it, so that the caller can do so after letting
        // go of the lock.
        object = s.object;
        kind = s.kind;
        s.object = nullptr;
        s.kind = -1;
        s.count = -1;
    }

    // Empties a slot whose object failed to initialise and deletes it.
    void discard(int slot)
    {
        if (slot < 1 || slot >= kSlots) {
            return;
        }
        Slot& s = m_slots[slot];
        void* doomed = nullptr;
        int kind = -1;
        {
            CSPAutoMutexLock lock(s.mutex);
            // The reference count is not consulted, unlike in release. An already empty slot
            // yields null, and nothing is deleted.
            empty(s, doomed, kind);
        }
        if (doomed != nullptr) {
            deleteObject(doomed, kind);
        }
    }

    // Drops the creator's reference: 0, or 1 for an unknown handle.
    int destroy(SP_HANDLE handle)
    {
        const auto index = reinterpret_cast<intptr_t>(handle);
        if (index < 1 || index >= kSlots) {
            return SP_ERR_HANDLE;
        }
        Slot& s = m_slots[index];
        if (s.object == nullptr) {
            return SP_ERR_HANDLE;
        }
        {
            CSPAutoMutexLock lock(s.mutex);
            if (s.object == nullptr || s.count < 1) {
                return SP_ERR_HANDLE;
            }
        }
        // Gives back the reference that insert counted. The lock above has ended by now, as
        // release locks the same mutex itself.
        release(handle);
        return SP_OK;
    }

private:
    Slot m_slots[kSlots];
};

CHandleMgr& handles()
{
    // Built on first use; the language makes that initialisation happen once even when several
    // threads arrive together.
    static CHandleMgr mgr;
    return mgr;
}

// Holds one reference for the length of an API call.
class StreamRef {
public:
    // A bad handle or one of another kind leaves the object null, so every user tests the
    // reference before using the arrow.
    explicit StreamRef(SP_HANDLE h)
        : m_handle(h)
        , m_object(static_cast<CStreamAnalyzer*>(handles().acquire(h, kKindStream)))
    {
    }
    ~StreamRef()
    {
        // Without a successful acquire there is nothing to give back, and a release would take
        // away a reference held by somebody else.
        if (m_object != nullptr) {
            handles().release(m_handle);
        }
    }
    // A copy would release twice for one acquire.
    StreamRef(const StreamRef&) = delete;
    StreamRef& operator=(const StreamRef&) = delete;
    CStreamAnalyzer* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    SP_HANDLE m_handle;
    CStreamAnalyzer* m_object;
};

SP_HANDLE toHandle(int slot)
{
    // The number itself becomes the pointer value, which is not an address to read from. Slot 0
    // turns into the null handle, so a full table needs no separate test in createStream.
    return reinterpret_cast<SP_HANDLE>(static_cast<intptr_t>(slot));
}

SP_HANDLE createStream(bool forced, int type, int option)
{
    auto* analyzer = new (std::nothrow) CStreamAnalyzer(option);
    if (analyzer == nullptr) {
        return nullptr;
    }
    // Initialised before it enters the table, so on failure no slot has to be cleared and a plain
    // delete is enough.
    const int r = forced ? analyzer->InitEx(type) : analyzer->Init();
    if (r != SP_OK) {
        delete analyzer;
        return nullptr;
    }
    return toHandle(handles().insert(analyzer, kKindStream));
}

// In the order of the record's fields from nEncodeType on: one index picks both the name here and
// the value there.
const char* const kRtpKeys[7] = {"rtp_encode_type",    "rtp_payload_type", "rtp_audio_sample",
                                 "rtp_audio_channels", "rtp_channel_count", "rtp_channel_id",
                                 "rtp_discard_flag"};
// Order in which the values are passed: payload type, encode type, then the rest.
const int kRtpOrder[7] = {1, 0, 2, 3, 4, 5, 6};

// 8 bytes, ten points of 8 bytes, then the 4-byte point count at offset 88.
constexpr int kIvsRecord0 = 92;
// 12 bytes, ten points up to offset 92, then further fields up to offset 107; the rest stays zero.
constexpr int kIvsRecord1 = 232;
constexpr int kIvsMaxObjects = 200;
constexpr int kIvsMaxPoints = 10;

}  // namespace

}  // namespace Talvo::StreamParser

using namespace Talvo::StreamParser;

extern "C" {

SP_HANDLE SP_CreateStreamParser(int option)
{
    return createStream(false, 0, option);
}

SP_HANDLE SP_CreateStreamParserEx(int streamType, int option)
{
    return createStream(true, streamType, option);
}

int SP_ParseData(SP_HANDLE handle, unsigned char* data, int length)
{
    // The reference keeps the analyzer alive until this call returns, even if another thread
    // destroys the handle meanwhile. The other stream functions do the same.
    StreamRef ref(handle);
    if (!ref) {
        return SP_ERR_HANDLE;
    }
    return ref->ParseData(data, length);
}

int SP_GetOneFrame(SP_HANDLE handle, SP_FRAME_INFO* frame)
{
    StreamRef ref(handle);
    if (!ref) {
        return SP_ERR_HANDLE;
    }
    return ref->GetOneFrame(frame);
}

int SP_GetRemainData(SP_HANDLE handle, unsigned char** data, int* length)
{
    StreamRef ref(handle);
    if (!ref) {
        return SP_ERR_HANDLE;
    }
    return ref->GetRemainData(data, length);
}

int SP_ClearBuffer(SP_HANDLE handle)
{
    StreamRef ref(handle);
    if (!ref) {
        return SP_ERR_HANDLE;
    }
    return ref->ClearBuffer();
}

int SP_FlushBuffer(SP_HANDLE handle)
{
    StreamRef ref(handle);
    if (!ref) {
        return SP_ERR_HANDLE;
    }
    return ref->FlushData();
}

int SP_StreamEncryptKey(SP_HANDLE handle, unsigned keyType, unsigned char* key, unsigned keyLength)
{
    StreamRef ref(handle);
    if (!ref) {
        return SP_ERR_HANDLE;
    }
    ref->SetExtInfo(keyType, key, static_cast<int>(keyLength));
    return SP_OK;
}

int SP_SetParam(SP_HANDLE handle, int key, void* record, int size)
{
    StreamRef ref(handle);
    if (!ref) {
        return SP_ERR_HANDLE;
    }
    // Other keys are accepted and have no effect; their record is not looked at.
    if (key != 0) {
        return SP_OK;
    }
    if (record == nullptr || size < static_cast<int>(sizeof(SP_RTP_PARAM))) {
        return SP_ERR_ARGUMENT;
    }
    SP_RTP_PARAM param;
    // Copied into a local record, so the caller's buffer needs no particular alignment.
    std::memcpy(&param, record, sizeof(param));
    // Walks the fields as an array, so the record must keep these seven 32-bit values adjacent and
    // in the order of kRtpKeys. The first one passed is values[1], the payload type.
    const int32_t* values = &param.nEncodeType;
    for (int k : kRtpOrder) {
        ref->SetParam(kRtpKeys[k], values[k]);
    }
    return SP_OK;
}

int SP_GetParam(SP_HANDLE handle, int key, void* record, int* size)
{
    StreamRef ref(handle);
    if (!ref) {
        return SP_ERR_HANDLE;
    }
    if (key != 0) {
        // An unknown key succeeds with a size of 0, which tells the caller that nothing was
        // written.
        if (size != nullptr) {
            *size = 0;
        }
        return SP_OK;
    }
    if (record == nullptr || size == nullptr || *size < static_cast<int>(sizeof(SP_RTP_PARAM))) {
        return SP_ERR_ARGUMENT;
    }
    SP_RTP_PARAM param;
    // Starts from the caller's bytes, so whatever the loop does not set goes back unchanged.
    std::memcpy(&param, record, sizeof(param));
    int32_t* values = &param.nEncodeType;
    long long holder = 0;
    for (int k : kRtpOrder) {
        ref->GetParam(kRtpKeys[k], holder);
        values[k] = static_cast<int32_t>(holder);
    }
    std::memcpy(record, &param, sizeof(param));
    *size = static_cast<int>(sizeof(SP_RTP_PARAM));
    return SP_OK;
}

SP_HANDLE SP_CreateFileParser(const char* path, SP_INDEX_CALLBACK callback, void* user)
{
    auto* analyzer = new (std::nothrow) CFileAnalyzer();
    if (analyzer == nullptr) {
        return nullptr;
    }
    // The slot is taken before Init, so with a full table no work on the file begins. Insert has
    // then deleted the analyzer already.
    const int slot = handles().insert(analyzer, kKindFile);
    if (slot == 0) {
        return nullptr;
    }
    if (analyzer->Init(path, callback, user) != SP_OK) {
        // Init failed before the caller got a handle, so the slot is emptied directly and the
        // analyzer deleted with it.
        handles().discard(slot);
        return nullptr;
    }
    return toHandle(slot);
}

int SP_GetFrameByIndex(SP_HANDLE handle, SP_INDEX_INFO* index, SP_FRAME_INFO* frame)
{
    auto* analyzer = static_cast<CFileAnalyzer*>(handles().acquire(handle, kKindFile));
    if (analyzer == nullptr) {
        return SP_ERR_HANDLE;
    }
    const int r = analyzer->GetFrameByIndex(index, frame);
    // Acquired by hand, without StreamRef, which serves streams only: any return added after the
    // acquire has to release as well.
    handles().release(handle);
    return r;
}

// Converts a packed list of objects into fixed-size records and passes them all to the callback in
// one call. A null callback merely has the input checked.
int SP_ParseIVS(unsigned char* data, int length, int kind, SP_IVS_CALLBACK callback, void* user)
{
    if (data == nullptr || length <= 0) {
        return SP_ERR_ARGUMENT;
    }
    if (kind != SP_IVS_PARSE_TYPE_TRACK && kind != SP_IVS_PARSE_TYPE_TRACK_EX) {
        return SP_ERR_KIND;
    }
    // Every read below is checked against `length`; a record that ends early
    // is refused as too short (15) and the callback is not called.
    if (length < 4 || ReadLE16(data) != 1) {
        return SP_ERR_NEED_DATA;
    }
    const int count = data[2];
    const uint8_t headerByte = data[3];
    // The count is a single byte, so the plain kind can reach 255 objects, 255 * 92 = 23460 bytes;
    // only the extended kind is limited further.
    if (kind == SP_IVS_PARSE_TYPE_TRACK_EX && count > kIvsMaxObjects) {
        return SP_ERR_TOO_MANY;
    }
    if (count == 0) {
        // An empty list is still reported, with a null pointer and length 0, so the callback must
        // accept both.
        if (callback != nullptr) {
            callback(static_cast<SP_IVS_PARSE_TYPE>(kind), nullptr, 0, user);
        }
        return SP_OK;
    }
    const int recordSize = kind == SP_IVS_PARSE_TYPE_TRACK ? kIvsRecord0 : kIvsRecord1;
    std::vector<unsigned char> out;
    try {
        // Zero-filled, so points an object lacks and bytes not set below read as 0.
        out.assign(static_cast<size_t>(count) * recordSize, 0);
    } catch (const std::bad_alloc&) {
        return SP_ERR_MEMORY;
    }
    int pos = 4;
    for (int i = 0; i < count; ++i) {
        // Each advance of pos is checked first, so pos does not pass length and the difference
        // cannot go negative. Comparing what remains also avoids overflow in a sum.
        if (length - pos < 12) {
            return SP_ERR_NEED_DATA;
        }
        const unsigned char* obj = data + pos;
        const uint32_t id = ReadLE32(obj);
        const uint8_t state = obj[4];
        const int points = obj[5];
        const uint8_t byte6 = obj[6];
        const int extraWords = obj[7];
        const uint8_t byte11 = obj[11];
        pos += 12;
        // A variable block between the fixed 12 bytes and the points is stepped over unread: 3
        // words skip 12 bytes.
        if (length - pos < extraWords * 4) {
            return SP_ERR_NEED_DATA;
        }
        pos += extraWords * 4;
        // The count byte can say up to 255, but a record has room for ten points; copying more
        // would run into the fields behind them.
        const int taken = points > kIvsMaxPoints ? kIvsMaxPoints : points;
        if (length - pos < taken * 8) {
            return SP_ERR_NEED_DATA;
        }
        unsigned char* rec = out.data() + static_cast<size_t>(i) * recordSize;
        // Writes in the machine's own byte order, whereas the input is read as little-endian.
        auto put32 = [](unsigned char* p, int32_t v) { std::memcpy(p, &v, 4); };
        if (kind == SP_IVS_PARSE_TYPE_TRACK) {
            put32(rec, static_cast<int32_t>(id));
            put32(rec + 4, state != 3 ? 1 : 0);
            for (int k = 0; k < taken; ++k) {
                for (int v = 0; v < 4; ++v) {
                    // Four 16-bit values per point: value 2 of point 1 lands at 8 + 8 + 4 = 20.
                    // The tenth point ends at 88, where the count begins.
                    const uint16_t value = ReadLE16(data + pos + 8 * k + 2 * v);
                    std::memcpy(rec + 8 + 8 * k + 2 * v, &value, 2);
                }
            }
            put32(rec + 88, points);
        } else {
            put32(rec, 0);
            put32(rec + 4, static_cast<int32_t>(id));
            // States 0 to 2 give 1, higher ones 0; the state itself is kept at offset 96.
            put32(rec + 8, state < 3 ? 1 : 0);
            for (int k = 0; k < taken; ++k) {
                for (int v = 0; v < 4; ++v) {
                    const uint16_t value = ReadLE16(data + pos + 8 * k + 2 * v);
                    std::memcpy(rec + 12 + 8 * k + 2 * v, &value, 2);
                }
            }
            // The number of points copied: an input count of 12 gives 10 here.
            put32(rec + 92, taken);
            put32(rec + 96, state);
            // The object's position in the list, counted from 0.
            put32(rec + 100, i);
            rec[104] = headerByte;
            rec[105] = byte6;
            rec[106] = byte11;
        }
        pos += taken * 8;
    }
    if (callback != nullptr) {
        // The records belong to this call and are freed when it returns, so the callback has to
        // copy what it wants to keep. The length is in bytes: three plain records make 276.
        callback(static_cast<SP_IVS_PARSE_TYPE>(kind), out.data(), static_cast<int>(out.size()), user);
    }
    return SP_OK;
}

int SP_Destroy(SP_HANDLE handle)
{
    // Serves stream and file handles alike, as the slot knows the kind of its object.
    return handles().destroy(handle);
}

}  // extern "C"
