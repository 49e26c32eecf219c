#include "media/streamconvertor/DavToMp4.h"

#include <string>

#include "base/Infra3/Thread.h"
#include "base/Log/MobileLog.h"
#include "media/streamconvertor/StreamConvertor.h"

namespace Talvo {
namespace Mobile {

namespace {

constexpr int kLogError = 1;
constexpr int kLogDebug = 4;
constexpr const char* kLogFile = "DavToMp4";
constexpr const char* kLogTag = "Convert";
constexpr unsigned kDone = 100;

}  // namespace

#define CONVERT_LOG(level, function, ...) \
    MobileLogPrintFull(kLogFile, __LINE__, function, level, kLogTag, __VA_ARGS__)

CDavToMp4::CDavToMp4()
{
    initStreamConvertorComponentLibrary();
}

bool CDavToMp4::errorCallback(int code)
{
    CONVERT_LOG(kLogError, "errorCallback", "errorCallback [%d]\n", code);
    m_error = code;
    return true;
}

int CDavToMp4::covert(const char* src, const char* outDir, const char* name)
{
    using namespace Talvo::StreamConvertor;
    // Without a listener the reports below would be made through a null
    // pointer: refused like a missing argument.
    if (src == nullptr || outDir == nullptr || name == nullptr || m_listener == nullptr) {
        CONVERT_LOG(kLogError, "covert", "covert argument Error \n");
        return -1;
    }
    m_error = 0;
    m_running = true;
    CONVERT_LOG(kLogDebug, "covert", "%s %s %s\n", src, outDir, name);

    auto setErrorOnce = [this](int code) {
        int expected = 0;
        m_error.compare_exchange_strong(expected, code);
    };
    Component::TComPtr<IFileToFile> converter = Component::createComponentObject<IFileToFile>("UNKNOWN", "MP4");
    const std::string target = std::string(outDir) + name + ".mp4";
    if (!converter) {
        CONVERT_LOG(kLogError, "covert", "unsupport file mode\n");
        setErrorOnce(convertErrorOpen);
        m_listener->onError(m_error);
        return -1;
    }
    if (!converter->open(src, target.c_str())) {
        CONVERT_LOG(kLogError, "covert", "open file[%s] fail return\n", src);
        setErrorOnce(convertErrorOpen);
        m_listener->onError(m_error);
        return -1;
    }
    converter->setParam("convertmode", 1);
    const bool started = converter->startTransform(ErrorCallback(&CDavToMp4::errorCallback, this));
    if (!started) {
        CONVERT_LOG(kLogError, "covert", "startTransform fail\n");
        setErrorOnce(convertErrorOpen);
    }

    unsigned progress = 0;
    bool loop = false;
    int stalledMs = 0;
    // Poll while running. A transform that did not start is not polled, a
    // write error (the worker stops there) ends the wait at once, and
    // progress that stands still for kStallLimitMs ends it too: each would
    // otherwise hold the caller's thread for good, the progress never
    // reaching 100.
    while (started && m_running && m_error != convertErrorWrite) {
        unsigned now = 0;
        if (converter->getProcess(now)) {
            stalledMs = now == progress ? stalledMs + kPollMs : 0;
            progress = now;
            m_listener->notifyPosition(static_cast<int>(progress));
        }
        if (progress == kDone) {
            loop = m_running;
            break;
        }
        if (stalledMs >= kStallLimitMs) break;
        Infra::CThread::sleep(kPollMs);
    }
    CONVERT_LOG(kLogDebug, "covert", "Transform Done, process[%d] loop[%s] error[%d]\n", static_cast<int>(progress),
                loop ? "true" : "false", m_error.load());

    unsigned last = 0;
    // A close that cannot finish the file is a write error (the file left
    // unfinished was otherwise reported as written without an error).
    const bool closed = !converter->getProcess(last) || last == kDone || converter->close();
    if (!closed) setErrorOnce(convertErrorWrite);
    const int error = m_error;
    if (error != 0) m_listener->onError(error);
    long long count = 0;
    converter->getParam("filecount", count);
    return static_cast<int>(count);
}

}  // namespace Mobile
}  // namespace Talvo
