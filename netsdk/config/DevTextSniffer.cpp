// The ATM sniffer: one group of 55 parameter nodes ("envelopes"), read and
// written in one text each, every envelope's keys through a table.
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netsdk/config/DevTextConfig.h"
#include "netsdk/config/TextConfigUtil.h"
#include "netsdk/include/qxnetsdk_api.h"

using namespace textconfig;

namespace {


// Reads and writes one channel's ATM sniffer settings as text made of envelopes, each naming a
// parameter node and the numbers that select a record in it. The getter asks for the group, every
// frame and every content in one request, cuts the reply at the envelope ends and lets each piece
// fill its own part of the caller's record through a key table. The setter walks the same nodes in
// the same order and sends them as one text. The key spellings in the tables and in the setter's
// lines have to agree.
constexpr int kReplyBuffer = 16500;
constexpr std::size_t kNameValue = 64;
constexpr const char* kGroupNode = "Talvo.Device.Network.Sniffer.Cfg.Group";
constexpr const char* kFrameNode = "Talvo.Device.Network.Sniffer.Cfg.Group.Frame";
constexpr const char* kContentNode = "Talvo.Device.Network.Sniffer.Cfg.Group.Frame.Content";
constexpr const char* kEnvelopeEnd = "</Envelope>";

using Row = CTextConfig::KeyRow;
using F = CTextConfig::Field;
using Cfg = QX_ATM_SNIFFER_CFG_EX;

// Each row ties a key to a byte offset and a width in the record, so a field that changes its type
// or size needs its row changed too. The colon is part of the key: it keeps "ChannelMask:" from
// matching inside "ChannelMask1:". "DisplayPositon:" is spelled the same way in the setter, and
// the two must stay equal.
constexpr Row kGroupRows[] = {
    {"SrcIP:", true, F::Text, offsetof(Cfg, SnifferSrcIP), 16, 0, 0},
    {"SrcPort:", true, F::Number, offsetof(Cfg, SnifferSrcPort), 4, 0, 0},
    {"DestIP:", true, F::Text, offsetof(Cfg, SnifferDestIP), 16, 0, 0},
    {"DestPort:", true, F::Number, offsetof(Cfg, SnifferDestPort), 4, 0, 0},
    {"ProtocolEnable:", true, F::Positive, offsetof(Cfg, bProtocolEnable), 1, 0, 0},
    {"ProtocolName:", true, F::Text, offsetof(Cfg, szProtocolName), 20, 0, 0},
    {"DateScopeEnable:", true, F::NonZero, offsetof(Cfg, bDateScopeEnable), 1, 0, 0},
    {"DisplayPositon:", true, F::Number, offsetof(Cfg, displayPosition), 4, 0, 0},
    {"ChannelMask1:", false, F::Number, offsetof(Cfg, nChannelMask1), 4, 0, 0},
    {"ChannelMask:", true, F::Number, offsetof(Cfg, nChannelMask), 4, 0, 0},
    {"SnifferMode:", true, F::Number, offsetof(Cfg, nSnifferMode), 4, 0, 0},
};
// These offsets count from the start of QX_SNIFFER_FRAMEID, so ReadKeys must be given the address
// of that sub-record, not of the whole configuration.
constexpr Row kFrameRows[] = {
    {"Offset:", true, F::Number, offsetof(QX_SNIFFER_FRAMEID, nOffset), 4, 0, 0},
    {"Length:", true, F::Number, offsetof(QX_SNIFFER_FRAMEID, nLength), 4, 0, 0},
    {"Key:", true, F::Text, offsetof(QX_SNIFFER_FRAMEID, szKey), 16, 0, 0},
};
// "Offset:" and "Length:" are frame keys as well. They do not mix because each envelope is parsed
// on its own, with the table chosen by its node name.
constexpr Row kContentRows[] = {
    {"Offset:", true, F::Number, offsetof(QX_SNIFFER_CONTENT, nOffset), 4, 0, 0},
    {"Offset2:", true, F::Number, offsetof(QX_SNIFFER_CONTENT, nOffset2), 4, 0, 0},
    {"Length:", true, F::Number, offsetof(QX_SNIFFER_CONTENT, nLength), 4, 0, 0},
    {"Length2:", true, F::Number, offsetof(QX_SNIFFER_CONTENT, nLength2), 4, 0, 0},
    {"KeyTitle:", true, F::Text, offsetof(QX_SNIFFER_CONTENT, szKeyTitle), 12, 0, 0},
};

std::string trim(const std::string& s)
{
    // The range from b up to e shrinks from both sides; a text of nothing but blanks ends with b
    // equal to e and gives an empty string. The casts matter because isspace is undefined for
    // negative char values.
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])) != 0) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])) != 0) --e;
    return s.substr(b, e - b);
}

// The reply cut into envelopes, each ending with a line end.
std::vector<std::string> envelopes(const std::string& reply)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < reply.size()) {
        // For "A</Envelope>\r\nB</Envelope>\r\n" the pieces are "A" and "B"; the line end left
        // after the last mark trims to nothing and is dropped. A tail without an end mark is still
        // taken as a piece, and the loop then stops.
        std::size_t end = reply.find(kEnvelopeEnd, at);
        const std::string piece = trim(reply.substr(at, end == std::string::npos ? std::string::npos : end - at));
        // Trimming took away the end of the last line, so it is put back and the last key is a
        // complete line like those before it.
        if (!piece.empty()) out.push_back(piece + "\r\n");
        if (end == std::string::npos) break;
        at = end + std::strlen(kEnvelopeEnd);
    }
    return out;
}

// The text after a selector key and its number; npos when it is missing.
std::size_t selector(const std::string& text, const char* key, int& number)
{
    char value[kNameValue] = {};
    const std::size_t at = CTextConfig::GetProtocolValue(text, key, 0, value, sizeof value);
    // A missing key leaves number as the caller set it. A value that is not numeric gives 0, which
    // the range checks on frame and content turn away.
    if (at != std::string::npos) number = std::atoi(value);
    return at;
}

// Writes the head of an envelope and leaves it open: the caller adds its keys, if it has some, and
// then the end mark. Frame and content numbers start at 1, and 0 leaves the selector out, so group
// 1, frame 2, content 0 gives GroupID and FrameID but no ContentID.
void openEnvelope(TextLines& lines, const char* node, int group, int frame, int content)
{
    lines.raw("<Envelope>");
    lines.add("ParameterName:", node);
    lines.add("GroupID:", group);
    if (frame > 0) lines.add("FrameID:", frame);
    if (content > 0) lines.add("ContentID:", content);
}


}  // namespace

int CTextConfig::GetDevNewConfig_Sniffer(afk_device_s* device, QX_ATM_SNIFFER_CFG_EX* cfg, int channel, int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    // Callers count channels from 0 while the text counts groups from 1: channel 0 is GroupID 1.
    const int group = channel + 1;
    TextLines request;
    request.raw("Method:GetParameterValues");
    auto close = [&request] { request.raw(kEnvelopeEnd); };
    // Query envelopes carry the node name and its selectors but no keys, so each is closed as soon
    // as it is opened.
    openEnvelope(request, kGroupNode, group, 0, 0);
    close();
    for (int f = 1; f <= QX_SNIFFER_FRAMES; ++f) {
        openEnvelope(request, kFrameNode, group, f, 0);
        close();
        for (int c = 1; c <= QX_SNIFFER_CONTENTS; ++c) {
            openEnvelope(request, kContentNode, group, f, c);
            close();
        }
    }
    std::string text = request.text();
    std::string reply;
    const int r = Query(device, TextRequest::SnifferQuery, text.data(), kReplyBuffer, reply, waitMs);
    // A failed query returns before the caller's record has been touched.
    if (r < 0) return r;
    // The query's own result stands when no envelope can be used; the first one that is read turns
    // it into 1.
    int result = r;
    for (const std::string& piece : envelopes(reply)) {
        char name[kNameValue] = {};
        // Pieces without a node name, with an unknown one, with a missing selector or with a
        // number out of range are skipped and do not fail the call.
        if (GetProtocolValue(piece, "ParameterName:", 0, name, sizeof name) == std::string::npos) continue;
        int groupId = 0, frame = 0, content = 0;
        int read = 0;
        if (::strcasecmp(name, kGroupNode) == 0) {
            const std::size_t at = selector(piece, "GroupID:", groupId);
            if (at == std::string::npos) continue;
            // This clears the whole record, frames and contents included, so the group's envelope
            // has to come before theirs, as it does in the request. Arriving later, it would wipe
            // what they had filled in.
            std::memset(static_cast<void*>(cfg), 0, sizeof *cfg);
            read = ReadKeys(piece.substr(at), kGroupRows, std::size(kGroupRows), cfg);
        } else if (::strcasecmp(name, kFrameNode) == 0) {
            std::size_t at = selector(piece, "GroupID:", groupId);
            if (at == std::string::npos || (at = selector(piece, "FrameID:", frame)) == std::string::npos) continue;
            if (frame < 1 || frame > QX_SNIFFER_FRAMES) continue;
            QX_SNIFFER_FRAMEID& id = cfg->snifferFrame[frame - 1].snifferFrameId;
            std::memset(&id, 0, sizeof id);
            read = ReadKeys(piece.substr(at), kFrameRows, std::size(kFrameRows), &id);
        } else if (::strcasecmp(name, kContentNode) == 0) {
            // The position ends up behind ContentID, the last selector, so ReadKeys starts at the
            // content's own keys. FrameID is needed for its number alone.
            std::size_t at = selector(piece, "GroupID:", groupId);
            if (at == std::string::npos || selector(piece, "FrameID:", frame) == std::string::npos ||
                (at = selector(piece, "ContentID:", content)) == std::string::npos)
                continue;
            // The numbers become array indexes after subtracting 1, so both ends are checked
            // first: frame 1, content 1 is snifferFrame[0].snifferContent[0].
            if (frame < 1 || frame > QX_SNIFFER_FRAMES || content < 1 || content > QX_SNIFFER_CONTENTS) continue;
            QX_SNIFFER_CONTENT& c = cfg->snifferFrame[frame - 1].snifferContent[content - 1];
            std::memset(&c, 0, sizeof c);
            read = ReadKeys(piece.substr(at), kContentRows, std::size(kContentRows), &c);
        } else {
            continue;
        }
        // One envelope that cannot be read voids the whole answer: parts filled by earlier
        // envelopes are zeroed too, so the caller is not left with a mix.
        if (read < 0) {
            std::memset(static_cast<void*>(cfg), 0, sizeof *cfg);
            return read;
        }
        result = 1;
    }
    return result;
}

int CTextConfig::SetDevNewConfig_Sniffer(afk_device_s* device, QX_ATM_SNIFFER_CFG_EX* cfg, int channel, int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    // The two addresses and the protocol name are terminated at their last
    // byte in the caller's record before they are sent.
    cfg->SnifferSrcIP[sizeof cfg->SnifferSrcIP - 1] = '\0';
    cfg->SnifferDestIP[sizeof cfg->SnifferDestIP - 1] = '\0';
    cfg->szProtocolName[sizeof cfg->szProtocolName - 1] = '\0';
    const int group = channel + 1;
    TextLines lines;
    // A value holding the envelope's end would cut the device's reading.
    lines.forbid(kEnvelopeEnd);
    lines.raw("Method:SetParameterValues");
    openEnvelope(lines, kGroupNode, group, 0, 0);
    lines.add("SrcIP:", fieldText(cfg->SnifferSrcIP));
    lines.add("SrcPort:", cfg->SnifferSrcPort);
    lines.add("DestIP:", fieldText(cfg->SnifferDestIP));
    lines.add("DestPort:", cfg->SnifferDestPort);
    lines.add("ProtocolEnable:", cfg->bProtocolEnable);
    lines.add("ProtocolName:", fieldText(cfg->szProtocolName));
    lines.add("DateScopeEnable:", cfg->bDateScopeEnable);
    lines.add("DisplayPositon:", cfg->displayPosition);
    lines.add("ChannelMask:", cfg->nChannelMask);
    lines.add("ChannelMask1:", cfg->nChannelMask1);
    lines.add("SnifferMode:", cfg->nSnifferMode);
    lines.raw(kEnvelopeEnd);
    // Every frame and content is sent, with whatever the record holds, so the caller has to fill
    // or zero all of them beforehand.
    for (int f = 1; f <= QX_SNIFFER_FRAMES; ++f) {
        const QX_ATM_SNIFFER_FRAME& frame = cfg->snifferFrame[f - 1];
        openEnvelope(lines, kFrameNode, group, f, 0);
        lines.add("Offset:", frame.snifferFrameId.nOffset);
        lines.add("Length:", frame.snifferFrameId.nLength);
        lines.add("Key:", fieldText(frame.snifferFrameId.szKey));
        lines.raw(kEnvelopeEnd);
        for (int c = 1; c <= QX_SNIFFER_CONTENTS; ++c) {
            const QX_SNIFFER_CONTENT& content = frame.snifferContent[c - 1];
            openEnvelope(lines, kContentNode, group, f, c);
            lines.add("Offset:", content.nOffset);
            lines.add("Offset2:", content.nOffset2);
            lines.add("Length:", content.nLength);
            lines.add("Length2:", content.nLength2);
            lines.add("KeyTitle:", fieldText(content.szKeyTitle));
            lines.raw(kEnvelopeEnd);
        }
    }
    // Asked once, after all lines are in, so a refused value stops the whole text before the
    // device is contacted.
    if (!lines.ok()) return kIllegal;
    std::string text = lines.text();
    // The reply limit also bounds what is sent: 16499 characters is the longest text that passes.
    if (text.size() >= static_cast<std::size_t>(kReplyBuffer)) return kIllegal;
    if (!m_transport.setup) return code(NET_UNSUPPORTED);
    return m_transport.setup(device, TextRequest::SnifferSet, text.data(), waitMs);
}
