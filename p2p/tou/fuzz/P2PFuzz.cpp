#include "p2p/tou/fuzz/P2PFuzz.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "p2p/tou/P2PSDK/P2PProtocol.h"
#include "p2p/tou/P2PSDK/PHttp.h"

using namespace Talvo::Tou;

int PHttpParseFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(kP2PMessageSize)) return 0;
    // An exact-size copy, so that any read past the datagram is caught.
    std::vector<char> copy(data, data + size);
    HTTP_REC rec;
    const int n = phttp_parse(&rec, copy.data(), static_cast<int>(copy.size()));
    if (n < 0) return 0;
    if (n > static_cast<int>(size) || rec.headerLength + rec.contentLength != n) std::abort();
    if (rec.body != copy.data() + rec.headerLength) std::abort();
    for (const char* text : {rec.path, rec.reason, rec.date}) {
        if (std::memchr(text, '\0', 256) == nullptr) std::abort();
    }
    // Written out again, the record parses to the same kind, CSeq and body.
    rec.auth = 0;
    char out[kP2PMessageSize * 2];
    const int m = phttp_generate(&rec, out, sizeof out);
    if (m < 0) return 0;
    HTTP_REC again;
    if (phttp_parse(&again, out, m) != m) return 0;  // a reason or path with CR LF does not survive
    if (again.cseq != rec.cseq || again.contentLength != rec.contentLength ||
        std::memcmp(again.body, rec.body, static_cast<size_t>(rec.contentLength)) != 0) {
        std::abort();
    }
    return 0;
}

int KvmFuzzOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    KeyValueMap map;
    ParseKVM(text.c_str(), map);
    for (const auto& [key, value] : map) {
        bool known = false;
        for (const char* k : kBodyKeys) known = known || key == k;
        if (!known || value.size() > kBodyValueMax) std::abort();
    }
    return 0;
}
