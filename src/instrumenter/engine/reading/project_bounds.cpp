/*
 * Decides which files a run may write by comparing real paths against the resolved project and
 * search directories, caching each resolution and each no-link finding in EngineState for the run.
 * Files that are no links are resolved through their cached directory plus their name. SourceKind
 * and HeadMarked judge, by name and by first lines, whether a file is a source and whether it
 * carries the header.
 */
#include "instrumenter/engine/reading/project_bounds.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/state/state.h"
#include "support/text_stream.h"

namespace kes {

bool PathBelow(const std::string& path, const std::string& dir) {
    if (dir.empty()) return false;
    // The root holds every absolute path; otherwise the boundary check matters: with dir "/a/b",
    // both "/a/b/c" and "/a/b" are below it, but "/a/bc" is not.
    if (dir == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

std::string RealPathOf(const std::string& path) {
    if (path.empty()) return std::string();
    // A null buffer makes realpath allocate the result, which is freed here after copying.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::string();
    std::string out = real;
    std::free(real);
    return out;
}

namespace {

// The real path of a file that is no link: its directory's and its own name. Every component
// of a path walked for every file of a directory costs a call each; the directory's are known.
std::string RealPathInDir(EngineState& e, const std::string& path) {
    const auto slash = path.rfind('/');
    // With no directory part, a directory path ending in "/", or a "." or ".." leaf, the whole
    // path goes to realpath.
    if (slash == std::string::npos || slash + 1 == path.size()) return RealPathOf(path);
    const std::string leaf = path.substr(slash + 1);
    if (leaf == "." || leaf == "..") return RealPathOf(path);
    if (!KnownNoLink(e, path)) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return std::string();
        // A link may point anywhere, so only a file that is no link takes the shortcut.
        if (S_ISLNK(st.st_mode)) return RealPathOf(path);
        NoteNoLink(e, path);
    }
    // Ends with "/": resolved whole, once.
    const std::string& dir = RealPathOf(e, path.substr(0, slash + 1));
    if (dir.empty()) return std::string();
    // Example: "src/a.pas" with "src/" resolving to "/home/p/src" gives "/home/p/src/a.pas"; a
    // directory resolving to "/" gives "/a.pas".
    return (dir == "/" ? dir : dir + "/") + leaf;
}

}  // namespace

const std::string& RealPathOf(EngineState& e, const std::string& path) {
    static const std::string none;
    auto& known = e.Walker.Bounds.Known;
    if (const auto it = known.find(path); it != known.end()) return it->second;
    std::string real = RealPathInDir(e, path);
    // A path that does not resolve now may do so later in the run.
    if (real.empty()) return none;
    return known.emplace(path, std::move(real)).first->second;
}

bool KnownNoLink(const EngineState& e, const std::string& path) {
    return e.Walker.Bounds.NoLinks.count(path) != 0;
}

void NoteNoLink(EngineState& e, const std::string& path) { e.Walker.Bounds.NoLinks.insert(path); }

const std::vector<std::string>& ProjectRealDirs(EngineState& e) {
    auto& cache = e.Walker.Bounds;
    std::string key = e.ProjectDir;
    for (const std::string& d : e.SearchDirs) key += '\n' + d;
    // Dirs is rebuilt whenever the project or search directories change; an empty result is built
    // again on each call.
    if (cache.Key == key && !cache.Dirs.empty()) return cache.Dirs;
    cache.Key = key;
    cache.Dirs.clear();
    auto add = [&](const std::string& dir) {
        const std::string& real = RealPathOf(e, dir);
        if (!real.empty()) cache.Dirs.push_back(real);
    };
    add(e.ProjectDir);
    for (const std::string& d : e.SearchDirs) add(d);
    return cache.Dirs;
}

bool InsideProject(EngineState& e, const std::string& path) {
    const std::string real = RealPathOf(e, path);
    if (real.empty()) return false;
    for (const std::string& dir : ProjectRealDirs(e))
        if (PathBelow(real, dir)) return true;
    return false;
}

bool SourceKind(const EngineState& e, const std::string& name) {
    const auto slash = e.ProjectPath.rfind('/');
    // The project file counts whatever its extension: its name is compared with the part of
    // ProjectPath after the last "/".
    if (!e.ProjectPath.empty() && name == e.ProjectPath.substr(slash == std::string::npos ? 0 : slash + 1))
        return true;
    const auto dot = name.rfind('.');
    // A leading dot is no extension, so a name of ".pas" alone is not a source.
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto lower = [](std::string s, const char* fallback) {
        if (s.empty()) s = fallback;
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    // The walk's masks, and what includes are called in practice.
    for (const char* kind : {".pas", ".pp", ".p", ".inc"})
        if (ext == kind) return true;
    // An empty MainExt or PackageExt falls back to ".lpr" or ".lpk"; both sides are compared in
    // lower case.
    return ext == lower(e.MainExt, ".lpr") || ext == lower(e.PackageExt, ".lpk");
}

bool HeadMarked(const std::string& path) {
    // A cheap look first: most files of a directory are no sources, some are large.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string start(8192, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(in.gcount()));
    const bool utf16 = start.size() >= 2 && static_cast<unsigned char>(start[0]) == 0xFF &&
                       static_cast<unsigned char>(start[1]) == 0xFE;
    // UTF-16 LE text, marked by its FF FE start, cannot be searched byte by byte and always goes
    // on to the full read below.
    if (!utf16 && start.find(kIfdefProfile) == std::string::npos) return false;
    TTextStream s(path, kTextRead);
    // A UTF-16 BE file is never taken as marked.
    if (s.Status == kTextOpenFailed || s.Status == kTextUTF16BE) return false;
    std::string lines[2];
    // A file with fewer than two lines leaves the missing ones empty.
    for (std::string& line : lines)
        if (!s.Eof()) s.ReadLn(line);
    return CarriesHeader(lines[0], lines[1]);
}

}  // namespace kes
