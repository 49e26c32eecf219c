// The encoder's whole state (see ReqEncodeState.h).
#include "netsdk/requests/ReqEncodeState.h"

namespace domain::encode {

namespace {
const Field kEncodeWholeFields[] = {DOMAIN_FIELD(WholeState, state, "state", Int32)};
}  // namespace

const Row kWholeState = {"encode.getWholeState", Envelope::Plain, ObjectRule::None, nullptr, 0, kEncodeWholeFields, 1,
                         "params", ReplyRule::Envelope};

}  // namespace domain::encode
