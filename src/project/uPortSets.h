#pragma once
// The project-file sets of the interface kinds, "SKCOMPORT", "SKUDPPORT" and "SKMQTTPORT". Loading a set
// creates a new interface, which enters the interface list itself.

namespace skopra {

void BuildComPortSet();
void BuildUDPPortSet();
void BuildMQTTPortSet();

} // namespace skopra
