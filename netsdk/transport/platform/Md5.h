// MD5 digest (RFC 1321) and the digest texts the SDK sends.
#pragma once

namespace NetSdk {
namespace Utils {

struct Md5Context;

class CMd5 {
public:
    CMd5();
    ~CMd5();
    CMd5(const CMd5&) = delete;
    CMd5& operator=(const CMd5&) = delete;

    // Starts a new digest.
    void init();
    // Feeds bytes; nothing for null data or length 0. After final() or hex()
    // a new digest is started first.
    void update(const unsigned char* data, unsigned long length);
    // Completes the digest when needed and copies its 16 bytes. Calling it
    // again gives the same bytes.
    void final(unsigned char* digest);
    // As final(), written as 32 lower-case hexadecimal digits without a
    // terminating zero (callers pass a zero-filled buffer of 33 bytes).
    void hex(char* out);

private:
    void finish();

    Md5Context* m_ctx;
};

}  // namespace Utils
}  // namespace NetSdk

// MD5 of length bytes at data as 32 upper-case (md5_hexstr) or lower-case
// (md5_hexstr_Low) hexadecimal digits; out needs 33 zero-filled bytes.
void md5_hexstr(const char* data, unsigned long length, char* out);
void md5_hexstr_Low(const char* data, unsigned long length, char* out);
