// The platform's JSON serialisation over jsoncpp: dictionaries, arrays,
// strings, numbers (integer, real, boolean) and the null object.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace talvo::platform::foundation {

enum class JsonStyle {
    Compact,  // no white space
    Pretty,   // line breaks, two-space indentation, " : " between key and value
};

// True when the value can be written: a dictionary or an array at the top,
// inside only dictionaries, arrays, strings, finite numbers and null.
bool isValidJsonObject(const Value& value);
// Nothing (with the reason) when the value is not valid.
std::optional<std::string> jsonText(const Value& value, JsonStyle style, std::string* error = nullptr);
// Reads JSON text: objects become dictionaries (in the reader's key order),
// integers that fit 64 bits integers, other numbers reals, null the null
// object. Any value is accepted at the top.
std::optional<Value> jsonValue(std::string_view text, std::string* error = nullptr);

}  // namespace talvo::platform::foundation
