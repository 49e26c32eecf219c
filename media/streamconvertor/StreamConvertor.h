// Stream converter: turns recordings and live streams into files and streams
// other programs play (MP4, FLV, ASF, DAV, program stream, transport stream,
// RTP). Callers reach it through three components of the component registry,
// registered by initStreamConvertorComponentLibrary():
//   "FileToFile"     a whole source file into a target file or data blocks,
//                    converted on a worker thread with progress in percent;
//   "StreamToFile"   pushed stream bytes into a target file or data blocks;
//   "StreamToStream" pushed stream bytes into a converted stream pulled back.
// The factories pick the target from the creation's second name ("mp4",
// "flv", "asf", "ps", "ts", "rtp", ...) and, for StreamToStream, the source
// parser from the first ("ts", "rtp" or anything else for detection).
#pragma once
#ifndef TALVO_INSIDE_media_streamconvertor
#error "media_streamconvertor keeps this header to itself: include media/streamconvertor/G711.h"
#endif

#include <map>

#include "base/Component/ComPtr.h"
#include "base/Component/Component.h"
#include "base/Infra3/Function.h"
#include "base/Infra3/flex_string.h"
#include "base/Memory/Packet.h"
#include "base/Memory/SharedPtr.h"

// Registers the three component factories (once per process) and the
// converter's error texts.
void initStreamConvertorComponentLibrary();

namespace Talvo {
namespace StreamConvertor {

// Last error of an operation an implementation does not provide.
constexpr int kErrorNotImplemented = 0x10030010;

// Error codes the converter hands to an error callback (startTransform).
enum ConvertErrorCode : int {
    convertErrorOpen = 2,   // nothing could be opened, or a video coding MP4 cannot hold
    convertErrorWrite = 7,  // writing the target failed (for example a full disk)
    convertErrorRead = 8,   // reading the source failed
};

// A piece of converter output; the bytes belong to the converter.
class IStreamConvertorData {
public:
    virtual ~IStreamConvertorData() = default;
    virtual const void* getBuffer() = 0;
    virtual unsigned getLen() = 0;
};

using InfoMap = std::map<Infra::flex_string, long long>;
using DataPtr = Memory::TSharedPtr<IStreamConvertorData>;
using DataCallback = Infra::TFunction2<bool, const InfoMap&, IStreamConvertorData*>;
using ErrorCallback = Infra::TFunction1<bool, int>;

namespace Detail {
// Body of every operation that an implementation leaves out.
bool notImplemented();
}  // namespace Detail

#define TALVO_SC_RESERVED(n) \
    virtual bool rev_func##n() { return Detail::notImplemented(); }

class IFileToFile : public Component::IUnknown {
public:
    static const char* iid() { return "FileToFile"; }
    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IFileToFile* create(const Infra::flex_string& source, const Infra::flex_string& target) = 0;
    };

    virtual bool open(const char*, const char*) { return Detail::notImplemented(); }
    virtual bool startTransform(const ErrorCallback&) { return Detail::notImplemented(); }
    virtual bool getProcess(unsigned&) { return Detail::notImplemented(); }
    virtual bool close() { return Detail::notImplemented(); }
    virtual bool setParam(const char*, long long) { return Detail::notImplemented(); }
    virtual bool open(const char*, const DataCallback&) { return Detail::notImplemented(); }
    virtual bool getbackup(DataPtr&, InfoMap&) { return Detail::notImplemented(); }
    virtual bool setExtInfo(const char*, const void*, unsigned) { return Detail::notImplemented(); }
    virtual bool getParam(const char*, long long&) { return Detail::notImplemented(); }
    TALVO_SC_RESERVED(22) TALVO_SC_RESERVED(21) TALVO_SC_RESERVED(20) TALVO_SC_RESERVED(19)
    TALVO_SC_RESERVED(18) TALVO_SC_RESERVED(17) TALVO_SC_RESERVED(16) TALVO_SC_RESERVED(15)
    TALVO_SC_RESERVED(14) TALVO_SC_RESERVED(13) TALVO_SC_RESERVED(12) TALVO_SC_RESERVED(11)
    TALVO_SC_RESERVED(10) TALVO_SC_RESERVED(9) TALVO_SC_RESERVED(8) TALVO_SC_RESERVED(7)
    TALVO_SC_RESERVED(6) TALVO_SC_RESERVED(5) TALVO_SC_RESERVED(4) TALVO_SC_RESERVED(3)
    TALVO_SC_RESERVED(2) TALVO_SC_RESERVED(1)
};

class IStreamToFile : public Component::IUnknown {
public:
    static const char* iid() { return "StreamToFile"; }
    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IStreamToFile* create(const Infra::flex_string& source, const Infra::flex_string& target) = 0;
    };

    virtual bool open(const char*) { return Detail::notImplemented(); }
    virtual bool put(const void*, unsigned) { return Detail::notImplemented(); }
    virtual bool close() { return Detail::notImplemented(); }
    virtual bool setParam(const char*, long long) { return Detail::notImplemented(); }
    virtual bool open(const DataCallback&) { return Detail::notImplemented(); }
    virtual bool getbackup(DataPtr&, InfoMap&) { return Detail::notImplemented(); }
    virtual bool setExtInfo(const char*, const void*, unsigned) { return Detail::notImplemented(); }
    virtual bool getParam(const char*, long long&) { return Detail::notImplemented(); }
    TALVO_SC_RESERVED(23) TALVO_SC_RESERVED(22) TALVO_SC_RESERVED(21) TALVO_SC_RESERVED(20)
    TALVO_SC_RESERVED(19) TALVO_SC_RESERVED(18) TALVO_SC_RESERVED(17) TALVO_SC_RESERVED(16)
    TALVO_SC_RESERVED(15) TALVO_SC_RESERVED(14) TALVO_SC_RESERVED(13) TALVO_SC_RESERVED(12)
    TALVO_SC_RESERVED(11) TALVO_SC_RESERVED(10) TALVO_SC_RESERVED(9) TALVO_SC_RESERVED(8)
    TALVO_SC_RESERVED(7) TALVO_SC_RESERVED(6) TALVO_SC_RESERVED(5) TALVO_SC_RESERVED(4)
    TALVO_SC_RESERVED(3) TALVO_SC_RESERVED(2) TALVO_SC_RESERVED(1)
};

class IStreamToStream : public Component::IUnknown {
public:
    static const char* iid() { return "StreamToStream"; }
    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IStreamToStream* create(const Infra::flex_string& source, const Infra::flex_string& target) = 0;
    };

    virtual bool put(const void*, unsigned) { return Detail::notImplemented(); }
    virtual bool get(DataPtr&) { return Detail::notImplemented(); }
    virtual bool setParam(const char*, long long) { return Detail::notImplemented(); }
    virtual bool setExtInfo(const char*, const void*, unsigned) { return Detail::notImplemented(); }
    virtual bool putOneFrame(const void*, unsigned) { return Detail::notImplemented(); }
    virtual bool getOneFrame(Memory::CPacket&) { return Detail::notImplemented(); }
    virtual bool getParam(const char*, long long&) { return Detail::notImplemented(); }
    virtual bool getExtInfo(const char*, void*, unsigned&) { return Detail::notImplemented(); }
    TALVO_SC_RESERVED(23) TALVO_SC_RESERVED(22) TALVO_SC_RESERVED(21) TALVO_SC_RESERVED(20)
    TALVO_SC_RESERVED(19) TALVO_SC_RESERVED(18) TALVO_SC_RESERVED(17) TALVO_SC_RESERVED(16)
    TALVO_SC_RESERVED(15) TALVO_SC_RESERVED(14) TALVO_SC_RESERVED(13) TALVO_SC_RESERVED(12)
    TALVO_SC_RESERVED(11) TALVO_SC_RESERVED(10) TALVO_SC_RESERVED(9) TALVO_SC_RESERVED(8)
    TALVO_SC_RESERVED(7) TALVO_SC_RESERVED(6) TALVO_SC_RESERVED(5) TALVO_SC_RESERVED(4)
    TALVO_SC_RESERVED(3) TALVO_SC_RESERVED(2) TALVO_SC_RESERVED(1)
};

#undef TALVO_SC_RESERVED

// The outside components that the "ts_new" and "ps_new" targets of
// StreamToStream work through. This library registers neither; without them
// those targets cannot be opened.
class IStreamParser : public Component::IUnknown {
public:
    static const char* iid() { return "StreamParser"; }
    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IStreamParser* create(const Infra::flex_string& source, const Infra::flex_string& target) = 0;
    };
    // Takes raw stream bytes.
    virtual bool input(const void* data, unsigned len) = 0;
    // The next frame: keys "headerlen", "framebodylen", "frametype",
    // "encodetype", "samplespersec", "bitspersample", "channels", and the
    // frame's bytes starting at its header. False when none is ready.
    virtual bool getFrame(InfoMap& info, DataPtr& data) = 0;
};

class IStreamPackage : public Component::IUnknown {
public:
    static const char* iid() { return "StreamPackage"; }
    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual IStreamPackage* create(const Infra::flex_string& source, const Infra::flex_string& target) = 0;
    };
    // Packs one frame body described by info into out.
    virtual bool packet(const void* data, unsigned len, const InfoMap& info, Memory::CPacket& out) = 0;
};

}  // namespace StreamConvertor
}  // namespace Talvo
