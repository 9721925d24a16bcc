// Replies of the interactive floor's controllers: any bytes from any address mark only cells
// that exist, only at full level, and drawing afterwards stays inside the frame.
#include <algorithm>
#include <span>

#include "BlueToothUnit.h"
#include "Bitmap32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    // The first four bytes are the base address, the rest the reply.
    const uint32_t base = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
    const std::span<const uint8_t> reply(data + 4, size - 4);

    static std::vector<std::unique_ptr<TCom>> owned;
    static TComList ports;
    if (ports.empty())
        for (int p = 0; p < 12; ++p) {
            auto port = TCom::Create();
            for (int i = 0; i < 400; ++i) {
                auto node = TLnfData::Create();
                node->Column = i * 7 - 300;
                node->Row = p * 3 - 4;
                port->Add(node);
            }
            ports.push_back(port.get());
            owned.push_back(std::move(port));
        }

    TBlueTooth bt([] { return int64_t(0); });
    bt.SetControllers(base, 2);
    bt.SetPorts(&ports);
    if (const auto r = ParseBlueToothReply(reply))
        bt.SetTriggers(r->Address, r->Words);
    for (int c = 0; c < bt.CellCount(); ++c)
        if (bt.Level(c) != 0 && bt.Level(c) != 255)
            __builtin_trap();
    TBitmap32 frame(64, 16);
    bt.Draw(frame);
    bt.SetClipMode(true);
    bt.Draw(frame);
    return 0;
}
