#include "support/dir_list.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "support/file_copy.h"

namespace kes {

namespace {

std::string g_mainMask = "*.lpr";
// Free Pascal's own sources end in ".pp": the same language as ".pas".
const std::vector<std::string> kUnitMasks = {"*.pas", "*.pp"};

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::string LastThree(const std::string& s) { return s.size() <= 3 ? s : s.substr(s.size() - 3); }

// The file search's masks: "*" any run of bytes (a leading dot included), "?" one byte,
// everything else itself, letter case counting.
bool MaskMatches(const std::string& mask, const std::string& name) {
    std::size_t m = 0, n = 0, starM = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (starM != std::string::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

// Names in Dir matching Mask, with their stat data; an unreadable directory gives none.
template <class Keep>
std::vector<std::string> Search(const std::string& dir, const std::string& mask, Keep keep) {
    std::vector<std::string> found;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return found;
    while (dirent* ent = ::readdir(d)) {
        std::string name = ent->d_name;
        if (name == "." || name == "..") continue;
        if (!MaskMatches(mask, name)) continue;
        struct stat st {};
        if (::stat((dir + name).c_str(), &st) != 0) continue;
        if (keep(name, st)) found.push_back(name);
    }
    ::closedir(d);
    return found;
}

}  // namespace

void SetMasks(const std::string& mainMask, const std::string& /*packageMask*/) {
    g_mainMask = mainMask;
}

std::string MainMask() { return g_mainMask; }

std::vector<std::string> ListMasks() {
    std::vector<std::string> masks = {g_mainMask};
    masks.insert(masks.end(), kUnitMasks.begin(), kUnitMasks.end());
    return masks;
}

bool DirNameLess(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(FoldAscii(a[i]));
        auto y = static_cast<unsigned char>(FoldAscii(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    // Same letters but for case: raw bytes decide, so the order never depends on the sort.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) {
                                            return static_cast<unsigned char>(x) <
                                                   static_cast<unsigned char>(y);
                                        });
}

void TDirString::SetDirectory(const std::string& dir) {
    if (dir == Directory) return;
    Directory = dir;
    if (Directory.empty())
        Clear();
    else
        Scan();
}

void TDirString::Scan() {
    if (Directory.empty()) return;
    names_.clear();
    readOnly_.clear();
    std::string dir = Directory;
    if (dir.back() != '/') dir += '/';
    for (const std::string& mask : ListMasks()) {
        const std::string ext = UpperAscii(LastThree(mask));
        auto found = Search(dir, mask, [&](const std::string& name, const struct stat& st) {
            if (name[0] == '.' && !(SearchAttr & kAttrHidden)) return false;
            // Regular files only: a directory is no source, and a pipe or device would
            // block or never end when read.
            if (!S_ISREG(st.st_mode)) return false;
            if (UpperAscii(LastThree(name)) != ext) return false;
            const bool readOnly = (st.st_mode & S_IWUSR) == 0;
            if (readOnly && !(SearchAttr & kAttrReadOnly)) {
                readOnly_.push_back(name);
                return false;
            }
            return true;
        });
        names_.insert(names_.end(), found.begin(), found.end());
    }
    for (auto* list : {&names_, &readOnly_}) {
        std::sort(list->begin(), list->end(), DirNameLess);
        // A name found by two masks is still one file.
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
}

int TDirString::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::string& s = names_[i];
        if (s.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < s.size() && same; ++k) same = FoldAscii(s[k]) == FoldAscii(name[k]);
        if (same) return static_cast<int>(i);
    }
    return -1;
}

bool CopyFilesByMask(const std::string& mask, const std::string& destDir,
                     std::vector<std::string>* failures) {
    // Only the name part is a pattern: a directory called "a*b" or "[x]" is just that.
    auto slash = mask.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);
    auto found = Search(dir, pattern, [](const std::string& name, const struct stat& st) {
        return name[0] != '.' && S_ISREG(st.st_mode);
    });
    if (found.empty()) return false;
    std::sort(found.begin(), found.end(), DirNameLess);
    for (const std::string& name : found) {
        std::string error;
        if (CopyFileUTF8Blocks(dir + name, destDir, &error) < 0 && failures)
            failures->push_back(error);
    }
    return true;
}

}  // namespace kes
