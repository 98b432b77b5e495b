#pragma once
// The project-file sets of the two interface kinds, "SKCOMPORT" and "SKUDPPORT". Loading a set
// creates a new interface, which enters the interface list itself.

namespace skopra {

void BuildComPortSet();
void BuildUDPPortSet();

} // namespace skopra
