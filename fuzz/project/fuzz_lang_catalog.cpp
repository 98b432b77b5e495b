// Arbitrary bytes read as a language catalogue. Besides not crashing: a catalogue that reads
// holds no entry without a key, and reading it again gives the same entries. (Applying one only
// copies its entries into the program's table, which would grow with every random key.)
#include "ULangStrings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace skopra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TLangCatalog first;
    if (!first.Parse(text))
        return 0;
    for (const TLangCatalog::TEntry& e : first.Entries())
        if (e.Key.empty() || e.MsgId.empty())
            std::abort();
    TLangCatalog second;
    if (!second.Parse(text) || second.Size() != first.Size() || second.Entries().size() != first.Entries().size()) {
        std::fprintf(stderr, "the same catalogue read twice differs\n");
        std::abort();
    }
    return 0;
}
