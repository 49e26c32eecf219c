/*
 * Holds the rows for starting and stopping video analysis, which work on a remote object and need
 * "result" true, and for the rain brush calls, which use no object.
 */
#include "netsdk/requests/ReqVideoAnalyse.h"

#include "netsdk/requests/ParamConvert.h"

namespace domain::analyse {

namespace {
using Brush = tagNET_CTRL_RAINBRUSH_MOVECONTINUOUSLY;
// The offset comes from the continuous-move record but also serves the move-once and stop records,
// so nChannel must lie at the same place in all three.
const Field kChannel[] = {DOMAIN_FIELD(Brush, nChannel, "channel", Int32)};
const Field kChannelInterval[] = {DOMAIN_FIELD(Brush, nChannel, "channel", Int32),
                                  DOMAIN_FIELD(Brush, nInterval, "interval", UInt32)};
constexpr Envelope P = Envelope::Plain;
}  // namespace

const Row kStart = {"devVideoAnalyse.start", P, ObjectRule::Work, nullptr, 0, nullptr, 0, nullptr,
                    ReplyRule::ResultTrue};
const Row kStop = {"devVideoAnalyse.stop", P, ObjectRule::Work, nullptr, 0, nullptr, 0, nullptr,
                   ReplyRule::ResultTrue};
const Row kMoveOnce = {"rainBrush.moveOnce", P, ObjectRule::None, kChannel, 1, nullptr, 0, nullptr,
                       ReplyRule::Envelope};
const Row kMoveContinuously = {"rainBrush.moveContinuously", P, ObjectRule::None, kChannelInterval, 2, nullptr, 0,
                               nullptr, ReplyRule::Envelope};
const Row kStopMove = {"rainBrush.stopMove", P, ObjectRule::None, kChannel, 1, nullptr, 0, nullptr,
                       ReplyRule::Envelope};

}  // namespace domain::analyse
