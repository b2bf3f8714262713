// IPv4 addresses as the settings write them: reading, writing, byte order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

// Room for an address as dotted-quad text, terminator included.
inline constexpr size_t kAddressTextSize = 16;

// How an IPv4 address setting must be written, for the lines that refuse one.
inline constexpr char kAddressForm[] =
    "four numbers from 0 to 255 with dots between, such as 192.168.1.32";

// Reads an IPv4 address as people write it into a 32-bit address, highest
// byte first: exactly four decimal numbers of one to three digits, each 0 to
// 255, separated by single dots, with nothing before, between or after them.
// A leading zero is still decimal ("192.168.001.032" is 192.168.1.32, as
// routers print it). False for anything else (blanks, signs, "0x", empty or
// missing parts, trailing text) or a null argument; `address` is then 0.
bool ParseAddress(const char* text, uint32_t* address);

// Reads "ADDRESS:PORT": an address as ParseAddress reads it, a colon, and a
// port of 1 to 65535 in decimal digits. False for anything else; both
// results are then 0.
bool ParseAddressAndPort(const char* text, uint32_t* address, uint16_t* port);

// Writes `address` as "a.b.c.d", highest byte first. False when `buffer` is
// missing or smaller than kAddressTextSize.
bool FormatAddress(uint32_t address, char* buffer, size_t size);

// The address as it goes on the network, bytes highest first whatever the
// host's order, and back.
uint32_t ToNetworkOrder(uint32_t address);
uint32_t FromNetworkOrder(uint32_t networkOrder);

}  // namespace tarnwick
