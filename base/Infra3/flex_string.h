// The base library's string type. Value semantics of a standard string (short
// texts live inside the object); compares with C strings by content.
#pragma once

#include <string>

namespace Talvo {
namespace Infra {

using flex_string = std::string;

}  // namespace Infra
}  // namespace Talvo
