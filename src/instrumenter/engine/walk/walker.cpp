#include "instrumenter/engine/walk/walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "instrumenter/engine/walk/backups.h"
#include "instrumenter/engine/conditions/include_files.h"
#include "instrumenter/engine/state/log_lines.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/walk/package_unit.h"
#include "instrumenter/engine/conditions/paths.h"
#include "instrumenter/engine/structure/proc_list.h"
#include "instrumenter/engine/reading/project_bounds.h"
#include "instrumenter/engine/walk/run_lock.h"
#include "instrumenter/engine/state/run_log.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/walk/unit_driver.h"
#include "instrumenter/engine/conditions/file_names.h"
#include "instrumenter/engine/walk/file_limits.h"
#include "instrumenter/engine/reading/inserted_text_removal.h"
#include "instrumenter/engine/reading/source_commit.h"
#include "support/dir_list.h"
#include "support/ini_tools.h"
#include "support/message_box.h"
#include "support/safe_save.h"
#include "support/text_stream.h"
#include "support/utf8_stream.h"

namespace kes {

namespace {

// Every box of a run goes through here: a failed run without one gets one at its end.
void RunBox(EngineState& e, const std::string& text, TMessageStyle style) {
    e.Walker.BoxShown = true;
    ShowMessageBox(text, 1, style);
}

void WriteSummary(EngineState& e) {
    LogLine(e, "");
    LogLine(e, " " + std::to_string(e.MeasuredCount) + "  methods instrumented !");
    if (e.ErrorCount > 0) LogLine(e, " No of errors/warnings: " + std::to_string(e.ErrorCount));
}

// The text after the last ": " of a failure text (the system's message).
std::string Reason(const std::string& errorText) {
    const auto p = errorText.rfind(": ");
    return p == std::string::npos ? errorText : errorText.substr(p + 2);
}

// A file of the run itself could not be written: a "***" line (counted), a box, a failed run.
void ReportOutputFailure(EngineState& e, const std::string& text) {
    LogError(e, text);
    RunBox(e, text, TMessageStyle::smsCritical);
    e.RunFailed = true;
}

// The procedure list is saved, and profile.ini stamped, while the log is still open: a
// failure is told before the summary. Stamp false: profile.ini failed already in this run.
void SaveRunFiles(EngineState& e, bool stamp) {
    if (!e.ProcListStream) return;  // not instrumenting, or the walk never began
    if (e.ProcListStream->Save() != kSaveOk)
        ReportOutputFailure(e, "Cannot write the procedure list " + e.ProcListStream->FileName + ": " +
                                   Reason(e.ProcListStream->ErrorText));
    e.ProcListStream.reset();
    if (stamp && ProfileIniExists(e) && !WriteProjectSetting("PROFDATE", e.ProfDateText))
        ReportOutputFailure(e, "Cannot write the time stamp to " + ProjectSettingsFile());
}

// A log that lost lines cannot tell what happened: the caller is told instead.
void CloseRunLog(EngineState& e) {
    if (!e.LogFiler) return;
    e.LogFiler->CloseLog();
    if (!e.LogFiler->WriteFailed()) return;
    RunBox(e, "Cannot write the run log " + e.LogFiler->FileName() + ": " + e.LogFiler->ErrorText(),
           TMessageStyle::smsCritical);
    e.RunFailed = true;
}

// The walk ends here: what it made is saved, the log closed with what it holds; a run that
// ends early has failed.
bool EndRun(EngineState& e, bool result) {
    e.Walker.Stopped = true;
    e.RunFailed = true;
    SaveRunFiles(e, true);
    CloseRunLog(e);
    return result;
}

std::vector<std::string> SplitColons(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const auto p = text.find(':', start);
        items.push_back(text.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return items;
}

std::string JoinColons(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ':';
        out += items[i];
    }
    return out;
}

// An element of blanks only names no directory: without this "/" (the root) would be walked.
bool BlankElement(const std::string& s) { return TrimBlanks(s).empty(); }

std::vector<std::string> MeasurementFiles(const EngineState& e) {
    return {"ticlink.pas", "ticlive.pas", "ticlive.lfm", "ticbundl.lpk", e.Is64Bit ? "libticmeter64.so" : "libticmeter.so"};
}

// The run's one output directory (the same as InitEngine's).
std::string OutputBase(const EngineState& e) { return ResolveOutputDir(e.OutputDir, e.ProjectDir); }

struct FileHead {
    bool ok = false;
    std::int64_t size = 0;
    std::string line1, line2;
};

FileHead ReadHead(const std::string& path) {
    FileHead h;
    // True: the lines are those of the whole file.
    auto take = [&h](TTextStream& s) {
        h = FileHead{};
        if (s.Status == kTextOpenFailed) return true;
        h.ok = true;
        h.size = s.FileSize;
        if (!s.Eof()) s.ReadLn(h.line1);
        if (!s.Eof()) s.ReadLn(h.line2);
        return s.TextSize == s.FileSize || s.ReadPos + 4 <= s.TextSize;
    };
    // The first bytes hold both lines of almost every file: the whole file is read only when
    // it is processed.
    TTextStream head(path, std::size_t(16384));
    if (take(head)) return h;
    TTextStream whole(path, kTextRead);
    take(whole);
    return h;
}

// A Free Pascal program in a plain source file (x.pp, x.pas): the project's file is the
// program, the other files of these extensions are units.
bool SourceProject(const EngineState& e) {
    const std::string ext = LowerAsciiText(ExtensionPart(e.ProjectPath));
    return ext == ".pp" || ext == ".pas";
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat x {}, y {};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

// Once per file and run; not counted: a read-only file is the user's choice.
void ReportReadOnly(EngineState& e, const std::string& path) {
    auto& seen = e.Walker.ReadOnlyReported;
    if (std::find(seen.begin(), seen.end(), path) != seen.end()) return;
    seen.push_back(path);
    LogLine(e, "*** File " + path + " is read-only: not processed");
}

// A file that would be processed but must not be rewritten. True: skip it (reported).
bool SkipReadOnly(EngineState& e, int mode, const std::string& path, const FileHead& head) {
    if (SourceWritable(e, path)) return false;
    // Cleaning leaves a file without the header alone anyway.
    if (mode == 1 && !CarriesHeader(head.line1, head.line2)) return true;
    ReportReadOnly(e, path);
    if (mode == 1) e.Walker.NotWhole.insert(path);
    return true;
}

// A listed file whose real path lies outside the project's directories (a link leading out)
// is never written. True: skip it (reported where it matters).
bool SkipOutside(EngineState& e, int mode, const std::string& path, const FileHead& head) {
    if (InsideProject(e, path)) return false;
    const bool marked = CarriesHeader(head.line1, head.line2);
    if (mode == 1 && !marked) return true;
    if (!e.Walker.OutsideReported.insert(path).second) return true;
    const std::string real = RealPathOf(e, path);
    if (mode == 1) {
        LogError(e, "File " + path + " (" + real + ") lies outside the project's directories: not cleaned");
        e.Walker.NotWhole.insert(path);
    } else {
        LogError(e, "File " + path + " (" + real + ") lies outside the project's directories: not processed, its " +
                        "routines are not measured; to measure them add " + DirectoryPart(real) +
                        " to the search path");
    }
    return true;
}

bool ProfileNoHead(const FileHead& head) {
    return UpperAsciiText(head.line1).find("//PROFILE-NO") != std::string::npos ||
           UpperAsciiText(head.line2).find("//PROFILE-NO") != std::string::npos;
}

std::string MaskText() {
    std::string out;
    for (const std::string& m : ListMasks()) {
        if (m == "*") continue;
        if (!out.empty()) out += ", ";
        out += m;
    }
    return out;
}

// A run with nothing to work on says so, in the log and in a box.
void ReportNothingProcessed(EngineState& e, const std::string& text) {
    e.RunFailed = true;
    LogError(e, text);
    RunBox(e, text, TMessageStyle::smsWarning);
}

// False at the first key that could not be written (the rest would fail alike).
bool WriteMeasureOptions(EngineState& e) {
    auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
    // One save for all of them: the file never holds half of a run's options.
    return WriteProjectSettings({
        {"INHERITED", flag(e.OptInherited)},
        {"MULTIDLL", flag(e.OptMultiDpr)},
        {"AUTOSTART", e.OptAutoStart ? "1" : "2"},
        {"THREADS", flag(e.OptThreads)},
        {"MAINTHREADONLY", flag(e.OptMainThreadOnly && e.OptThreads)},
        {"MINIMAX", flag(e.OptMiniMax)},
        {"CALLGRAPH", flag(e.OptCallGraph)},
        // The results carry the project's name, whatever the executable is called.
        {"RESULTNAME", e.ProjectName},
    });
}

void CleaningDeletions(EngineState& e) {
    const std::string out = OutputBase(e);
    const std::string base = out + "/" + e.ProjectName + ".";
    for (const char* ext : {"txt", "tx2", "tx3", "nev"}) DeleteWithLog(e, base + ext);
    DeleteWithLog(e, out + "/ticroster.asc");
    DeleteWithLog(e, out + "/profile.ini");
    std::vector<std::string> history;
    if (DIR* d = ::opendir((out + "/").c_str())) {
        while (dirent* ent = ::readdir(d)) {
            const std::string name = ent->d_name;
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".hst") != 0) continue;
            history.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(history.begin(), history.end(), DirNameLess);
    for (const std::string& name : history) {
        const std::string path = out + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)
            continue;
        DeleteWithLog(e, path);
    }
}

}  // namespace

void SetUpProjectNames(EngineState& e) {
    std::string name = FileNamePart(e.ProjectPath);
    const std::string ext = ExtensionPart(e.ProjectPath);
    const std::string up = UpperAsciiText(ext);
    if (up == ".DPR" || up == ".DPK") {
        e.MainExt = ".dpr";
        e.PackageExt = ".dpk";
        e.Walker.MainMask = "*.dpr";
        e.Walker.PackageMask = "*.dpk";
    } else {
        e.MainExt = ".lpr";
        e.PackageExt = ".lpk";
        e.Walker.MainMask = up == ".LPR" ? "*.lpr" : "*";
        e.Walker.PackageMask = up == ".LPR" ? "*.lpk" : "*";
    }
    SetMasks(e.Walker.MainMask, e.Walker.PackageMask);
    e.ProjectName = name.substr(0, name.size() - ext.size());
    e.ProjectDir = DirectoryPart(e.ProjectPath);
    if (e.ProjectDir.empty() || e.ProjectDir.back() != '/') e.ProjectDir += '/';
    if (e.ExePathSetting.empty()) e.ExePathSetting = e.ProjectDir;
}

bool ProfileIniExists(EngineState& e) {
    struct stat st {};
    return ::stat((OutputBase(e) + "/profile.ini").c_str(), &st) == 0;
}

void DeleteWithLog(EngineState& e, const std::string& Path) {
    struct stat st {};
    if (::lstat(Path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) return;  // a directory of that name is no file of ours
    if (::unlink(Path.c_str()) == 0) {
        LogLine(e, "Deleted " + Path);
    } else {
        LogError(e, "Could not delete " + Path + ": " + std::strerror(errno));
    }
}

std::int64_t ProbeFreeSpace(EngineState& e, const std::string& Dir, std::int64_t Length) {
    std::string dir = Dir;
    if (dir.empty() || dir.back() != '/') dir += '/';
    // A fresh name: an existing file of the user's is never opened, let alone replaced.
    int fd = -1;
    std::string probe;
    for (int tries = 0; tries < 1000 && fd < 0; ++tries) {
        ++e.Walker.ProbeCounter;
        probe = dir + "R$R$R$" + std::to_string(e.Walker.ProbeCounter);
        fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_LARGEFILE, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return 0;
    struct statvfs during {};
    std::int64_t reserved = Length;
    // Real blocks, not a sparse hole: the probe must fail when the space is not there.
    if (Length < 0 || ::posix_fallocate64(fd, 0, static_cast<off64_t>(Length) + 2048) != 0) reserved = 0;
    const bool measured = ::fstatvfs(fd, &during) == 0 && during.f_frsize > 0;
    ::close(fd);
    ::unlink(probe.c_str());
    if (e.Walker.ProbeWaitMs <= 0) return reserved;
    // Wait until the probe's blocks are free again, at most ProbeWaitMs: on most file systems
    // they are back once the file is closed and unlinked. Half of them back is enough (the
    // probe takes twice the file, the rewrite needs its size); the rest is slack for other
    // writers on the same disk. Without a measurement the whole time is waited.
    const auto wait = std::chrono::milliseconds(e.Walker.ProbeWaitMs);
    if (!measured) {
        std::this_thread::sleep_for(wait);
        return reserved;
    }
    const auto freeBlocks = [](const struct statvfs& v) { return static_cast<std::int64_t>(v.f_bfree); };
    // The blocks the probe holds, from its length: one measurement less per file.
    const std::int64_t block = static_cast<std::int64_t>(during.f_frsize);
    const std::int64_t taken = reserved > 0 ? (reserved + 2048 + block - 1) / block : 0;
    // With the probe's blocks still held there is room for the rewrite already: no need to wait.
    if (static_cast<std::int64_t>(during.f_bavail) >= taken) return reserved;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (taken > 0 && std::chrono::steady_clock::now() < deadline) {
        struct statvfs now {};
        if (::statvfs(dir.c_str(), &now) == 0 && freeBlocks(now) - freeBlocks(during) >= (taken + 1) / 2) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return reserved;
}

namespace {

// The file an IN path names, found as the compiler finds it: "\" separates directories too,
// a relative path counts from the project directory, and the path is tried as written, in
// lower case and in upper case. The result is tidied ("./", "../" and doubled "/" resolved),
// so that it equals the name under which the walk meets the same file.
std::string InPathFile(EngineState& e, const std::string& entry) {
    const std::string path = FixSeparators(entry);
    const bool absolute = path[0] == '/';
    std::string first;
    for (const std::string& v : CaseVariants(path)) {
        std::string p = CollapseSlashes(absolute ? v : e.ProjectDir + v);
        ResolvePath(e, p);
        if (first.empty()) first = p;
        if (PlainFileExists(p)) return p;
    }
    return first;
}

}  // namespace

void DprUsesFiles(EngineState& e) {
    std::vector<std::string> list;
    {
        std::size_t start = 0;
        const std::string& u = e.UsesText;
        for (;;) {
            const auto p = u.find(',', start);
            list.push_back(TrimBlanks(u.substr(start, p == std::string::npos ? std::string::npos : p - start)));
            if (p == std::string::npos) break;
            start = p + 1;
        }
    }
    e.UsesText.clear();
    for (std::string& entry : list) {
        const auto p = UpperAsciiText(entry).find(" IN");
        if (p != std::string::npos) entry = TrimBlanks(entry.substr(p + 3));
    }
    for (std::string& entry : list) {
        auto q = entry.find('\'');
        if (q != std::string::npos) entry = TrimBlanks(entry.substr(q + 1));
        q = entry.find('\'');
        if (q != std::string::npos) entry = TrimBlanks(entry.substr(0, q));
    }
    for (std::string& entry : list) {
        if (entry.empty()) continue;
        // The forms of other systems stay as they are.
        if ((entry.size() >= 2 && entry[1] == ':') || entry.compare(0, 2, "//") == 0) continue;
        entry = InPathFile(e, entry);
    }
    for (std::size_t i = list.size(); i-- > 0;)
        if (list[i].empty() || !PlainFileExists(list[i])) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    for (std::size_t i = list.size(); i-- > 1;) {
        const std::string me = UpperAsciiText(list[i]);
        for (std::size_t j = 0; j < i; ++j)
            if (UpperAsciiText(list[j]) == me) {
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
    e.InList = std::move(list);
}

std::int32_t ProcessFile(EngineState& e, const std::string& FileName, std::uint8_t Mode, bool First) {
    ResetGiveUp(e);
    const ProcListMark listMark = MarkProcList(e);
    e.IncludeLevel = 0;
    e.Reader.HeldLine = false;
    e.Reader.PushbackLine.clear();
    e.Reader.HeaderPending = false;
    e.LineCounter[0] = 0;
    e.FileNames[0] = FileName;
    if (e.IncFiler) {
        e.IncFiler->Untouched.fill(false);
        e.IncFiler->UntouchedEntries = 0;
    }

    std::string backup, scratch, bom;
    std::int32_t trim = 0;
    bool utf16 = false, hasBom = false;
    std::int32_t r = OpenSourcePair(e, FileName, backup, true, bom, trim, utf16, hasBom, 0);
    if (r == kErrOpenFailed) return kFilePutBack;  // logged, the file is back
    if (r == kErrReadOnly) return kFilePutBack;    // logged, never touched
    if (r < 0) return r;
    r = OpenSourcePair(e, FileName, scratch, false, bom, trim, utf16, hasBom, 1);
    if (r < 0) {
        CloseSourceLevel(e, 0, false);
        return r;
    }
    e.CleanMode = Mode == 1;

    const std::string name = FileNamePart(FileName);
    e.CurrentFileDir = DirectoryPart(FileName);
    const std::string ext = LowerAsciiText(ExtensionPart(FileName));
    const std::string unitName = name.substr(0, name.size() - ext.size());
    const bool program = ext == e.MainExt || (SourceProject(e) && SameFile(FileName, e.ProjectPath));
    const std::uint8_t kind = ext == e.PackageExt ? kKindPackage : program ? kKindProgram : kKindUnit;
    LogLine(e, "   --- " + name);

    std::int32_t result = kFileDone;
    try {
        if (e.CleanMode && kind != kKindProgram) {
            result = CleanSource(e);
        } else {
            result = ProcessUnit(e, kind, unitName, Mode, First);
            if (result == kUnitNoHeader) result = kFilePutBack;
        }
    } catch (const std::exception& ex) {
        GiveUpFile(e, "*** Error while processing " + name + ": " + ex.what() + " (file put back unchanged)");
    } catch (...) {
        GiveUpFile(e, "*** Error while processing " + name + " (file put back unchanged)");
    }
    CheckFileLimits(e, name);
    // A lost run log would hide what happened to the sources: stop, with the file put back.
    if (e.LogFiler && e.LogFiler->WriteFailed()) GiveUpFile(e, "", true);

    if (FileGivenUp(e) || result == kFilePutBack || result < 0) {
        RestoreOpenLevels(e);
        RollBackProcList(e, listMark);
        if (FileGivenUp(e) && e.Reader.GiveUpStopsRun) return kErrGivenUpStop;
        return result < 0 ? result : kFilePutBack;
    }
    // The driver may stop before the end (a text after the final "end."): what is left is
    // copied unchanged, so no file is ever cut short.
    try {
        std::string line;
        while (!AtEndOfSource(e)) {
            ReadRawLine(e, line);
            WriteSourceLine(e, line);
        }
    } catch (...) {
        GiveUpFile(e, "*** Error while processing " + name + " (file put back unchanged)");
    }
    if (FileGivenUp(e)) {
        RestoreOpenLevels(e);
        RollBackProcList(e, listMark);
        return e.Reader.GiveUpStopsRun ? kErrGivenUpStop : kFilePutBack;
    }
    if (CloseSourceLevel(e, 0, true) < 0) {
        DropPendingIncludes(e.Reader);
        PutBackClosedIncludes(e);
        RollBackProcList(e, listMark);
        return kErrSaveFailed;
    }
    e.Reader.ClosedIncludes.clear();
    return kFileDone;
}

namespace {

// False: no log, so nothing may be touched; the caller has been told.
bool StartRunLog(EngineState& e) {
    e.Walker.Stopped = false;
    e.Walker.ProbeCounter = 0;
    e.RunFailed = false;
    e.Walker.ReadOnlyReported.clear();
    e.Walker.IncludeTexts.clear();
    // Links may lead elsewhere since the last run (the main window keeps its state).
    e.Walker.Bounds = {};
    if (!e.LogFiler) return false;
    const std::string log = e.ProjectDir + "profile.log";
    if (!e.LogFiler->OpenLog(log)) {
        RunBox(e, "Cannot create the run log " + log + ": " + e.LogFiler->ErrorText(), TMessageStyle::smsCritical);
        e.RunFailed = true;
        return false;
    }
    LogLine(e, "Executing:");
    LogLine(e, "");
    LogLine(e, "  " + e.P1 + " " + e.P2 + " " + e.P3);
    LogLine(e, "");
    e.ThreadSeen = false;
    e.ErrorCount = 0;
    if (!e.LogFiler->Replaced().empty())
        LogError(e, "The run log " + log + " was " + e.LogFiler->Replaced() +
                        ": replaced by a new file, nothing was written through it");
    if (!e.DirString) e.DirString = std::make_unique<TDirString>();
    e.DirString->SearchAttr = kAttrAllButReadOnly;
    SetMasks(e.Walker.MainMask, e.Walker.PackageMask);
    return true;
}

// A profiled build needs every measurement file: one that could not be copied fails the run.
void PlaceMeasurementFiles(EngineState& e, int mode) {
    const std::string out = OutputBase(e);
    std::vector<std::string> failed;
    for (const std::string& file : MeasurementFiles(e)) {
        if (mode == 0) {
            std::vector<std::string> failures;
            CopyFilesByMask(e.ProgramDir + file, out + "/", &failures);
            for (const std::string& f : failures) LogError(e, "Could not copy " + f);
            if (!failures.empty()) failed.push_back(file);
        } else {
            const std::string path = out + "/" + file;
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && ::unlink(path.c_str()) != 0)
                LogError(e, "Could not delete " + path + ": " + std::strerror(errno));
        }
    }
    if (failed.empty()) return;
    std::string names;
    for (const std::string& f : failed) names += (names.empty() ? "" : ", ") + f;
    RunBox(e, "Cannot copy the measurement files " + names + " to " + out + ": the profiled program cannot be built",
           TMessageStyle::smsCritical);
    e.RunFailed = true;
}

// The directories: the project's first, each once. Result: the list joined by ":".
std::string BuildDirectoryList(EngineState& e) {
    e.SearchDirs.clear();
    for (const std::string& element : SplitColons(e.ProjectDir + ":" + e.SearchPathSetting)) {
        if (BlankElement(element)) continue;
        std::string d = CollapseSlashes(element + "/");
        ResolvePathList(e, d);
        bool seen = false;
        for (const std::string& s : e.SearchDirs) seen = seen || s == d;
        if (!seen) e.SearchDirs.push_back(d);
    }
    return JoinColons(e.SearchDirs);
}

// False: the list cannot be created and the run ends.
bool OpenProcedureList(EngineState& e) {
    const std::string roster = OutputBase(e) + "/ticroster.asc";
    // The list's name is the run's own: a pipe or a socket in its place goes, as a link would
    // be replaced; nothing is ever written into it. A device stays, and the list is not made.
    struct stat st {};
    if (::lstat(roster.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        ::unlink(roster.c_str());
    {
        TUTF8Stream create(roster, kUtf8Write);
        create.Save();
    }
    if (!PlainFileExists(roster)) {
        const std::string out = OutputBase(e);
        LogLine(e, (DirectoryExists(out) ? "*** Directory can not be written: " : "*** Directory does not exist: ") +
                       out);
        if (out != e.ExePathSetting) LogLine(e, "   (" + e.ExePathSetting + ")");
        ++e.ErrorCount;
        return false;
    }
    LogLine(e, "Output directory for Kestrin (from ini file) :");
    LogLine(e, "   " + OutputBase(e));
    LogLine(e, "");
    e.ProcListStream = std::make_unique<TUTF8Stream>(roster, kUtf8Write);
    // The setting as stored (its variables for the measurement code), without a doubled "/".
    std::string exe = TrimTrailingSlashes(e.ExePathSetting);
    if (exe.empty()) exe = OutputBase(e);
    e.ProcListStream->WriteLn(ProcListFirstLine(exe));
    return true;
}

// First pass: the directories that exist, in order. False: one cannot be resolved (run ends).
bool CheckDirectories(EngineState& e, const std::string& dirList, std::vector<std::string>& resolved) {
    bool projectDirSeen = false;
    for (const std::string& element : SplitColons(dirList)) {
        if (BlankElement(element)) continue;
        std::string d = element + "/";
        if (d.find("!(") != std::string::npos) continue;
        d = CollapseSlashes(d);
        ResolvePathList(e, d);
        if (d == e.ProjectDir) {
            if (projectDirSeen) continue;
            projectDirSeen = true;
        }
        const std::string c = d;
        if (ResolvePathList(e, d) < 0) {
            LogError(e, "Cannnot resolve pathname: " + c);
            return false;
        }
        if (!DirectoryExists(d)) {
            if (c != d)
                LogLine(e, "*** Cannnot resolve pathname: " + c + " (Debug: " + d + ")");
            else
                LogLine(e, "*** Directory does not exist: " + d);
            LogLine(e, " ");
            ++e.ErrorCount;
            continue;
        }
        resolved.push_back(d);
    }
    return true;
}

bool PackageProject(const EngineState& e) {
    return LowerAsciiText(ExtensionPart(e.ProjectPath)) == e.PackageExt;
}

// A package gets no header lines: whether the text holds anything an instrumentation inserted.
bool PackageMarked(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find(kIfdefProfile) != std::string::npos ||
           text.find(std::string(kIfndefProfile) + ";" + std::string(kUsesElse)) != std::string::npos;
}

// The project's program file first, the other program files before the units.
void OrderFirstDirectory(EngineState& e, std::vector<std::string>& names, std::int32_t& moved) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].find(e.MainExt) == std::string::npos) continue;
        std::string n = names[i];
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
        names.insert(names.begin(), n);
        ++moved;
    }
    const std::string main = LowerAsciiText(SourceProject(e) ? FileNamePart(e.ProjectPath) : e.ProjectName + e.MainExt);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (LowerAsciiText(names[i]) != main) continue;
        std::string n = names[i];
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
        names.insert(names.begin(), n);
        break;
    }
    // A package project: the masks list no package file, so its requires clause would never
    // get the measurement package. It goes first, as a package.
    if (PackageProject(e) && PlainFileExists(e.ProjectPath)) {
        const std::string own = FileNamePart(e.ProjectPath);
        names.erase(std::remove(names.begin(), names.end(), own), names.end());
        names.insert(names.begin(), own);
        ++moved;
    }
}

struct WalkCounters {
    std::int32_t processed = 0, moved = 0, dirIndex = 0;
    std::int32_t done = 0;  // files rewritten
};

// A marked file that Clean gave up, with a "***" line saying why, still holds what Instrument
// inserted. (A file left as it is without one, such as another project's program, is not this
// run's to clean.)
void NoteNotCleaned(EngineState& e, int mode, const std::string& path, std::int32_t r, std::int32_t errorsBefore) {
    if (mode == 1 && r != kFileDone && e.ErrorCount != errorsBefore) e.Walker.NotWhole.insert(path);
}

// The files of the directory just listed that were left out as read-only and would have been
// processed.
void ReportReadOnlyListed(EngineState& e, int mode, const std::string& dirText, const WalkCounters& c) {
    for (const std::string& n : e.DirString->ReadOnlyNames()) {
        if (c.dirIndex > 1 && LowerAsciiText(n).find(e.MainExt) != std::string::npos) continue;
        const FileHead head = ReadHead(dirText + n);
        if (head.ok && ProfileNoHead(head)) continue;
        SkipReadOnly(e, mode, dirText + n, head);
    }
}

// The units the measurement units use in their interfaces: a copy among the project's sources
// would use them in turn, a circle the compiler refuses.
bool UsedByMeasurementUnits(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    const std::string unit = LowerAsciiText(fileName.substr(0, dot == std::string::npos ? fileName.size() : dot));
    for (const char* used : {"system.uitypes", "classes", "forms", "controls", "stdctrls"})
        if (unit == used) return true;
    return false;
}

// One listed file. False: the run ends.
bool HandleListedFile(EngineState& e, int mode, const std::string& dirText, const std::string& n,
                      WalkCounters& c) {
    ++c.processed;
    if (c.dirIndex > 1 && LowerAsciiText(n).find(e.MainExt) != std::string::npos) return true;
    const std::string f = dirText + n;
    if (c.processed > c.moved) RemoveFromInList(e, LowerAsciiText(f));
    const FileHead head = ReadHead(f);
    if (!head.ok) {
        LogError(e, "File " + FileNamePart(f) + " can not be opened");
        return false;
    }
    if (ProfileNoHead(head)) return true;
    if (mode == 0 && IsGeneratedPackageUnit(f, head.line1, head.line2)) {
        LogLine(e, "   " + FileNamePart(f) + ": the package's main unit, written by Lazarus: left unchanged");
        return true;
    }
    if (mode == 0 && UsedByMeasurementUnits(FileNamePart(f))) {
        LogLine(e, "   " + FileNamePart(f) + ": a unit the measurement units use: left unchanged");
        return true;
    }
    if (SkipReadOnly(e, mode, f, head)) return true;
    if (SkipOutside(e, mode, f, head)) return true;
    e.Walker.Visited.insert(f);
    const std::int64_t size = head.size;
    std::int64_t length = size > 1000000000 ? size : 2 * size;
    length = ProbeFreeSpace(e, dirText.empty() ? DirectoryPart(f) : dirText, length);
    if (mode == 1 && !CarriesHeader(head.line1, head.line2) &&
        !(PackageProject(e) && c.processed == 1 && PackageMarked(f))) {
        const std::int32_t before = e.ErrorCount;
        ReportUnmarkedLeftovers(e, f);
        if (e.ErrorCount != before) e.Walker.NotWhole.insert(f);
        return true;
    }
    if (size > length) {
        LogLine(e, "*** Error: Not enough free disk space");
        LogLine(e, "*** File : " + f);
        ++e.ErrorCount;
        RunBox(e, "Not enough free disk space to rewrite " + f + ": the run stopped there", TMessageStyle::smsCritical);
        return false;
    }
    const std::int32_t errorsBefore = e.ErrorCount;
    const std::int32_t r = ProcessFile(e, f, static_cast<std::uint8_t>(mode), c.processed == 1);
    NoteNotCleaned(e, mode, f, r, errorsBefore);
    if (r == kFileDone) ++c.done;
    if (r == kFileDone || r == kFilePutBack || r == kErrBackupExists) {
        // go on (a kept backup was logged)
    } else if (r == kErrBigEndian) {
        LogError(e, "UCS 2 Big Endian not supported: " + n);
    } else if (r == kErrRename) {
        LogError(e, "Error at renaming of " + n);
        return false;
    } else {
        LogError(e, "Error " + std::to_string(r) + " at: " + n);
        return false;
    }
    if (mode == 0 && e.NextProcNumber > 63999) {
        ++e.ErrorCount;
        LogLine(e, "*** More than 64000 procedures");
        LogLine(e, "*** your application is too large for profiler !");
        LogLine(e, "*** Do not forget to clean your sources.");
        RunBox(e,
               std::string("More than 64000 procedures") + '\r' + "your application is too large for profiler !" +
                   '\r' + "Do not forget to clean your sources.",
               TMessageStyle::smsCritical);
        return false;
    }
    if (c.processed == 1) DprUsesFiles(e);
    return true;
}

// Second pass: every directory in two turns (the second holds the files named with IN paths
// that no directory had). False: the run ends.
bool WalkDirectories(EngineState& e, int mode, const std::vector<std::string>& walk, WalkCounters& c) {
    bool projectDirSeen = false;
    e.UsesText.clear();
    e.InList.clear();
    for (std::size_t w = 0; w < walk.size(); ++w) {
        std::string d = CollapseSlashes(TrimBlanks(walk[w]) + "/");
        ResolvePathList(e, d);
        ++c.dirIndex;
        if (d == e.ProjectDir) {
            if (projectDirSeen) continue;
            projectDirSeen = true;
        }
        if (DirectoryExists(d)) {
            LogLine(e, "Directory: " + d);
        } else {
            LogError(e, "Directory does not exist: " + d);
        }
        e.DirString->SetDirectory(d);
        std::vector<std::string> names = e.DirString->Names();
        if (c.processed == 0) OrderFirstDirectory(e, names, c.moved);
        std::string dirText = e.DirString->Directory;
        ReportReadOnlyListed(e, mode, dirText, c);
        for (int turn = 0; turn < 2; ++turn) {
            for (const std::string& n : names)
                if (!HandleListedFile(e, mode, dirText, n, c)) return false;
            if (turn == 0) {
                e.DirString->Clear();
                e.DirString->SetDirectory("");
                dirText.clear();
                names.clear();
                if (w + 1 == walk.size() && !e.InList.empty()) {
                    LogLine(e, "Not yet processed files named in the Uses-statement of the DPR-file:");
                    names = e.InList;
                    e.InList.clear();
                }
            }
        }
    }
    return true;
}

// Clean reaches an include only through a file that still holds inserted text: whatever a
// killed or clashing run left marked in the project's directories is found here. False: the
// run ends.
bool CleanMarkedLeftovers(EngineState& e, const std::vector<std::string>& dirs) {
    bool announced = false;
    for (std::size_t k = 0; k < dirs.size(); ++k) {
        const std::string& d = dirs[k];
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(d.c_str())) {
            while (dirent* ent = ::readdir(dir)) {
                const std::string n = ent->d_name;
                if (n == "." || n == ".." || (n.size() > 4 && n.compare(n.size() - 4, 4, "_SAV") == 0)) continue;
                names.push_back(n);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end(), DirNameLess);
        for (const std::string& n : names) {
            const std::string f = d + n;
            // As in the walk: a program file of a search-path directory is another project's.
            if (k > 0 && LowerAsciiText(n).find(e.MainExt) != std::string::npos) continue;
            if (e.Walker.Visited.count(f) != 0 || !SourceKind(e, n) || !PlainFileExists(f) || !HeadMarked(f)) continue;
            e.Walker.Visited.insert(f);
            const FileHead head = ReadHead(f);
            if (!head.ok || SkipReadOnly(e, 1, f, head) || SkipOutside(e, 1, f, head)) continue;
            if (!announced) LogLine(e, "Files still holding inserted lines:");
            announced = true;
            const std::int32_t errorsBefore = e.ErrorCount;
            const std::int32_t r = ProcessFile(e, f, 1, false);
            NoteNotCleaned(e, 1, f, r, errorsBefore);
            if (r == kFileDone || r == kFilePutBack || r == kErrBackupExists) continue;
            LogError(e, "Error " + std::to_string(r) + " at: " + n);
            return false;
        }
    }
    return true;
}

// Clean has not done its work while a file still holds inserted text: the run fails, and the
// box names the file (or how many) and where the "***" lines are.
void ReportNotWhole(EngineState& e) {
    const auto& left = e.Walker.NotWhole;
    if (left.empty()) return;
    e.RunFailed = true;
    const std::string what = left.size() == 1 ? *left.begin() : std::to_string(left.size()) + " files";
    RunBox(e, "Clean left inserted text in " + what + ": take it out by hand" + '\r' + "See the run log " +
                  e.ProjectDir + "profile.log",
           TMessageStyle::smsCritical);
}

void FinishRun(EngineState& e, int mode) {
    if (mode == 1) {
        CleaningDeletions(e);
        ReportNotWhole(e);
    } else {
        const bool options = WriteMeasureOptions(e);
        if (!options) ReportOutputFailure(e, "Cannot write the measurement options to " + ProjectSettingsFile());
        if (e.ThreadSeen && !e.OptThreads) {
            ++e.ErrorCount;
            LogLine(e, "");
            LogLine(e, "*** If your application contains threads, you should");
            LogLine(e, "*** check the option \"Testee contains threads\" !!!");
            LogLine(e, "*** Otherwise the results might be wrong.");
        }
        SaveRunFiles(e, options);
    }
    WriteSummary(e);
    CloseRunLog(e);
}

}  // namespace

namespace {

bool Walk(EngineState& e, int mode) {
    // One sync per directory at the end instead of one per saved file: until then a crash
    // leaves a file's old text, never a part of it.
    const DeferDirectorySyncs directorySyncs;
    const std::string dirList = BuildDirectoryList(e);
    // Another project may share a directory: before its log or recovery touches a file there.
    DirectoryLocks locks;
    std::vector<std::string> writeDirs = e.SearchDirs;
    writeDirs.push_back(OutputBase(e));
    if (locks.Take(writeDirs) != 0) {
        RunBox(e, "Another run (Instrument or Clean) is working on " + locks.Busy() +
                      ", where this run may write too: this one is refused; start it again when that one has ended",
               TMessageStyle::smsCritical);
        e.RunFailed = true;
        return false;
    }
    if (!StartRunLog(e)) return false;
    // Before anything is listed: a source a killed run left only as its backup is back.
    RecoverBackups(e, e.SearchDirs);
    {
        std::vector<std::string> own = MeasurementFiles(e);
        own.insert(own.end(), {"ticroster.asc", "profile.ini"});
        RemoveOwnLeftovers(e, OutputBase(e), own);
        RemoveOwnLeftovers(e, e.ProjectDir, {"profile.log"});
    }
    PlaceMeasurementFiles(e, mode);
    e.DirString->SetDirectory(NormalizePathList(e.ProjectDir));
    if (e.DirString->Count() == 0) {
        ReportNothingProcessed(e, "No source file (" + MaskText() + ") found in " + e.ProjectDir +
                                      ": nothing processed");
        return EndRun(e, false);
    }
    if (mode == 0 && !OpenProcedureList(e)) return EndRun(e, false);
    LogLine(e, mode == 1 ? " Cleaning:" : "Instrumenting:");
    LogLine(e, "==============");
    std::vector<std::string> resolved;
    if (!CheckDirectories(e, dirList, resolved)) return EndRun(e, true);
    WalkCounters c;
    if (!WalkDirectories(e, mode, resolved, c)) return EndRun(e, true);
    if (mode == 1 && !CleanMarkedLeftovers(e, resolved)) return EndRun(e, true);
    if (mode == 0 && c.done == 0)
        ReportNothingProcessed(e, "No file was instrumented: no source file could be processed");
    FinishRun(e, mode);
    return true;
}

}  // namespace

bool RunWorker(EngineState& e, int mode) {
    e.Walker.BoxShown = false;
    e.Walker.LastErrorLine.clear();
    e.Walker.OutsideReported.clear();
    e.Walker.Visited.clear();
    e.Walker.NotWhole.clear();
    const bool result = Walk(e, mode);
    // The log may be long: the box says that the run failed and where to look.
    if (e.RunFailed && !e.Walker.BoxShown) {
        std::string text = std::string(mode == 1 ? "Clean" : "Instrument") + " failed";
        if (!e.Walker.LastErrorLine.empty()) text += ": " + e.Walker.LastErrorLine;
        text += '\r';
        text += "See the run log " + e.ProjectDir + "profile.log";
        RunBox(e, text, TMessageStyle::smsCritical);
    }
    return result;
}

}  // namespace kes
