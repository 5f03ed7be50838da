// profile.ini and the procedure list beside the program.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <map>

#include "meter_core.h"

namespace tic {

namespace {
// Read with the C library: the C++ streams would set up their locales at every program's start.
bool ReadText(const std::string& path, std::string& text) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  text.clear();
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  return true;
}

// The next line from pos on, without its '\n'; no line after a last '\n'.
bool NextLine(const std::string& text, size_t& pos, std::string& line) {
  if (pos >= text.size()) return false;
  size_t end = text.find('\n', pos);
  if (end == std::string::npos) end = text.size();
  line.assign(text, pos, end - pos);
  pos = end + 1;
  return true;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') a++;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') b--;
  return s.substr(a, b - a);
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Decimal or "$"/"0x" hexadecimal, optional sign, 32 bits; anything else is no number.
bool ParseInt(const std::string& text, int32_t& out) {
  std::string s = Trim(text);
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    i++;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); i++) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * base + d;
    if (v > 0xFFFFFFFFLL) return false;
  }
  if (neg) v = -v;
  if (base == 10 && (v > 2147483647LL || v < -2147483648LL)) return false;
  out = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

void Flag(const std::map<std::string, std::string>& keys, const char* key, bool& value) {
  auto it = keys.find(key);
  int32_t n;
  if (it != keys.end() && ParseInt(it->second, n)) value = n == 1;
}
}  // namespace

void ReadOptions(const std::string& path, Options& opt) {
  opt = Options();
  std::string text;
  if (!ReadText(path, text)) return;
  std::map<std::string, std::string> keys;
  std::string line, section;
  for (size_t pos = 0; NextLine(text, pos, line);) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t e = line.find(']');
      section = Upper(Trim(line.substr(1, e == std::string::npos ? std::string::npos : e - 1)));
      continue;
    }
    size_t eq = line.find('=');
    if (section != "PROFILER" || eq == std::string::npos) continue;
    keys[Upper(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
  }
  Flag(keys, "AUTOSTART", opt.autostart);
  Flag(keys, "THREADS", opt.threads);
  Flag(keys, "MAINTHREADONLY", opt.main_thread_only);
  Flag(keys, "MINIMAX", opt.minimax);
  Flag(keys, "CALLGRAPH", opt.callgraph);
  Flag(keys, "INHERITED", opt.inherited);
  Flag(keys, "MULTIDLL", opt.multidll);
  // Measuring the main thread only is meant for programs that declare threads.
  if (!opt.threads) opt.main_thread_only = false;
  // A plain file name only: the text must not lead the files out of the program's directory.
  auto rn = keys.find("RESULTNAME");
  if (rn != keys.end() && !rn->second.empty() && rn->second != "." && rn->second != ".." &&
      rn->second.find('/') == std::string::npos &&
      std::none_of(rn->second.begin(), rn->second.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }))
    opt.result_name = rn->second;
  auto it = keys.find("PROFDATE");
  int32_t n;
  if (it != keys.end() && ParseInt(it->second, n)) opt.profdate = n;
}

// "Unit-Class.Method(Nested)" into its three texts; "---" when there is no class.
void SplitRosterName(const std::string& text, RosterEntry& e) {
  size_t dash = text.find('-');
  if (dash == std::string::npos) {
    e.unit.clear();
    e.cls = "---";
    e.method = text;
    return;
  }
  e.unit = text.substr(0, dash);
  std::string rest = text.substr(dash + 1);
  size_t end = rest.find_first_of("(#");
  size_t dot = rest.rfind('.', end == std::string::npos ? std::string::npos : end);
  if (dot == std::string::npos || dot == 0) {
    e.cls = "---";
    e.method = rest;
  } else {
    e.cls = rest.substr(0, dot);
    e.method = rest.substr(dot + 1);
  }
}

bool ReadRoster(const std::string& path, std::vector<RosterEntry>& roster) {
  // As long as the highest number listed: most programs have far fewer routines than the limit.
  roster.clear();
  std::string text;
  if (!ReadText(path, text)) return false;
  std::string line;
  for (size_t pos = 0; NextLine(text, pos, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF &&
        static_cast<unsigned char>(line[1]) == 0xBB && static_cast<unsigned char>(line[2]) == 0xBF)
      line.erase(0, 3);
    bool activate = !line.empty() && line[0] == '+';
    size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    int32_t n;
    if (!ParseInt(line.substr(activate ? 1 : 0, comma - (activate ? 1 : 0)), n) || n < 1 ||
        n >= static_cast<int32_t>(kProcCount))
      continue;
    size_t semi = line.find(';', comma + 1);
    if (static_cast<size_t>(n) >= roster.size()) roster.resize(static_cast<size_t>(n) + 1);
    RosterEntry& e = roster[static_cast<uint32_t>(n)];
    SplitRosterName(line.substr(comma + 1, semi == std::string::npos ? std::string::npos : semi - comma - 1), e);
    e.activate = activate;
    e.listed = true;
  }
  return true;
}

}  // namespace tic
