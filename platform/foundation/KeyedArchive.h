// Keyed archives: an object graph written as a binary property list with the
// members "$archiver", "$version", "$top" and "$objects", objects referring
// to each other by unique-object references. The layer archives and reads
// back what settings files hold: arrays, dictionaries with string keys,
// strings, numbers (integer, real, boolean), data, dates and the null object.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"

namespace talvo::platform::foundation {

// Arrays are written as mutable arrays, dictionaries as mutable
// dictionaries; strings, numbers and data inline. A nil root archives as the
// null reference. Fails for nil inside a container and for object references.
std::optional<Bytes> archiveRootObject(const Value& root, std::string* error = nullptr,
                                       PlistFormat format = PlistFormat::Binary);

// Reads an archive in either property-list form. Accepts arrays, sets and
// ordered sets (read as arrays), mutable or not; dictionaries; strings inline
// or as string objects ("NS.string", "NS.bytes"); numbers; data inline or as
// data objects; dates; the null object. A "$null" reference reads as nil at
// the root and as the null object inside a container. Anything else (an
// unknown class, a broken reference, a cycle) is an error.
std::optional<Value> unarchiveObject(const Bytes& archive, std::string* error = nullptr);

}  // namespace talvo::platform::foundation
