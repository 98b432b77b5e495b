// Name:value lines from arbitrary bytes: see LineFuzz.h for what must hold; besides, the name
// table never gives two names one channel nor a channel outside 1..999.
#include "LineFuzz.h"

#include <set>

using namespace skopra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TNameValueFramer last;
    fuzz::FeedLines<TNameValueFramer>(data, size, [&](TNameValueFramer& f, std::uint8_t settings) {
        f.Names().SetFirstChannel((settings & 1) ? 990 : 1);
        if (settings & 2)
            f.Names().Pin("temp", 995);
    });
    if (size > 0) {
        fuzz::TCheckingSink sink;
        last.Names().SetFirstChannel(990);
        last.Put(reinterpret_cast<const char*>(data), size, sink);
        std::set<int> channels;
        for (const auto& e : last.Names().Entries())
            if (!channels.insert(e.Channel).second || e.Channel < FirstLineChannel ||
                e.Channel > LastLineChannel || e.Name.empty() || e.Name.size() > MaxNameLength)
                std::abort();
    }
    return 0;
}
