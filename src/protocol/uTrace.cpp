/*
 * Joins up to four text pieces into one stderr line; the mutex keeps calls from several threads
 * apart.
 */
#include "uTrace.h"

#ifdef SKOPRA_DIAGNOSTICS
#include <cstdio>
#include <mutex>

namespace skopra {
void Trace(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
    static std::mutex m;
    std::lock_guard g(m);
    std::fprintf(stderr, "%.*s%.*s%.*s%.*s\n", int(a.size()), a.data(), int(b.size()), b.data(),
                 int(c.size()), c.data(), int(d.size()), d.data());
}
} // namespace skopra
#endif
