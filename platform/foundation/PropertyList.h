// Property lists: the binary form ("bplist00"), the XML form, and the text
// form of string tables ("key" = "value"; with comments). Readers take what a
// file or a peer hands them and answer bad input with an error, never a crash
// or an overread.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace talvo::platform::foundation {

enum class PlistFormat { Binary, Xml };

// Serialises a tree of nil-free values (nil inside a container, objects and
// the null object cannot be written; null is accepted only in the binary
// form). Nothing on failure, with the reason in `error`.
std::optional<Bytes> writePropertyList(const Value& root, PlistFormat format, std::string* error = nullptr);

// Reads a binary or XML property list (told apart by their first bytes).
// In the XML form a dictionary whose only key is "CF$UID" with an integer
// becomes a `Uid`, as the keyed archiver writes unique-object references.
std::optional<Value> readPropertyList(const Bytes& bytes, std::string* error = nullptr,
                                      PlistFormat* format = nullptr);

// A strings file: a dictionary of texts in the text form (UTF-8, or UTF-16
// with a byte-order mark), or in either property-list form.
std::optional<Value> readStringsFile(const Bytes& bytes, std::string* error = nullptr);

}  // namespace talvo::platform::foundation
