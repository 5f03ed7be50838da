/*
 * Reads and writes settings in INI-style files. The whole file is loaded into IniDocument, keys
 * are looked up by section and name without regard to ASCII case, and the whole text is saved back
 * in one piece. Each read or write loads the file again; nothing is cached between calls. Two
 * settings file names are set through setters and kept in function-local statics. The App and
 * Project helpers use the PROFILER section and return the default, or false, while no file name is
 * set.
 */
#include "support/ini_tools.h"

#include "support/safe_save.h"

#include <glib.h>

#include <sstream>
#include <vector>

namespace kes {

namespace {

// Function-local statics are built on first use, so they exist whenever a setter or reader first
// touches them.
std::string& Slot1() {
    static std::string s;
    return s;
}
std::string& Slot2() {
    static std::string s;
    return s;
}
std::string& TranslationSection() {
    static std::string s;
    return s;
}

// Every App and Project setting lives in this section.
const char kSection[] = "PROFILER";

// Strips every byte up to and including space at both ends, which covers tabs, CR and other
// control bytes; bytes 0x80 and up, as in UTF-8, stay.
std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// Case-insensitive for ASCII letters only; all other bytes must match exactly.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

bool IsComment(const std::string& trimmed) {
    return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#');
}

// The section a header line names, or nothing when the line is no header.
std::optional<std::string> SectionOf(const std::string& line) {
    // "[ Name ]" gives "Name", and "[]" gives an empty name.
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
    return Trim(t.substr(1, t.size() - 2));
}

// The file as its lines, kept as they are so a write changes only the one key.
const char kUtf8Mark[] = "\xEF\xBB\xBF";

// Lines are held without their line ends and Save writes each with "\n", so CRLF files come back
// with LF ends, and a last line without an end gets one.
struct IniDocument {
    std::vector<std::string> lines;
    // The file began with a UTF-8 byte-order mark (some editors save one): not part of the
    // first line, written back in front of it.
    bool mark = false;

    // A file that cannot be read loads as empty, so a read returns defaults and a write starts a
    // new file.
    static IniDocument Load(const std::string& fileName) {
        IniDocument d;
        // Read through a check of its kind first: a pipe in the file's place is never waited on
        // (it reads as missing, and a save puts a regular file in its place).
        std::string bytes;
        if (!ReadRegularFile(fileName, bytes)) return d;
        std::istringstream in(bytes);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Only the very first line is checked. A file holding only the mark, with or without a
            // line end, loads as no lines at all.
            if (d.lines.empty() && !d.mark && line.rfind(kUtf8Mark, 0) == 0) {
                d.mark = true;
                line.erase(0, 3);
                if (line.empty() && in.peek() == std::char_traits<char>::eof()) break;  // the mark alone
            }
            d.lines.push_back(line);
        }
        return d;
    }

    // [first, last) line range of the section's body; first == npos when absent.
    std::pair<std::size_t, std::size_t> Find(const std::string& section) const {
        // The first header that matches case-insensitively wins, so a later section of the same
        // name is never read or written. The body runs to the next header or to the end.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            auto s = SectionOf(lines[i]);
            if (!s || !SameText(*s, section)) continue;
            std::size_t j = i + 1;
            while (j < lines.size() && !SectionOf(lines[j])) ++j;
            return {i + 1, j};
        }
        return {std::string::npos, std::string::npos};
    }

    // Line index of the key inside the section, or npos.
    std::size_t FindKey(const std::string& section, const std::string& ident) const {
        auto [b, e] = Find(section);
        if (b == std::string::npos) return std::string::npos;
        // Blank and comment lines are skipped. The key is everything before the first "=", so
        // values may contain "=". Among duplicate keys, the first one wins.
        for (std::size_t i = b; i < e; ++i) {
            std::string t = Trim(lines[i]);
            if (t.empty() || IsComment(t)) continue;
            std::size_t eq = lines[i].find('=');
            if (eq == std::string::npos) continue;
            if (SameText(Trim(lines[i].substr(0, eq)), Trim(ident))) return i;
        }
        return std::string::npos;
    }

    std::optional<std::string> Get(const std::string& section, const std::string& ident) const {
        std::size_t i = FindKey(section, ident);
        if (i == std::string::npos) return std::nullopt;
        // The value is trimmed, so spaces around it never survive a read.
        return Trim(lines[i].substr(lines[i].find('=') + 1));
    }

    // An existing key is rewritten in place as key=value, dropping the spaces around "=". A new
    // key goes into its section, or into a new section at the end, which is parted from earlier
    // text by a blank line.
    void Set(const std::string& section, const std::string& ident, const std::string& value) {
        std::size_t i = FindKey(section, ident);
        if (i != std::string::npos) {
            // The stored spelling of the key stays.
            lines[i] = Trim(lines[i].substr(0, lines[i].find('='))) + "=" + value;
            return;
        }
        std::string entry = Trim(ident) + "=" + value;
        auto [b, e] = Find(section);
        // The new header takes the section's spelling as passed in.
        if (b == std::string::npos) {
            if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
            lines.push_back("[" + section + "]");
            lines.push_back(entry);
            return;
        }
        // After the section's last entry, before the blank lines that part it from the next.
        std::size_t at = e;
        while (at > b && Trim(lines[at - 1]).empty()) --at;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
    }

    bool Save(const std::string& fileName) const {
        std::string text = mark ? kUtf8Mark : "";
        for (const std::string& l : lines) text += l + "\n";
        std::string dir = DirOf(fileName);
        // g_mkdir_with_parents creates any missing directories with mode 0755; a name without "/"
        // needs none.
        if (!dir.empty() && g_mkdir_with_parents(dir.c_str(), 0755) != 0) return false;
        // The whole file in one piece: a failed write leaves the old settings as they were.
        return SaveFileSafely(fileName, text) == kSaveOk;
    }

    // "/a.ini" gives "/", "d/a.ini" gives "d", and "a.ini" gives "".
    static std::string DirOf(const std::string& fileName) {
        std::size_t p = fileName.rfind('/');
        if (p == std::string::npos) return "";
        return fileName.substr(0, p == 0 ? 1 : p);
    }
};

}  // namespace

// Accepts an optional sign, then "$" or "0x" for hex, "&" for octal, "%" for binary, or else
// decimal, followed by digits only. Inner spaces, no digits, or a digit too large for the base
// give nothing. The sign must come before the prefix, so "$-1" fails.
std::optional<std::int32_t> ParsePascalInt(const std::string& text) {
    std::string t = Trim(text);
    std::size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        neg = t[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < t.size() && t[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < t.size() && t[i] == '&') {
        base = 8;
        ++i;
    } else if (i < t.size() && t[i] == '%') {
        base = 2;
        ++i;
    }
    if (i >= t.size()) return std::nullopt;
    std::uint64_t v = 0;
    for (; i < t.size(); ++i) {
        char c = t[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        // Hex letters pass only in base 16: "A" in a decimal text has d = 10, which is not below
        // 10.
        if (d >= base) return std::nullopt;
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        // Any value past 32 bits is rejected at once, which also keeps v from overflowing.
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    if (base == 10) {
        // Decimal must fit the signed 32-bit range: "-2147483648" passes, while "2147483648" gives
        // nothing.
        if (neg ? v > 2147483648ull : v > 2147483647ull) return std::nullopt;
        std::int64_t s = neg ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
        return static_cast<std::int32_t>(s);
    }
    // Other bases give the 32-bit pattern, as the Pascal conversion does ("$FFFFFFFF" is -1).
    std::uint32_t u = static_cast<std::uint32_t>(v);
    // A sign negates modulo 2^32, so "-$1" gives 0xFFFFFFFF, which is -1. Likewise, "%101" gives 5
    // and "&17" gives 15.
    if (neg) u = 0u - u;
    return static_cast<std::int32_t>(u);
}

std::string ReadIniString(const std::string& section, const std::string& ident,
                          const std::string& def, const std::string& fileName) {
    // With no file name set, every key reads as missing.
    if (fileName.empty()) return def;
    auto v = IniDocument::Load(fileName).Get(section, ident);
    return v ? *v : def;
}

std::int32_t ReadIniInteger(const std::string& section, const std::string& ident,
                            std::int32_t def, const std::string& fileName) {
    // A missing key reads as "", which does not parse, so both a missing value and an unparsable
    // one give def.
    auto v = ParsePascalInt(ReadIniString(section, ident, "", fileName));
    return v ? *v : def;
}

// Each call is one load and one save of the whole file.
bool WriteIniString(const std::string& section, const std::string& ident,
                    const std::string& value, const std::string& fileName) {
    if (fileName.empty()) return false;
    IniDocument d = IniDocument::Load(fileName);
    d.Set(section, ident, value);
    return d.Save(fileName);
}

// All the settings go in with one load and one save, instead of one of each per key.
bool WriteIniStrings(const std::string& section, const std::vector<std::pair<std::string, std::string>>& settings,
                     const std::string& fileName) {
    if (fileName.empty()) return false;
    IniDocument d = IniDocument::Load(fileName);
    for (const auto& [ident, value] : settings) d.Set(section, ident, value);
    return d.Save(fileName);
}

// Empty until set: reads then return their defaults, and writes return false.
void SetAppSettingsFile(const std::string& path) { Slot1() = path; }
void SetProjectSettingsFile(const std::string& path) { Slot2() = path; }
const std::string& AppSettingsFile() { return Slot1(); }
const std::string& ProjectSettingsFile() { return Slot2(); }

std::string ReadAppSetting(const std::string& ident, const std::string& def) {
    return ReadIniString(kSection, ident, def, Slot1());
}
std::string ReadProjectSetting(const std::string& ident, const std::string& def) {
    return ReadIniString(kSection, ident, def, Slot2());
}
std::int32_t ReadAppSettingInt(const std::string& ident, std::int32_t def) {
    return ReadIniInteger(kSection, ident, def, Slot1());
}
std::int32_t ReadProjectSettingInt(const std::string& ident, std::int32_t def) {
    return ReadIniInteger(kSection, ident, def, Slot2());
}
bool WriteAppSetting(const std::string& ident, const std::string& value) {
    return WriteIniString(kSection, ident, value, Slot1());
}
bool WriteProjectSetting(const std::string& ident, const std::string& value) {
    return WriteIniString(kSection, ident, value, Slot2());
}
bool WriteProjectSettings(const std::vector<std::pair<std::string, std::string>>& settings) {
    return WriteIniStrings(kSection, settings, Slot2());
}

// Returns the default text as given; ident is not looked at.
std::string TranslateText(const std::string& /*ident*/, const std::string& def) { return def; }
void SetTranslationSection(const std::string& name) { TranslationSection() = name; }

}  // namespace kes
