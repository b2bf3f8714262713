// The checks the page's server makes of each request: tokens, Host, Origin, ids; pure functions.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarnwick::web {

// Whether `a` and `b` are the same text, in a time that depends on their
// lengths only, never on where they first differ.
bool SameSecret(const std::string& a, const std::string& b);

// The value of the cookie `name` in a Cookie header's text; empty when it has none.
std::string CookieValue(const std::string& header, const std::string& name);

// The host part of a Host header: without its port, lowercase. Empty for a
// header that names no host or a bracketed (IPv6) one.
std::string HostOfHeader(const std::string& header);

// Whether a Host header's `host` (as HostOfHeader gives it) names this
// computer: one of `addresses`, 127.0.0.1, "localhost", or one of `names`
// (case-insensitive).
bool HostAllowed(const std::string& host, const std::vector<std::string>& addresses,
                 const std::vector<std::string>& names);

// Whether the Origin header `origin` is the page's own, "http://" + `hostHeader`.
bool SameOrigin(const std::string& origin, const std::string& hostHeader);

// Whether `id` has the form of a rom library's id: 16 lowercase hexadecimal digits.
bool RomIdForm(const std::string& id);

// Whether `address` is a dotted IPv4 address, four numbers 0 to 255.
bool Ipv4Form(const std::string& address);

// The headers that every answer carries.
const std::vector<std::pair<std::string, std::string>>& SecurityHeaders();

}  // namespace tarnwick::web
