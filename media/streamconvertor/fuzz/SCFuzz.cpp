/*
 * Runs one fuzz input through four converter targets in turn. The low four bits of the first byte
 * say how many size bytes follow, and what remains is cut into blocks. MP4 and FLV output arrives
 * through onData, while the transport and program stream targets are polled after each put.
 */
#include "media/streamconvertor/fuzz/SCFuzz.h"

#include <vector>

#include "media/streamconvertor/StreamConvertor.h"

namespace {

using namespace Talvo::StreamConvertor;

// Every byte of a block handed out is read so that ASan sees an overread.
volatile unsigned g_sink = 0;

bool onData(const InfoMap& info, IStreamConvertorData* data)
{
    const auto* p = static_cast<const unsigned char*>(data->getBuffer());
    unsigned sum = 0;
    for (unsigned i = 0; i < data->getLen(); ++i) sum += p[i];
    auto it = info.find("fileoffset");
    g_sink = g_sink + sum + static_cast<unsigned>(it != info.end() ? it->second : 0);
    return true;
}

// Size bytes are reused cyclically, and a block is the size byte times 31 plus 1: a 2 gives 63
// bytes, and a 0 still gives 1, so the loop advances. The last block is cut to what is left. With
// no size bytes, the rest goes in as one block.
template <class Feed>
void feedBlocks(const uint8_t* data, size_t size, Feed feed)
{
    const size_t sizeCount = size > 0 ? (data[0] & 0x0F) : 0;
    const uint8_t* sizes = data + 1;
    size_t pos = 1 + sizeCount;
    size_t k = 0;
    while (pos < size) {
        size_t n = sizeCount > 0 ? static_cast<size_t>(sizes[k++ % sizeCount]) * 31 + 1 : size - pos;
        if (n > size - pos) n = size - pos;
        // Each block lives in its own heap copy so overreads past it are caught.
        std::vector<uint8_t> block(data + pos, data + pos + n);
        feed(block.data(), static_cast<unsigned>(block.size()));
        pos += n;
    }
}

}  // namespace

int SCFuzzOneInput(const uint8_t* data, size_t size)
{
    initStreamConvertorComponentLibrary();
    if (size < 2) return 0;
    for (const char* target : {"mp4", "flv"}) {
        auto file = Talvo::Component::createComponentObject<IStreamToFile>("UNKNOWN", target);
        if (!file || !file->open(DataCallback(&onData))) continue;
        file->setParam("convertmode", 1);
        feedBlocks(data, size, [&](const uint8_t* b, unsigned n) { file->put(b, n); });
        file->close();
    }
    for (const char* target : {"ts", "ps"}) {
        auto stream = Talvo::Component::createComponentObject<IStreamToStream>("UNKNOWN", target);
        if (!stream) continue;
        feedBlocks(data, size, [&](const uint8_t* b, unsigned n) {
            stream->put(b, n);
            DataPtr out;
            // The empty map makes onData count the offset as 0.
            if (stream->get(out)) onData(InfoMap(), out.get());
        });
    }
    return 0;
}
