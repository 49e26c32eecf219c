// Password digest, Base64 (RFC 4648, standard alphabet, "=" padding, no line
// breaks) and the process-wide request sequence.
#pragma once

// 8 characters of [0-9A-Za-z] made from the MD5 of the zero-terminated text,
// followed by a zero byte (out needs 9 bytes). Nothing for null pointers.
void QX_Superencipherment(signed char* out, const unsigned char* text);

// The next request number: 1, 2, ..., 0x7FFFF0, then 1 again. Any thread.
int GetPacketSequence();

namespace NetSdk {
namespace Utils {

// Encoded length of n bytes including the terminating zero.
int base64EncodeLen(int n);
// Encodes n bytes, writes a terminating zero and returns the number of
// characters including it.
int base64Encode(char* out, const char* data, int n);
// Bytes needed to decode text (up to its first non-alphabet character),
// including a terminating zero.
int base64DecodeLen(const char* text);
// Decodes the leading alphabet characters of text, writes a zero byte after
// the output and returns the number of bytes decoded.
int base64Decode(char* out, const char* text);

}  // namespace Utils
}  // namespace NetSdk
