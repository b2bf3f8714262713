// This computer's own IPv4 addresses, for the lines and offers that name them.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// The IPv4 addresses this computer has, as dotted text, loopback included,
// each once and in the system's order; empty when they cannot be had.
std::vector<std::string> LocalIpv4Addresses();

}  // namespace tarnwick
