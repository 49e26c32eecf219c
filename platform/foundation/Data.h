// Byte data as the platform hands it around: Base64 text, the description
// text of a data object, and whole-file reads and (atomic) writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace talvo::platform::foundation {

// RFC 4648 standard alphabet, padded with "=", no line breaks.
std::string base64Encode(const Bytes& data);
std::string base64Encode(std::string_view data);

enum class Base64Options {
    Strict,                   // any byte outside the alphabet fails the decoding
    IgnoreUnknownCharacters,  // bytes outside the alphabet (line breaks, blanks) are skipped
};
// Fails on bad characters (see options), bad padding or a length that is not
// a whole number of 4-character groups after skipping.
std::optional<Bytes> base64Decode(std::string_view text, Base64Options options = Base64Options::Strict);

// The description text of a data object: "<" lower-case hexadecimal in
// groups of four bytes separated by single blanks ">" ("<>" when empty). A
// push token's text form is this without the angle brackets.
std::string dataDescription(const Bytes& data);

Bytes toBytes(std::string_view s);
std::string toString(const Bytes& b);

// Whole-file read; nothing when the file cannot be read.
std::optional<Bytes> readFileBytes(const std::string& path);
// Writes the bytes. Atomically: into a temporary file beside the target that
// then replaces it in one step, so a reader sees the old or the new file
// whole. On failure `error` (when given) gets the reason.
bool writeFileBytes(const std::string& path, const Bytes& data, bool atomically, std::string* error = nullptr);
bool writeFileBytes(const std::string& path, std::string_view data, bool atomically, std::string* error = nullptr);

}  // namespace talvo::platform::foundation
