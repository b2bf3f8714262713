// This computer's IPv4 addresses on Windows, from its network adapters.
#include "platform/local_addresses.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After the socket headers, which it needs.
#include <iphlpapi.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tarnwick {
namespace {

// Tries before giving up when adapters come and go between the size query
// and the listing.
constexpr int kListTries = 3;

}  // namespace

std::vector<std::string> LocalIpv4Addresses() {
  std::vector<std::string> addresses;
  // The listing says how large a buffer it needs; 16 KiB holds most.
  ULONG size = 16 * 1024;
  std::unique_ptr<unsigned char[]> buffer;
  ULONG result = ERROR_BUFFER_OVERFLOW;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  for (int attempt = 0; attempt < kListTries && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer = std::make_unique<unsigned char[]>(size);
    result = GetAdaptersAddresses(AF_INET, flags, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()), &size);
  }
  if (result != NO_ERROR) {
    return addresses;
  }
  for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.get()); adapter != nullptr;
       adapter = adapter->Next) {
    // An adapter that is down has addresses that nothing can be bound to.
    if (adapter->OperStatus != IfOperStatusUp) {
      continue;
    }
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress;
         unicast != nullptr; unicast = unicast->Next) {
      const SOCKADDR* socketAddress = unicast->Address.lpSockaddr;
      if (socketAddress == nullptr || socketAddress->sa_family != AF_INET) {
        continue;
      }
      sockaddr_in address;
      std::memcpy(&address, socketAddress, sizeof address);
      char text[INET_ADDRSTRLEN] = {};
      if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) != nullptr &&
          std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
        addresses.emplace_back(text);
      }
    }
  }
  // Loopback is an address of every computer, listed or not.
  if (std::find(addresses.begin(), addresses.end(), "127.0.0.1") == addresses.end()) {
    addresses.insert(addresses.begin(), "127.0.0.1");
  }
  return addresses;
}

}  // namespace tarnwick
