// The checks the page's server makes of each request, apart from the server so that tests reach
// them.
#include "web/web_checks.h"

#include <cctype>

namespace tarnwick::web {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool SameSecret(const std::string& a, const std::string& b) {
  // Every byte of the longer text is looked at whatever the shorter holds.
  const size_t length = a.size() > b.size() ? a.size() : b.size();
  unsigned difference = a.size() == b.size() ? 0u : 1u;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    difference |= static_cast<unsigned>(x ^ y);
  }
  return difference == 0;
}

std::string CookieValue(const std::string& header, const std::string& name) {
  size_t start = 0;
  while (start <= header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string::npos) {
      end = header.size();
    }
    const std::string part = Trim(header.substr(start, end - start));
    const size_t equals = part.find('=');
    if (equals != std::string::npos && Trim(part.substr(0, equals)) == name) {
      std::string value = Trim(part.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
    start = end + 1;
  }
  return "";
}

std::string HostOfHeader(const std::string& header) {
  const std::string host = Trim(header);
  if (host.empty() || host.front() == '[') {
    return "";
  }
  const size_t colon = host.find(':');
  if (colon == std::string::npos) {
    return Lower(host);
  }
  const std::string port = host.substr(colon + 1);
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos) {
    return "";
  }
  return Lower(host.substr(0, colon));
}

bool HostAllowed(const std::string& host, const std::vector<std::string>& addresses,
                 const std::vector<std::string>& names) {
  if (host.empty()) {
    return false;
  }
  if (host == "127.0.0.1" || host == "localhost") {
    return true;
  }
  for (const std::string& address : addresses) {
    if (host == address) {
      return true;
    }
  }
  for (const std::string& name : names) {
    if (!name.empty() && host == Lower(name)) {
      return true;
    }
  }
  return false;
}

bool SameOrigin(const std::string& origin, const std::string& hostHeader) {
  const std::string host = Trim(hostHeader);
  return !host.empty() && Lower(Trim(origin)) == "http://" + Lower(host);
}

bool RomIdForm(const std::string& id) {
  if (id.size() != 16) {
    return false;
  }
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

bool Ipv4Form(const std::string& address) {
  int parts = 0;
  int value = 0;
  int digits = 0;
  for (size_t i = 0; i <= address.size(); ++i) {
    if (i == address.size() || address[i] == '.') {
      if (digits == 0 || value > 255) {
        return false;
      }
      ++parts;
      value = 0;
      digits = 0;
    } else if (address[i] >= '0' && address[i] <= '9' && digits < 3) {
      value = value * 10 + (address[i] - '0');
      ++digits;
    } else {
      return false;
    }
  }
  return parts == 4;
}

const std::vector<std::pair<std::string, std::string>>& SecurityHeaders() {
  static const std::vector<std::pair<std::string, std::string>> kHeaders = {
      {"Content-Security-Policy", "default-src 'self'"},
      {"X-Frame-Options", "DENY"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  };
  return kHeaders;
}

}  // namespace tarnwick::web
