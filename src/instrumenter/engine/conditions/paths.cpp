#include "instrumenter/engine/conditions/paths.h"

#include <exception>
#include <vector>

#include "instrumenter/engine/state/state.h"

namespace kes {

namespace {

// Replaces From by To until none is left (each turn shortens the text, so this ends).
std::string ReplaceUntilGone(std::string s, const std::string& from, const std::string& to) {
    if (s.size() < 2) return s;
    // A new match can begin at most one character before the replaced one (2-character texts).
    for (auto p = s.find(from); p != std::string::npos; p = s.find(from, p > 0 ? p - 1 : 0))
        s.replace(p, from.size(), to);
    return s;
}

std::string TrimLeading(const std::string& s, char c) {
    auto p = s.find_first_not_of(c);
    return p == std::string::npos ? std::string() : s.substr(p);
}

std::string TrimTrailing(const std::string& s, char c) {
    auto p = s.find_last_not_of(c);
    return p == std::string::npos ? std::string() : s.substr(0, p + 1);
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// B of the resolution: the project directory without its final "/" characters.
std::string BaseDir(const EngineState& e) { return TrimTrailing(e.ProjectDir, '/'); }

// Text before the last "/" whose 1-based position is at least MinPos; the text itself when
// there is none.
std::string CutBeforeLastSlash(const std::string& s, std::size_t minPos) {
    auto p = s.rfind('/');
    if (p == std::string::npos || p + 1 < minPos) return s;
    return s.substr(0, p);
}

// First Step ("./" or "../") that is a whole path step: at the start or after a "/". The
// same letters ending a name ("v1./", "x../") are part of that name.
std::size_t FindStep(const std::string& t, const char* step) {
    for (auto p = t.find(step); p != std::string::npos; p = t.find(step, p + 1))
        if (p == 0 || t[p - 1] == '/') return p;
    return std::string::npos;
}

void MakeAbsolute(const EngineState& e, std::string& p) {
    if (p.size() < 2 || p[0] == '/' || p.compare(0, 2, "$(") == 0) return;
    std::string dir = e.ProjectDir;
    if (dir.empty() || dir.back() != '/') dir += '/';
    p = dir + p;
}

}  // namespace

std::string TrimLeadingBlanks(const std::string& s) { return TrimLeading(s, ' '); }
std::string TrimTrailingBlanks(const std::string& s) { return TrimTrailing(s, ' '); }

std::string TrimBlanks(const std::string& s) {
    std::string t = s;
    std::size_t a = 0;
    while (t.size() - a > 1 && t[a] == ' ') ++a;
    t.erase(0, a);
    while (t.size() > 1 && t.back() == ' ') t.pop_back();
    if (t == " ") t.clear();
    return t;
}

std::string CollapseBlanks(const std::string& s) { return ReplaceUntilGone(s, "  ", " "); }
std::string TrimLeadingColons(const std::string& s) { return TrimLeading(s, ':'); }
std::string TrimTrailingColons(const std::string& s) { return TrimTrailing(s, ':'); }
std::string TrimTrailingSlashes(const std::string& s) { return TrimTrailing(s, '/'); }
std::string CollapseSemicolons(const std::string& s) { return ReplaceUntilGone(s, ";;", ";"); }

std::string CollapseSlashes(const std::string& s) {
    std::string t = s;
    if (t.size() < 2) return t;
    // A leading "//" stops the work, whatever follows.
    for (auto p = t.find("//"); p != std::string::npos && p > 0; p = t.find("//")) t.erase(p, 1);
    return t;
}

// Until none is left, so that no item of a list keeps a "/" in front of its ":".
std::string DropSlashBeforeColon(const std::string& s) { return ReplaceUntilGone(s, "/:", ":"); }

std::string NormalizePathList(const std::string& s) {
    std::string t = TrimLeadingBlanks(s);
    t = TrimLeadingColons(t);
    t = TrimTrailingBlanks(t);
    t = CollapseSemicolons(t);
    t = TrimTrailingColons(t);
    t = TrimTrailingSlashes(t);
    return DropSlashBeforeColon(t);
}

std::string ResolveOutputDir(const std::string& expandedSetting, const std::string& projectDir) {
    std::string o = TrimTrailingSlashes(CollapseSlashes(expandedSetting));
    if (o.empty()) o = TrimTrailingSlashes(CollapseSlashes(projectDir));
    return o;
}

std::int32_t ResolvePath(EngineState& e, std::string& path) {
    try {
        std::string t = path;
        if (t.size() < 2) {
            if (t != ".") return 0;
            t = e.ProjectDir;
        }
        const std::string b = BaseDir(e);
        if (t.compare(0, 3, "../") == 0) {
            std::string head = b.find('/') == std::string::npos ? b : CutBeforeLastSlash(b, 1);
            t = head + t.substr(2);
        } else if (t.compare(0, 2, "./") == 0) {
            t = b + t.substr(1);
        }
        // Each further "../" takes the directory name before it along, with that name's "/".
        for (auto p = FindStep(t, "../"); p != std::string::npos; p = FindStep(t, "../")) {
            t.erase(p, 3);
            if (p < 2) continue;
            for (std::size_t j = p - 2;; --j) {
                const char c = t[j];
                t.erase(j, 1);
                if (c == '/' || j == 0) break;
            }
        }
        for (auto p = FindStep(t, "./"); p != std::string::npos; p = FindStep(t, "./")) t.erase(p, 2);
        if (t == "..")
            t = CutBeforeLastSlash(b, 2);
        else if (t == ".")
            t = b;
        path = t;
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

std::int32_t ResolvePathList(EngineState& e, std::string& list) {
    if (list.find(':') == std::string::npos) {
        std::string p = list;
        std::int32_t rc = ResolvePath(e, p);
        MakeAbsolute(e, p);
        list = p;
        return rc;
    }
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        auto colon = list.find(':', start);
        std::string item = list.substr(start, colon == std::string::npos ? std::string::npos
                                                                         : colon - start);
        items.push_back(start == 0 ? item : TrimLeadingBlanks(item));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::int32_t rc = ResolvePath(e, items[i]);
        if (rc < 0) return rc;
        MakeAbsolute(e, items[i]);
        if (i > 0) joined += ':';
        joined += items[i];
    }
    list = joined;
    return 0;
}

void RemoveFromInList(EngineState& e, const std::string& name) {
    const std::string n = LowerAscii(name);
    for (std::size_t i = e.InList.size(); i-- > 0;)
        if (LowerAscii(e.InList[i]) == n) e.InList.erase(e.InList.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace kes
