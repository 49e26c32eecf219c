// The demo device's own digests and ciphers, written apart from the SDK's so
// that a fault in the client cannot hide behind a device that shares its
// code: MD5 comes from OpenSSL; the login block cipher, which OpenSSL does
// not have in the form devices use, is a separate DES built on 64-bit words
// (its standard form is checked against OpenSSL's DES in the tests).
#pragma once

#include <cstdint>
#include <string>

namespace democrypto {

// MD5 of `data` as 32 hexadecimal digits.
std::string Md5Hex(const std::string& data, bool upperCase);

// The 8-character password digest: pairs of MD5 bytes summed modulo 62 and
// written as digits, upper-case then lower-case letters.
std::string PasswordDigest8(const std::string& password);

// Standard Base64 decoding; stops at the first character outside the
// alphabet.
std::string FromBase64(const std::string& text);

// DES in electronic code book mode over whole 8-byte blocks (`data` is
// zero-padded to a multiple of 8). A key of more than 8 bytes selects the
// triple form (encrypt with bytes 0-7, decrypt with bytes 8-15, encrypt with
// bytes 0-7). The device form numbers the bits of every byte from the least
// significant one, writes each S-box result least significant bit first and
// leaves the halves unswapped after the last round; `deviceForm` false is
// FIPS 46 DES.
std::string Des(const std::string& data, const std::string& key, bool decrypt, bool deviceForm = true);

// What a device compares an enciphered credential with: the device-form
// cipher of the text (cut to 63 characters), its first 8 bytes up to the
// first zero byte.
std::string EncipheredCredential(const std::string& text, const std::string& key);

// The text of a body credential (whole blocks of the device-form cipher) up
// to its first zero byte; empty when `cipher` is not whole blocks of at most
// 64 bytes.
std::string DecipheredCredential(const std::string& cipher, const std::string& key);

}  // namespace democrypto
