/*
 * Quotes arguments for a shell: plain ones stay bare, others, empty ones included, get single
 * quotes, so it's becomes 'it'\''s'.
 */
#include "job.h"

#include <cctype>
#include <cstring>

std::string commandText(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) {
    if (!out.empty()) out += ' ';
    bool plain = !a.empty();
    for (char c : a)
      plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_./:=+,-@%", c));
    if (plain) {
      out += a;
      continue;
    }
    out += '\'';
    for (char c : a) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    out += '\'';
  }
  return out;
}
