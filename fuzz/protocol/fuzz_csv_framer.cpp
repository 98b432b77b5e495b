// CSV lines from arbitrary bytes: see LineFuzz.h for what must hold.
#include "LineFuzz.h"

using namespace skopra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::FeedLines<TCsvFramer>(data, size, [](TCsvFramer& f, std::uint8_t settings) {
        f.SetSeparator(static_cast<TFieldSeparator>(settings % 5));
        f.SetFirstChannel((settings & 4) ? 997 : 1);
    });
}
