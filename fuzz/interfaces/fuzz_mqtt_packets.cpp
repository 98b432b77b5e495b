// Bytes from a broker through the MQTT interface's packet cutting, fed in pieces of the sizes
// the first byte picks: no crash, each packet lies within the bytes, the same packets come out
// whatever the pieces, the broker check agrees with itself, and every publish written from what
// was read reads back the same.
#include "uMQTTCodec.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace skopra::mqtt;

namespace {

// The packets (type, flags, body) cut from data fed in pieces of at most step bytes, as the
// interface keeps a packet cut by the end of a read for the next; stops at a broken length.
std::vector<std::string> Cut(const char* data, std::size_t size, std::size_t step) {
    std::vector<std::string> out;
    std::string pending;
    for (std::size_t at = 0; at < size; at += step) {
        pending.append(data + at, std::min(step, size - at));
        std::size_t done = 0;
        for (;;) {
            TPacket p;
            std::size_t used = 0;
            const TCut cut = CutPacket(pending.data() + done, pending.size() - done, p, used);
            if (cut == TCut::Broken)
                return out;
            if (cut == TCut::NeedMore)
                break;
            if (used < 2 || used > pending.size() - done || p.Body.data() < pending.data() + done ||
                p.Body.data() + p.Body.size() != pending.data() + done + used)
                std::abort();
            out.push_back(std::string(1, char(p.Type << 4 | p.Flags)) + std::string(p.Body));
            // A packet taken from a broker has a first byte a broker sends.
            if (FromBroker(p) && !BrokerHeader(std::uint8_t(p.Type << 4 | p.Flags)))
                std::abort();
            TPublish pub;
            if (p.Type == kPublish && ReadPublish(p, pub) && pub.QoS < 2 && ValidTopic(pub.Topic)) {
                std::string again;
                AppendPublish(again, pub.Topic, pub.Payload, pub.QoS, pub.Id);
                TPacket q;
                std::size_t n = 0;
                TPublish back;
                if (CutPacket(again.data(), again.size(), q, n) != TCut::Packet || n != again.size() ||
                    !ReadPublish(q, back) || back.Topic != pub.Topic || back.Payload != pub.Payload ||
                    back.Id != pub.Id || back.QoS != pub.QoS)
                    std::abort();
            }
            done += used;
        }
        pending.erase(0, done);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t step = 1 + data[0] % 64;
    if (Cut(bytes, size - 1, size) != Cut(bytes, size - 1, step))
        std::abort();
    ValidFilter(std::string_view(bytes, size - 1));
    return 0;
}
