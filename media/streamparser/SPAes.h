// AES of FIPS-197 in electronic-codebook mode (each 16-byte block alone, no
// padding) for the encrypted payloads of the maker's container.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>

namespace Talvo::StreamParser {

class IEncrypt {
public:
    virtual ~IEncrypt() = default;
    virtual bool HaveKey() = 0;
    virtual bool SetKey(const unsigned char* key, int length) = 0;
    virtual bool Encrypt(const unsigned char* in, unsigned inLength, unsigned char* out, unsigned* outLength) = 0;
    virtual bool Decrypt(const unsigned char* in, unsigned inLength, unsigned char* out, unsigned* outLength) = 0;
};

class CSPAes : public IEncrypt {
public:
    CSPAes();
    ~CSPAes() override;
    CSPAes(const CSPAes&) = delete;
    CSPAes& operator=(const CSPAes&) = delete;

    bool HaveKey() override;
    // 16, 24 or 32 bytes set the key. A null key, length 0, 64 or more, or an
    // odd length other than 1 is refused and the old key kept; any other
    // length is refused and leaves no key.
    bool SetKey(const unsigned char* key, int length) override;
    bool Encrypt(const unsigned char* in, unsigned inLength, unsigned char* out, unsigned* outLength) override;
    bool Decrypt(const unsigned char* in, unsigned inLength, unsigned char* out, unsigned* outLength) override;

private:
    struct KeyContext;
    void encryptBlock(const unsigned char* in, unsigned char* out);
    void decryptBlock(const unsigned char* in, unsigned char* out);
    KeyContext* m_ctx = nullptr;
};

}  // namespace Talvo::StreamParser
