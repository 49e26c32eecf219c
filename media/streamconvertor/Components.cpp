// The three components callers create by name: FileToFile, StreamToFile and
// StreamToStream, all driving the converter manager.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

#include "base/Infra3/Error.h"
#include "base/Infra3/File.h"
#include "base/Infra3/Thread.h"
#include "base/Infra3/Version.h"
#include "media/streamconvertor/StreamConvManager.h"
#include "media/streamconvertor/StreamConvertor.h"
#include "media/streamparser/StreamParser.h"

namespace Talvo {
namespace StreamConvertor {

namespace Detail {
// Records the error and gives false in one step, so a method with no implementation can simply
// return this call's result.
bool notImplemented()
{
    Infra::setLastError(kErrorNotImplemented);
    return false;
}
}  // namespace Detail

namespace {

constexpr size_t kReadBlock = 10240;
constexpr unsigned kProgressDone = 100;
// The highest progress shown while input is still being fed; 100 is kept for the state after
// EndPut, and close() relies on that difference.
constexpr unsigned kProgressAlmost = 99;
// Room for the output of the puts made between two gets; beyond it a put fails instead of the
// buffer growing.
constexpr size_t kCollectorSize = 2097152;
constexpr auto kIdleWait = std::chrono::milliseconds(100);
constexpr const char* kConvertMode = "convertmode";
constexpr const char* kEncryptKeyAes = "encryptkey_aes";
constexpr const char* kFileCount = "filecount";
constexpr const char* kFileOffset = "fileoffset";
constexpr const char* kSeekPos = "seekpos";
constexpr const char* kSeekType = "seektype";
constexpr unsigned kAesKeyType = 1;

Infra::CVersion componentVersion()
{
    return Infra::CVersion("Application", 1, 0, 0, "$Rev: 23572 $", "Mar  6 2015");
}

// A view of bytes owned elsewhere: it neither copies nor frees them, so it is valid only as long
// as the memory behind it is.
class CStreamConvertorDataImpl : public IStreamConvertorData {
public:
    CStreamConvertorDataImpl() = default;
    CStreamConvertorDataImpl(const void* data, unsigned len) : m_data(data), m_len(len) {}
    void set(const void* data, unsigned len)
    {
        m_data = data;
        m_len = len;
    }
    const void* getBuffer() override { return m_data; }
    unsigned getLen() override { return m_len; }

private:
    const void* m_data = nullptr;
    unsigned m_len = 0;
};

// Matches just the two spellings given, not every mix of case: "mp4" and "MP4" match, "Mp4" does
// not.
bool nameIs(const Infra::flex_string& name, const char* lower, const char* upper)
{
    return name == lower || name == upper;
}

struct TargetName {
    const char* lower;
    const char* upper;
    int type;
};

// Scans the first n entries, so a caller can offer a shorter list by passing a smaller n. An
// unknown name gives SC_TYPE_NONE, and the component is still created with that type.
int typeFromTarget(const Infra::flex_string& target, const TargetName* table, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (nameIs(target, table[i].lower, table[i].upper)) return table[i].type;
    }
    return SC_TYPE_NONE;
}

// The order matters: the two counts below cut this table by position, so a new entry put before
// "mp4noseek" would change what FileToFile accepts.
const TargetName kFileTargets[] = {
    {"asf", "ASF", SC_TYPE_ASF}, {"flv", "FLV", SC_TYPE_FLV}, {"mp4", "MP4", SC_TYPE_MP4},
    {"mp4noseek", "MP4NOSEEK", SC_TYPE_MP4_NOSEEK},
};
constexpr size_t kFileToFileTargets = 3;  // FileToFile takes the first three
constexpr size_t kStreamToFileTargets = 4;

const TargetName kStreamTargets[] = {
    {"asf", "ASF", SC_TYPE_ASF_STREAM}, {"flv", "FLV", SC_TYPE_FLV_STREAM}, {"ps", "PS", SC_TYPE_PS},
    {"gdps", "GDPS", SC_TYPE_GDPS},     {"gaysps", "GAYSPS", SC_TYPE_GAYS}, {"ts", "TS", SC_TYPE_TS},
    {"rtp", "RTP", SC_TYPE_RTP},        {"dav", "DAV", SC_TYPE_DAV_STREAM}, {"ts_new", "TS_NEW", SC_TYPE_TS_NEW},
    {"ps_new", "PS_NEW", SC_TYPE_PS_NEW},
};

// What the file components share: the job, its type, the data callback, the
// backup data object and the information map.
class FileJobState {
public:
    // Init here is paired with the Cleanup in the destructors of the classes derived from this
    // one.
    explicit FileJobState(int type) : m_type(type) { CStreamConvManager::instance().Init(); }

    // Blocks of a callback job.
    static void onFileData(unsigned char* data, int len, long long offset, void* self)
    {
        // The pointer must have been a FileJobState* when it was handed to OpenProc, which is why
        // both callers cast this to that base first; the base may lie at another address than the
        // whole object.
        auto* s = static_cast<FileJobState*>(self);
        if (s->m_dataCallback.empty()) return;
        InfoMap map;
        map[kFileOffset] = offset;
        // The block lives on this stack frame, so the receiver must take what it needs before
        // returning and must not keep the pointer.
        CStreamConvertorDataImpl block(data, static_cast<unsigned>(len));
        s->m_dataCallback(map, &block);
    }

    bool setParam(const char* key, long long value)
    {
        if (key == nullptr) return false;
        if (std::strcmp(key, kConvertMode) == 0) {
            // A mode set with no job open would be lost while reported as
            // set: that gives false.
            return m_job != nullptr && CStreamConvManager::instance().SetConvertMode(m_job, value) == SCM_OK;
        }
        return true;  // any other key is taken and changes nothing
    }

    bool getParam(const char* key, long long& value)
    {
        if (key == nullptr) return false;
        // The worker thread of a FileToFile job can store the file count while a caller reads it
        // here. The result is true for any non-null key, whether or not a value was stored under
        // it.
        std::lock_guard<std::mutex> g(m_infoLock);
        value = m_info[key];
        return true;
    }

    bool setExtInfo(const char* key, const void* data, unsigned len)
    {
        if (key == nullptr || data == nullptr) return false;
        if (std::strcmp(key, kEncryptKeyAes) != 0) return true;  // taken, changes nothing
        // A key given with no job open would be lost while reported as set:
        // that gives false.
        return m_job != nullptr && CStreamConvManager::instance().SetEncryptKey(
                   m_job, kAesKeyType, static_cast<unsigned char*>(const_cast<void*>(data)),
                   static_cast<int>(len)) == SCM_OK;
    }

    bool getbackup(DataPtr& data, InfoMap& map)
    {
        if (m_job == nullptr) return false;
        SGOutputData out{};
        // A result of zero or less means there is no backup to hand out; data and map are then
        // left untouched.
        if (CStreamConvManager::instance().GetBackup(m_job, &out) <= 0) return false;
        // The cast to int refuses a length of 0 and also one above 2147483647, which turns
        // negative.
        if (out.data == nullptr || static_cast<int>(out.length) <= 0) return false;
        m_backup.set(out.data, out.length);
        // The returned object points into the manager's output and holds no copy of it.
        data.reset(new CStreamConvertorDataImpl(out.data, out.length));
        // Joins two halves into one 64-bit position, widening the high half before the shift so
        // that its bits are kept: offset 0x10 with offset_high 1 gives 0x100000010.
        map[kSeekPos] = static_cast<long long>(out.offset | (static_cast<uint64_t>(out.offset_high) << 32));
        map[kSeekType] = out.mode;
        return true;
    }

    void storeFileCount()
    {
        // The manager is asked before the lock is taken, so getParam does not wait on that call.
        // The job must still be open here.
        const int count = CStreamConvManager::instance().GetConvertorInfo(m_job, kFileCount);
        std::lock_guard<std::mutex> g(m_infoLock);
        m_info[kFileCount] = count;
    }

    // Ends the output, stores the file count and closes the job; false when
    // the output could not be written completely.
    bool endAndClose(bool ended)
    {
        bool ok = true;
        // EndPut is skipped when the worker has already run it for this job; ok then stays true,
        // and the caller has to look at the worker's own result.
        if (!ended) ok = CStreamConvManager::instance().EndPut(m_job) == SCM_OK;
        // The count has to be fetched before Close, while the handle still names a job; getParam
        // can then return it after the close.
        storeFileCount();
        CStreamConvManager::instance().Close(m_job);
        // The null handle marks the object as having no job, which the open, close and destructor
        // checks depend on.
        m_job = nullptr;
        return ok;
    }

protected:
    void* m_job = nullptr;
    int m_type;
    DataCallback m_dataCallback;
    CStreamConvertorDataImpl m_backup;
    // Guards m_info only; the job handle is not covered by it.
    std::mutex m_infoLock;
    InfoMap m_info;
};

// ------------------------------------------------------------------ FileToFile

class CFileToFile : public IFileToFile, public Infra::CThread, private FileJobState {
public:
    explicit CFileToFile(int type) : Infra::CThread("FileToFileThread", 64, 0, 0), FileJobState(type) {}

    ~CFileToFile() override
    {
        // The worker uses m_job without a lock, so it is stopped before the job is closed. This
        // path does not call EndPut: a caller that wants the output ended calls close() first.
        if (m_job != nullptr) {
            stopWorker();
            CStreamConvManager::instance().Close(m_job);
            m_job = nullptr;
        }
        stopWorker();
        CStreamConvManager::instance().Cleanup();
    }

    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return componentVersion(); }

    bool open(const char* src, const char* dst) override
    {
        // Null arguments are turned down before openSource runs, so they leave a job that is
        // already open alone. Once openSource is reached the earlier job is closed, even if the
        // new source cannot be opened.
        if (src == nullptr || dst == nullptr || !openSource(src)) return false;
        return CStreamConvManager::instance().OpenFile(m_type, dst, &m_job) == SCM_OK;
    }

    bool open(const char* src, const DataCallback& onData) override
    {
        if (src == nullptr || onData.empty() || !openSource(src)) return false;
        // Set before OpenProc so that a block delivered while the job is being opened already
        // finds its receiver.
        m_dataCallback = onData;
        return CStreamConvManager::instance().OpenProc(m_type, &FileJobState::onFileData,
                                                       static_cast<FileJobState*>(this), &m_job) == SCM_OK;
    }

    bool startTransform(const ErrorCallback& onError) override
    {
        // With no job open nothing can ever finish: false, not a progress
        // that stays at 0.
        if (m_job == nullptr) return false;
        if (!onError.empty()) {
            m_errorCallback = onError;
            // Registers this as a CFileToFile*, the type onConverterError casts back to. With an
            // empty onError nothing is registered, and a callback from an earlier start stays in
            // place.
            CStreamConvManager::instance().SetExceptionCallBack(&CFileToFile::onConverterError, this, m_job);
        }
        // stopWorker leaves this true. A stale true would make the worker's idle wait return at
        // once, turning it into a busy loop.
        m_stopRequested = false;
        return createThread();
    }

    bool getProcess(unsigned& percent) override
    {
        // Reads an atomic, so it can be polled from another thread while the worker runs.
        percent = m_progress.load();
        return true;
    }

    bool close() override
    {
        if (m_job == nullptr) return false;
        stopWorker();
        // Only the worker sets 100 before this point, and only after its EndPut, so the value
        // tells whether the output was already ended. Stopped at 40, ended is false and
        // endAndClose calls EndPut itself. The test must come after stopWorker and before the next
        // line overwrites the progress.
        const bool ended = m_progress.load() == kProgressDone;
        m_progress = kProgressDone;
        const bool ok = endAndClose(ended);
        // A target that could not be written to its end is reported, not
        // taken as a finished conversion.
        return ok && !m_endFailed;
    }

    bool setParam(const char* key, long long value) override { return FileJobState::setParam(key, value); }
    bool getParam(const char* key, long long& value) override { return FileJobState::getParam(key, value); }
    bool setExtInfo(const char* key, const void* data, unsigned len) override
    {
        return FileJobState::setExtInfo(key, data, len);
    }
    bool getbackup(DataPtr& data, InfoMap& map) override { return FileJobState::getbackup(data, map); }

    // Feeds the source to the job block by block, ends the output once, then idles until it is
    // stopped. It exits at once when no job is open, and close() or the destructor ends it through
    // stopWorker.
    void threadProc() override
    {
        if (m_job == nullptr) return;
        std::vector<unsigned char> block(kReadBlock);
        bool finished = false;
        while (looping() && m_sourceOpen) {
            if (finished) {
                // Nothing more to do until close(): wait instead of spinning.
                std::unique_lock<std::mutex> lk(m_waitLock);
                // The predicate ends the wait as soon as stopWorker sets the flag; otherwise the
                // timeout brings the loop back to test looping() again.
                m_wake.wait_for(lk, kIdleWait, [this] { return m_stopRequested; });
                continue;
            }
            const long n = m_source.read(block.data(), block.size());
            if (n > 0) {
                const int r = CStreamConvManager::instance().InputData(m_job, block.data(), static_cast<int>(n));
                if (r == SCM_ERR_WRITE) raise(convertErrorWrite);
                // Progress follows the bytes read, not the bytes written: at position 51200 of
                // 204800 the ratio is 0.25 and p is 25. After the last block the ratio is 1.0, and
                // the 100 is held at 99 because EndPut has not run yet.
                const double ratio = static_cast<double>(m_source.getPosition()) / static_cast<double>(m_length);
                unsigned p = static_cast<unsigned>(ratio * kProgressDone);
                if (p >= kProgressDone) p = kProgressAlmost;
                m_progress = p;
                // Also delivers an error the converter raised during InputData, now that the
                // manager call has returned.
                deliverError();
                // A write failure ends the conversion: the target cannot take more.
                if (r == SCM_ERR_WRITE) finished = true;
                continue;
            }
            // A read of 0 at the full length is the normal end. An empty source arrives here on
            // its first read with position and length both 0, which is no error.
            if (n < 0 || m_source.getPosition() < m_length) {
                // The source could not be read to its end.
                raise(convertErrorRead);
                deliverError();
            }
            // Reached after a read error too, so what was converted up to that point is still
            // ended.
            if (CStreamConvManager::instance().EndPut(m_job) != SCM_OK) {
                // Kept apart from the error callback so that close() can return false even when no
                // callback was given.
                m_endFailed = true;
                raise(convertErrorWrite);
                deliverError();
            }
            // Stored before the progress becomes 100, so a caller that polls for 100 and then asks
            // for the file count finds it.
            storeFileCount();
            m_progress = kProgressDone;
            finished = true;
        }
    }

private:
    bool openSource(const char* src)
    {
        // The worker reads both m_job and m_source, so it must be stopped before either is closed.
        // This also lets one object be opened again for another conversion.
        if (m_job != nullptr) {
            stopWorker();
            CStreamConvManager::instance().Close(m_job);
            m_job = nullptr;
        }
        m_source.close();
        m_sourceOpen = m_source.open(src, Infra::CFile::modeRead);
        // The length is taken once, at opening; the progress ratio and the test for a short read
        // both use this value.
        m_length = m_sourceOpen ? m_source.getLength() : 0;
        m_progress = 0;
        m_endFailed = false;
        return m_sourceOpen;
    }

    void stopWorker()
    {
        {
            // The flag is changed under the lock the worker waits with. Otherwise the worker could
            // test it, find it false, and begin to wait just after the notification had passed.
            std::lock_guard<std::mutex> g(m_waitLock);
            m_stopRequested = true;
        }
        m_wake.notify_all();
        // A thread that is already over needs no stopping, which makes repeated calls from
        // close(), openSource and the destructor harmless.
        if (!isThreadOver()) destroyThread();
    }

    void raise(int code)
    {
        int expected = 0;
        // Stores the code only if none is pending, so the first error wins: a converter error
        // raised during InputData is not replaced by the write error raised after it returns.
        m_pendingError.compare_exchange_strong(expected, code);
    }

    void deliverError()
    {
        // Takes the code and clears it in one atomic step, so one raised error is delivered once.
        // With no callback set the code is dropped. It is called from threadProc, so the user's
        // callback runs on the worker thread.
        const int code = m_pendingError.exchange(0);
        if (code != 0 && !m_errorCallback.empty()) m_errorCallback(code);
    }

    // Only records the code; the user's callback is not run from inside the converter but later,
    // by deliverError.
    static void onConverterError(int code, void* self) { static_cast<CFileToFile*>(self)->raise(code); }

    Infra::CFile m_source;
    bool m_sourceOpen = false;
    uint64_t m_length = 0;
    std::atomic<unsigned> m_progress{0};
    ErrorCallback m_errorCallback;
    std::atomic<int> m_pendingError{0};
    std::atomic<bool> m_endFailed{false};
    std::mutex m_waitLock;
    std::condition_variable m_wake;
    bool m_stopRequested = false;
};

// ---------------------------------------------------------------- StreamToFile

class CStreamToFile : public IStreamToFile, private FileJobState {
public:
    explicit CStreamToFile(int type) : FileJobState(type) {}
    ~CStreamToFile() override
    {
        // A job left open still gets its EndPut here, but a failure cannot be reported from a
        // destructor; callers who need the result call close().
        if (m_job != nullptr) endAndClose(false);
        CStreamConvManager::instance().Cleanup();
    }

    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return componentVersion(); }

    // A second open while a job is open is refused: the open job was
    // otherwise dropped unclosed, its file never finished.
    bool open(const char* dst) override
    {
        if (dst == nullptr || m_job != nullptr) return false;
        return CStreamConvManager::instance().OpenFile(m_type, dst, &m_job) == SCM_OK;
    }

    bool open(const DataCallback& onData) override
    {
        if (onData.empty() || m_job != nullptr) return false;
        // Set before OpenProc so that blocks delivered during the opening reach it.
        m_dataCallback = onData;
        return CStreamConvManager::instance().OpenProc(m_type, &FileJobState::onFileData,
                                                       static_cast<FileJobState*>(this), &m_job) == SCM_OK;
    }

    bool put(const void* data, unsigned len) override
    {
        // Empty input counts as a failure here, not as a put of nothing. The const_cast below is
        // needed because InputData takes a non-const pointer.
        if (data == nullptr || len == 0 || m_job == nullptr) return false;
        return CStreamConvManager::instance().InputData(m_job, static_cast<unsigned char*>(const_cast<void*>(data)),
                                                        static_cast<int>(len)) == SCM_OK;
    }

    // False when the target could not be written to its end (reported, not
    // taken as a finished file).
    bool close() override { return m_job == nullptr || endAndClose(false); }

    bool setParam(const char* key, long long value) override { return FileJobState::setParam(key, value); }
    bool getParam(const char* key, long long& value) override { return FileJobState::getParam(key, value); }
    bool setExtInfo(const char* key, const void* data, unsigned len) override
    {
        return FileJobState::setExtInfo(key, data, len);
    }
    bool getbackup(DataPtr& data, InfoMap& map) override { return FileJobState::getbackup(data, map); }
};

// -------------------------------------------------------------- StreamToStream

class CStreamToStream : public IStreamToStream {
public:
    // Takes one of two paths by target type. For the TS_NEW and PS_NEW types the job works frame
    // by frame through putOneFrame and getOneFrame; for the others put feeds the job, collect
    // gathers its output and get hands it out. A failure leaves m_job null, which later calls
    // report.
    CStreamToStream(const Infra::flex_string& source, int type) : m_type(type)
    {
        CStreamConvManager& m = CStreamConvManager::instance();
        if (componentPath()) {
            if (m.Open2(type, &m_job) != SCM_OK) m_job = nullptr;
            return;
        }
        // Only "ts" and "rtp" sources are told apart; any other source name passes 0 as the parser
        // type.
        m_parserType = nameIs(source, "ts", "TS") ? SP_STREAM_TS : nameIs(source, "rtp", "RTP") ? SP_STREAM_RTP : 0;
        m_buffer.reset(new (std::nothrow) unsigned char[kCollectorSize]);
        m.Init();
        // If the buffer could not be allocated, the test stops before Open, so no job exists whose
        // output would have nowhere to go.
        if (!m_buffer || m.Open(static_cast<unsigned>(m_parserType), type, &CStreamToStream::collect, this, &m_job) !=
                             SCM_OK) {
            m_job = nullptr;
        }
    }

    ~CStreamToStream() override
    {
        if (m_job != nullptr) CStreamConvManager::instance().Close(m_job);
        CStreamConvManager::instance().Cleanup();
    }

    void destroy() override { delete this; }
    Infra::CVersion getVersion() override { return componentVersion(); }

    bool put(const void* data, unsigned len) override
    {
        if (data == nullptr || len == 0 || m_job == nullptr || componentPath()) return false;
        // Input the manager refused, or output the collector could not hold,
        // is reported as a failure rather than taken as converted.
        m_overflow = false;
        // collect runs on this job's output and sets m_overflow when a piece does not fit, so the
        // flag is cleared before the call and read after it. Pieces that did fit stay collected
        // even when this put fails.
        const int r = CStreamConvManager::instance().InputData(
            m_job, static_cast<unsigned char*>(const_cast<void*>(data)), static_cast<int>(len));
        return r == SCM_OK && !m_overflow;
    }

    bool get(DataPtr& out) override
    {
        if (componentPath() || m_pending == 0) return false;
        // The object points straight into the collector buffer. Since m_pending goes back to 0,
        // the next put writes over the same bytes, so the caller must be done with them by then.
        out.reset(new CStreamConvertorDataImpl(m_buffer.get(), static_cast<unsigned>(m_pending)));
        m_pending = 0;
        return true;
    }

    // The manager's failures (no job, a settings record that cannot be read
    // or written) are reported: taken as success, a get would hand back a
    // value never read.
    bool setParam(const char* key, long long value) override
    {
        return key != nullptr && CStreamConvManager::instance().SetParam(m_job, key, value) == SCM_OK;
    }

    bool getParam(const char* key, long long& value) override
    {
        return key != nullptr && CStreamConvManager::instance().GetParam(m_job, key, value) == SCM_OK;
    }

    bool setExtInfo(const char* key, const void* data, unsigned len) override
    {
        if (key == nullptr || data == nullptr) return false;
        CStreamConvManager& m = CStreamConvManager::instance();
        // The AES key has its own manager call with a key type; other keys go on by name through
        // SetExtInfo.
        if (std::strcmp(key, kEncryptKeyAes) == 0) {
            return m.SetEncryptKey(m_job, kAesKeyType, static_cast<unsigned char*>(const_cast<void*>(data)),
                                   static_cast<int>(len)) == SCM_OK;
        }
        return m.SetExtInfo(m_job, key, data, len) == SCM_OK;
    }

    bool getExtInfo(const char* key, void* data, unsigned& len) override
    {
        if (key == nullptr || data == nullptr || len == 0) return false;
        return CStreamConvManager::instance().GetExtInfo(m_job, key, data, len) == SCM_OK;
    }

    bool putOneFrame(const void* data, unsigned len) override
    {
        if (data == nullptr || len == 0) return false;
        return CStreamConvManager::instance().PutOneFrame(
                   m_job, static_cast<unsigned char*>(const_cast<void*>(data)), static_cast<int>(len)) == SCM_OK;
    }

    bool getOneFrame(Memory::CPacket& out) override
    {
        return CStreamConvManager::instance().GetOneFrame(m_job, out) == SCM_OK;
    }

private:
    // Decides which pair of methods works: put and get refuse these two types.
    bool componentPath() const { return m_type == SC_TYPE_TS_NEW || m_type == SC_TYPE_PS_NEW; }

    // The job's output: collected until the next get. Output that would run
    // past the buffer is refused and makes the current put fail.
    static void collect(unsigned char* data, int len, void* self)
    {
        auto* s = static_cast<CStreamToStream*>(self);
        if (data == nullptr || len <= 0) return;
        // Subtracting from the capacity cannot wrap, since m_pending never exceeds it. With
        // 2000000 bytes pending there is room for 97152: a piece of that size fits, while one of
        // 100000 is refused whole, not cut.
        if (static_cast<size_t>(len) > kCollectorSize - s->m_pending) {
            s->m_overflow = true;
            return;
        }
        std::memcpy(s->m_buffer.get() + s->m_pending, data, static_cast<size_t>(len));
        s->m_pending += static_cast<size_t>(len);
    }

    void* m_job = nullptr;
    int m_parserType = 0;
    int m_type;
    // Bytes collected since the last get, and so also the offset at which collect writes the next
    // piece.
    size_t m_pending = 0;
    bool m_overflow = false;
    std::unique_ptr<unsigned char[]> m_buffer;
};

// ------------------------------------------------------------------- factories

// A factory registered under its interface's name for the life of the
// process; `make` builds the object from the creation's two names.
template <class I>
class CFactory : public I::IFactory {
public:
    using Make = I* (*)(const Infra::flex_string& source, const Infra::flex_string& target);
    // The this-> is required: registerFactory comes from a base that depends on I, and the plain
    // name would not be looked up there.
    explicit CFactory(Make make) : m_make(make) { this->registerFactory(I::iid()); }
    ~CFactory() override { this->unregisterFactory(I::iid()); }
    const char* clsid() override { return Component::ClassID::local.name(); }
    I* create(const Infra::flex_string& source, const Infra::flex_string& target) override
    {
        return m_make(source, target);
    }

private:
    Make m_make;
};

}  // namespace

}  // namespace StreamConvertor
}  // namespace Talvo

// Registers the three factories and the error texts; it has to run before the components can be
// created by name. The factories are function statics, so a second call registers none of them
// again, and they are unregistered when the process destroys its statics.
void initStreamConvertorComponentLibrary()
{
    using namespace Talvo::StreamConvertor;
    static CFactory<IStreamToStream> streamToStream(
        [](const Talvo::Infra::flex_string& source, const Talvo::Infra::flex_string& target) -> IStreamToStream* {
            // Out of memory gives null instead of an exception, so the creator has to check the
            // result.
            return new (std::nothrow)
                CStreamToStream(source, typeFromTarget(target, kStreamTargets, std::size(kStreamTargets)));
        });
    // The source name is ignored here and for FileToFile; only the target picks the type.
    static CFactory<IStreamToFile> streamToFile(
        [](const Talvo::Infra::flex_string&, const Talvo::Infra::flex_string& target) -> IStreamToFile* {
            return new (std::nothrow) CStreamToFile(typeFromTarget(target, kFileTargets, kStreamToFileTargets));
        });
    static CFactory<IFileToFile> fileToFile(
        [](const Talvo::Infra::flex_string&, const Talvo::Infra::flex_string& target) -> IFileToFile* {
            // The shorter count hides the fourth entry: "mp4noseek" gives SC_TYPE_NONE here but
            // SC_TYPE_MP4_NOSEEK for StreamToFile.
            return new (std::nothrow) CFileToFile(typeFromTarget(target, kFileTargets, kFileToFileTargets));
        });
    // "Can", the GB2312 right single quotation mark, "t ...".
    const std::string cant = std::string("Can") + "\xA1\xAF" + "t";
    Talvo::Infra::setErrorMessage(1, cant + " Create Handle, seriously");
    Talvo::Infra::setErrorMessage(5, cant + " Open File, seriously");
    Talvo::Infra::setErrorMessage(4, "Input Param Error, normal");
    Talvo::Infra::setErrorMessage(12, cant + " Get Packet, skip");
}
