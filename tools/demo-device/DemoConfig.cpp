// Configuration and firmware: the configuration blocks by type (0xA3 reads,
// 0xC1 writes), the configuration file import (0xF3) and the firmware
// upgrade (0xC7), each transfer with state of its own.
#include <algorithm>
#include <cstring>

#include "tools/demo-device/DemoFeatures.h"

namespace talvo::demo::detail {

ConfigFeature::ConfigFeature(Core& core) : Feature(core)
{
    DemoDevice& d = core.device;
    d.setHandler(0xA3, [this](DemoDevice& dev, ConnId c, const Packet& p) {
        Packet a = Packet::make(0xB3, blocks[p.header[16]]);
        a.header[16] = p.header[16];
        dev.sendPacket(c, a);
    });
    d.setHandler(0xC1, [this](DemoDevice& dev, ConnId c, const Packet& p) {
        blocks[p.header[16]] = p.ext;
        Packet a = Packet::make(0xC1);
        a.header[16] = p.header[16];
        dev.sendPacket(c, a);
    });
    // Configuration file import (0xF3, byte 8 = 3): byte 10 = 1 start, 2 a
    // 1076-byte block (file length, name, sequence, data length, data),
    // 3 the end. Answers 0xF3 with byte 10 = 4 (ready), 5 (imported), 6
    // (the data did not add up to the file length).
    d.setHandler(0xF3, [this](DemoDevice& dev, ConnId c, const Packet& p) {
        if (p.header[8] != 3) return;
        auto answer = [&](uint8_t code) {
            Packet a = Packet::make(0xF3);
            a.header[8] = 3;
            a.header[10] = code;
            dev.sendPacket(c, a);
        };
        if (p.header[10] == 1) {
            importData.clear();
            importSeqs.clear();
            importDone = false;
            answer(4);
        } else if (p.header[10] == 2 && p.ext.size() >= 52) {
            const auto* b = reinterpret_cast<const uint8_t*>(p.ext.data());
            importLength = getU32(b);
            const uint32_t n = std::min<uint32_t>(getU32(b + 48), static_cast<uint32_t>(p.ext.size() - 52));
            importSeqs.push_back(getU32(b + 44));
            importData.append(p.ext, 52, n);
            this->core.changed.notify_all();
        } else if (p.header[10] == 3) {
            importDone = true;
            answer(importData.size() == importLength ? 5 : 6);
        }
    });
}

// Firmware upgrade (0xC7): "start" with the length (bytes 28-31; the answer
// names the offset the device already holds when upgradeResumeOffset is
// set), the data pieces kept in order with their sequence numbers, then
// "End": "right" when what came adds up to the length, else "error".
UpgradeFeature::UpgradeFeature(Core& core) : Feature(core)
{
    core.device.setHandler(0xC7, [this](DemoDevice& dev, ConnId conn, const Packet& p) {
        const uint32_t resume = this->core.options.upgradeResumeOffset;
        auto answer = [&](const char* word, bool withResume) {
            Packet a = Packet::make(0xBA);
            std::memcpy(&a.header[9], word, 5);
            if (withResume) {
                a.header[15] = 1;
                putU32(&a.header[20], resume);
            }
            dev.sendPacket(conn, a);
        };
        if (std::memcmp(&p.header[10], "start", 6) == 0) {
            length = getU32(&p.header[28]);
            data.clear();
            seqs.clear();
            done = false;
            answer("start", resume != 0);
        } else if (std::memcmp(&p.header[10], "End", 4) == 0) {
            done = true;
            answer(resume + data.size() == length ? "right" : "error", false);
        } else {
            seqs.push_back(getU32(&p.header[10]));
            data += p.ext;
        }
        this->core.changed.notify_all();
    });
}

}  // namespace talvo::demo::detail
