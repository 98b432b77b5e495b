#pragma once
// Diagnostic trace: short texts that show the course of an operation. The arguments are not
// even evaluated unless the program is built with SKOPRA_DIAGNOSTICS, so the trace costs
// nothing on hot paths such as the decoder.

#ifdef SKOPRA_DIAGNOSTICS
#include <string>
#include <string_view>

namespace skopra {
void Trace(std::string_view a, std::string_view b = {}, std::string_view c = {}, std::string_view d = {});
}
#define SK_TRACE(...) ::skopra::Trace(__VA_ARGS__)
#else
#define SK_TRACE(...) ((void)0)
#endif
