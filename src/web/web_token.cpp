// The web page's access token file: read when well formed, else made from the system's generator.
#include "web/web_token.h"

#include "platform/file_replacement.h"
#include "platform/private_file.h"
#include "platform/system_random.h"

namespace tarnwick::web {

namespace {

constexpr size_t kTokenBytes = 16;  // 128 bits
constexpr size_t kShortest = 2 * kTokenBytes;
constexpr size_t kLongest = 128;

std::string TokenPath(const std::string& folder) {
  if (folder.empty()) {
    return kWebTokenFileName;
  }
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + kWebTokenFileName
                                     : folder + "/" + kWebTokenFileName;
}

// The file's text without the blanks and line ends around it.
std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) {
    return "";
  }
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool MakeToken(std::string* token, std::string* error) {
  unsigned char bytes[kTokenBytes];
  std::string reason;
  if (!SystemRandomBytes(bytes, sizeof bytes, &reason)) {
    *error = "cannot make the web page's token: " + reason;
    return false;
  }
  static const char kDigits[] = "0123456789abcdef";
  token->clear();
  for (const unsigned char byte : bytes) {
    token->push_back(kDigits[byte >> 4]);
    token->push_back(kDigits[byte & 15]);
  }
  return true;
}

}  // namespace

bool WellFormedWebToken(const std::string& text) {
  if (text.size() < kShortest || text.size() > kLongest) {
    return false;
  }
  for (const char c : text) {
    const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) {
      return false;
    }
  }
  return true;
}

bool LoadOrCreateWebToken(const std::string& folder, bool renew, std::string* token,
                          std::string* error, std::string* notice) {
  std::string ignored;
  if (error == nullptr) {
    error = &ignored;
  }
  if (notice != nullptr) {
    notice->clear();
  }
  const std::string path = TokenPath(folder);
  if (!renew) {
    std::string text;
    bool tightened = false;
    std::string reason;
    const PrivateRead read = ReadPrivateFile(path.c_str(), 4096, &text, &tightened, &reason);
    if (read == PrivateRead::Read && WellFormedWebToken(Trimmed(text))) {
      *token = Trimmed(text);
      if (tightened && notice != nullptr) {
        *notice = "The web page's token file \"" + path +
                  "\" could be read by other users; it is now readable by its owner only";
      }
      return true;
    }
    if (read == PrivateRead::Read && notice != nullptr) {
      *notice = "The web page's token file \"" + path +
                "\" held no token; a new one is made, and links printed before no longer open "
                "the page";
    }
    if (read == PrivateRead::Failed) {
      *error = "cannot read the web page's token file \"" + path + "\": " + reason +
               "; remove it to have a new token made";
      return false;
    }
  }
  std::string fresh;
  if (!MakeToken(&fresh, error)) {
    return false;
  }
  std::string reason;
  if (!ReplacePrivateFileContents(path.c_str(), fresh + "\n", &reason)) {
    *error = "cannot write the web page's token file \"" + path + "\": " + reason +
             "; make its folder writable";
    return false;
  }
  *token = fresh;
  return true;
}

}  // namespace tarnwick::web
