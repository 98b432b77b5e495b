#pragma once
// Registers every interface kind (uPortKinds.h explains how to add one). Start-up calls it before
// the file sets and the pages are built; calling it again changes nothing.

namespace skopra {

void RegisterPortKinds();

} // namespace skopra
