/*
 * Derives the project's names, extensions and file masks from its path, checks for profile.ini,
 * deletes files with a log line, and runs the worker that writes the run log's header and summary.
 * All output goes through LogLine, which drops lines when no log filer is attached. LogError adds
 * "*** " and counts into ErrorCount, which RunWorker resets and WriteSummary reports. RunWorker
 * builds the log path from ProjectDir, so SetUpProjectNames has to run first.
 */
#include "instrumenter/engine/walker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "instrumenter/engine/run_log.h"
#include "instrumenter/engine/state.h"

namespace kes {

// Lines are silently dropped while no LogFiler is attached, so callers can log before any log is
// open.
void LogLine(EngineState& e, const std::string& Line) {
    if (e.LogFiler) e.LogFiler->WriteLogLine(Line);
}

// Each call adds one to ErrorCount, and the "*** " prefix marks the line as an error in the log.
void LogError(EngineState& e, const std::string& Text) {
    LogLine(e, "*** " + Text);
    ++e.ErrorCount;
}

namespace {

std::string FileNamePart(const std::string& path) {
    const auto p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// The trailing slash is kept: "/a/b/p.lpr" gives "/a/b/", and a bare name gives "".
std::string DirPart(const std::string& path) {
    const auto p = path.rfind('/');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// Only the file name is searched, so "/a.b/p" gives "" and not ".b/p". The dot is kept: "p.lpr"
// gives ".lpr".
std::string ExtPart(const std::string& path) {
    const std::string name = FileNamePart(path);
    const auto p = name.rfind('.');
    return p == std::string::npos ? std::string() : name.substr(p);
}

// Only ASCII a–z are changed; all other bytes pass through unchanged.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void WriteSummary(EngineState& e) {
    LogLine(e, "");
    LogLine(e, " " + std::to_string(e.MeasuredCount) + "  methods instrumented !");
    // The error line is written only when at least one error or warning was counted.
    if (e.ErrorCount > 0) LogLine(e, " No of errors/warnings: " + std::to_string(e.ErrorCount));
}

}  // namespace

void SetUpProjectNames(EngineState& e) {
    std::string name = FileNamePart(e.ProjectPath);
    const std::string ext = ExtPart(e.ProjectPath);
    const std::string up = Upper(ext);
    // The comparison is on the upper-cased extension, so "P.DPR" and "p.dpr" both select the
    // .dpr/.dpk pair.
    if (up == ".DPR") {
        e.MainExt = ".dpr";
        e.PackageExt = ".dpk";
        e.Walker.MainMask = "*.dpr";
        e.Walker.PackageMask = "*.dpk";
    } else {
        e.MainExt = ".lpr";
        e.PackageExt = ".lpk";
        // An extension other than .dpr or .lpr keeps the .lpr/.lpk extensions, but both masks
        // become "*".
        e.Walker.MainMask = up == ".LPR" ? "*.lpr" : "*";
        e.Walker.PackageMask = up == ".LPR" ? "*.lpk" : "*";
    }
    // ext is a suffix of the same name, so the cut is always in range: "/a/p.lpr" gives "p", and
    // "/a/p" gives "p".
    e.ProjectName = name.substr(0, name.size() - ext.size());
    e.ProjectDir = DirPart(e.ProjectPath);
    // A bare "p.lpr" has an empty DirPart, which becomes "/". A non-empty DirPart already ends in
    // "/".
    if (e.ProjectDir.empty() || e.ProjectDir.back() != '/') e.ProjectDir += '/';
    if (e.ExePathSetting.empty()) e.ExePathSetting = e.ProjectDir;
}

bool ProfileIniExists(EngineState& e) {
    if (e.OutputDir.empty()) return false;
    struct stat st {};
    return ::stat((e.OutputDir + "/profile.ini").c_str(), &st) == 0;
}

void DeleteWithLog(EngineState& e, const std::string& Path) {
    struct stat st {};
    // lstat means a dangling symbolic link still counts as existing, and unlink removes the link
    // itself. A missing path logs nothing.
    if (::lstat(Path.c_str(), &st) != 0) return;
    if (::unlink(Path.c_str()) == 0) {
        LogLine(e, "Deleted " + Path);
    } else {
        LogError(e, "Could not delete " + Path + ": " + std::strerror(errno));
    }
}

bool RunWorker(EngineState& e, int mode) {
    e.Walker.Stopped = false;
    e.ThreadSeen = false;
    e.ErrorCount = 0;
    // Returns false with nothing logged when no filer is attached or profile.log in ProjectDir
    // cannot be opened. The counters above are already reset by then.
    if (!e.LogFiler || !e.LogFiler->OpenLog(e.ProjectDir + "profile.log")) return false;
    LogLine(e, "Executing:");
    LogLine(e, "");
    LogLine(e, "  " + e.P1 + " " + e.P2 + " " + e.P3);
    LogLine(e, "");
    LogLine(e, mode == 1 ? " Cleaning:" : "Instrumenting:");
    LogLine(e, "==============");
    WriteSummary(e);
    e.LogFiler->CloseLog();
    return true;
}

}  // namespace kes
