#include "instrumenter/engine/run/run_control.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "instrumenter/engine/walk/backups.h"
#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/state/include_state.h"
#include "instrumenter/engine/conditions/paths.h"
#include "instrumenter/engine/reading/project_bounds.h"
#include "instrumenter/engine/walk/run_lock.h"
#include "instrumenter/engine/state/run_log.h"
#include "instrumenter/engine/walk/walker.h"
#include "instrumenter/engine/conditions/file_names.h"
#include "support/dir_list.h"
#include "support/ini_tools.h"
#include "support/message_box.h"
#include "support/read_cache.h"
#include "support/utf8_stream.h"

namespace kes {

namespace {

int Fatal(EngineState& e, const std::string& text, int code,
          TMessageStyle style = TMessageStyle::smsWarning) {
    ShowMessageBox(text, 1, style);
    e.ExitCode = code;
    return code;
}

bool IsPlainFile(const std::string& path) {
    return !path.empty() && g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR);
}

// From the last "." after the last "/", dot included; empty when there is none.
std::string FileExtension(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot);
}

// Up to and including the last "/"; empty when there is none.
std::string FileDirectory(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Path made absolute against Base (a directory ending with "/"), its "." and ".." steps
// taken out, so that the same file always has the same name; an absolute path stays as given.
std::string AnchoredAt(const std::string& base, const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::vector<std::string> steps;
    const std::string whole = base + path;
    std::size_t start = 0;
    while (start <= whole.size()) {
        auto slash = whole.find('/', start);
        if (slash == std::string::npos) slash = whole.size();
        const std::string step = whole.substr(start, slash - start);
        if (step == "..") {
            if (!steps.empty()) steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& step : steps) out += "/" + step;
    if (!path.empty() && path.back() == '/') out += "/";
    return out.empty() ? "/" : out;
}

std::string CurrentDirectory() {
    gchar* cwd = g_get_current_dir();
    std::string d = cwd;
    g_free(cwd);
    if (d.empty() || d.back() != '/') d += '/';
    return d;
}

std::string VariableValue(const std::string& name) {
    const char* v = name.empty() ? nullptr : g_getenv(name.c_str());
    if (v && *v) return v;
    ShowMessageBox("Environment variable not defined: " + name, 1, TMessageStyle::smsWarning);
    return "!(" + name + ")";
}

// One reference form: Open starts it ("$(" or "$"), Close ends it (")" or "/"); the closing
// character is part of the reference only for the parenthesis form.
std::string ExpandForm(const std::string& text, const std::string& open, char close,
                       bool closeIsPart) {
    std::string work = text;
    for (int n = 0; n < kMaxExpansions && work.size() <= kMaxExpandedLength; ++n) {
        std::size_t p = work.find(open);
        if (p == std::string::npos) break;
        std::size_t nameStart = p + open.size();
        std::size_t q = work.find(close, nameStart);
        if (q == std::string::npos) break;
        std::string name = work.substr(nameStart, q - nameStart);
        std::size_t end = closeIsPart ? q + 1 : q;
        work = work.substr(0, p) + VariableValue(name) + work.substr(end);
    }
    return work;
}

}  // namespace

std::string ExpandEnvironment(const std::string& text) {
    if (text.empty()) return text;
    if (text.find("$(") != std::string::npos) return ExpandForm(text, "$(", ')', true);
    return ExpandDollarVariables(text);
}

std::string ExpandDollarVariables(const std::string& text) {
    return ExpandForm(text, "$", '/', false);
}

bool DirectoryPresent(const std::string& dir) {
    std::string p = dir + "/.";
    return g_file_test(p.c_str(), G_FILE_TEST_EXISTS);
}

std::uint16_t MakeProfDate(std::int64_t msSinceMidnight) {
    if (msSinceMidnight < 0) msSinceMidnight = 0;
    if (msSinceMidnight > 86399999) msSinceMidnight = 86399999;
    return static_cast<std::uint16_t>(msSinceMidnight / 4000 * 2);
}

std::uint16_t MakeProfDate() {
    gint64 now = g_get_real_time();  // microseconds since the epoch
    std::time_t secs = static_cast<std::time_t>(now / 1000000);
    std::tm lt{};
    localtime_r(&secs, &lt);
    std::int64_t ms = ((static_cast<std::int64_t>(lt.tm_hour) * 60 + lt.tm_min) * 60 + lt.tm_sec) * 1000 +
                      (now % 1000000) / 1000;
    return MakeProfDate(ms);
}

std::string ProfDateHex(std::uint16_t stamp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%02X%02X0000", static_cast<unsigned>(stamp >> 8),
                  static_cast<unsigned>(stamp & 0xFF));
    return buf;
}

void DeleteIfExists(const std::string& path) {
    if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) ::unlink(path.c_str());
}

void EnsureProjectDirSlash(EngineState& e) {
    if (e.ProjectDir.empty() || e.ProjectDir.back() != '/') e.ProjectDir += "/";
}

void InitEngine(EngineState& e) {
    e.IndentBlanks.assign(255, ' ');
    for (int i = 0; i <= 20; ++i) e.ClassParts[i].clear();
    e.IncludeLevel = 0;
    e.UnitNames[0].clear();
    ResetSwitchTable(e.Defines);

    e.LogFiler = std::make_unique<TLogFiler>(e.Sink);
    e.IncFiler = std::make_unique<TIncFiler>();
    e.DirString = std::make_unique<TDirString>();
    e.RoutineNameList.clear();
    e.InList.clear();
    e.SearchDirs.clear();

    e.ProfDate = MakeProfDate();
    e.ProfDateHexText = ProfDateHex(e.ProfDate);
    e.ProfDateText = std::to_string(e.ProfDate);
    e.OutputDir = ResolveOutputDir(e.OutputDir, e.ProjectDir);
    e.ResultsBase = e.OutputDir + "/" + e.ProjectName + ".txt";
    SetProjectSettingsFile(e.OutputDir + "/" + "profile.ini");
}

namespace {

// What an instrument and a clean run share before the worker starts; false when no project is given.
bool PrepareProjectRun(EngineState& e, std::int32_t firstProcNumber) {
    if (FileExtension(e.ProjectPath).empty()) {
        Fatal(e, "Projekt nicht angegeben", kExitBadParameter, TMessageStyle::smsCritical);
        return false;
    }
    SetUpProjectNames(e);
    InitEngine(e);
    EnsureProjectDirSlash(e);
    e.NextProcNumber = firstProcNumber;
    e.MeasuredCount = 0;
    return true;
}

}  // namespace

// The walker saves the procedure list and stamps profile.ini before its summary, so that the
// run log tells when either fails.
void InstrumentProject(EngineState& e) {
    if (!PrepareProjectRun(e, 2)) return;
    const ReadCacheScope keepReads;
    RunWorker(e, 0);
}

void CleanProject(EngineState& e) {
    if (!PrepareProjectRun(e, 0)) return;
    const ReadCacheScope keepReads;
    RunWorker(e, 1);
}

int StartEngine(EngineState& e) {
    e.ExitCode = 0;
    e.RunFailed = false;
    if (e.P2 == "64") {
        e.Is64Bit = true;
    } else if (e.P2 == "32") {
        e.Is64Bit = false;
    } else {
        return Fatal(e, "P2 muss 64 oder 32 sein", kExitBadParameter);
    }
    e.MeasureUnitName = "Ticlink";
    e.UsesUnitList = "Ticlink, Ticlive";
    e.RedirectUnitName = "Ticlink";

    if (e.P1 != "INSTRU" && e.P1 != "CLEAN")
        return Fatal(e, "P1 muss instru oder clean sein", kExitBadParameter);

    e.P3 = ExpandEnvironment(e.P3);
    if (!IsPlainFile(e.P3)) return Fatal(e, "Datei nicht vorhanden: " + e.P3, kExitMissingFile);
    // From here on nothing depends on the working directory the program was started in.
    e.P3 = AnchoredAt(CurrentDirectory(), e.P3);
    SetAppSettingsFile(e.P3);

    auto flag = [](const char* key, int def) { return ReadAppSettingInt(key, def) == 1; };
    e.OptInherited = flag("INHERITED", 1);
    e.OptAutoStart = flag("AUTOSTART", 1);
    e.OptThreads = flag("THREADS", 1);
    e.OptMainThreadOnly = flag("MAINTHREADONLY", 0);
    e.OptMiniMax = flag("MINIMAX", 1);
    e.OptCallGraph = flag("CALLGRAPH", 1);
    e.OptOnline = flag("ONLINE", 0);
    e.OptMultiDpr = flag("MULTIDPR", 0);
    e.OptInitParts = flag("INITIALISIERUNG", 1);
    e.OptLocalProcs = flag("LOKALEPROZ", 1);

    e.ExePathSetting = ReadAppSetting("EXEPFAD", "");
    e.SearchPathSetting = ReadAppSetting("SUCHPFAD", "");
    std::string project = ReadAppSetting("PROJEKT", "");
    e.DefinitionsSetting = ReadAppSetting("DEFINITIONEN", "");

    e.SearchPathSetting = ExpandEnvironment(e.SearchPathSetting);

    // A relative project path means the settings file's directory (where that file lies).
    e.ProjectPath = AnchoredAt(FileDirectory(e.P3), ExpandEnvironment(project));
    // Before anything is touched: a second run at once could leave files half done.
    RunLock lock;
    const std::string projectDir = FileDirectory(e.ProjectPath);
    std::string lockFailure;
    if (!projectDir.empty() && DirectoryExists(projectDir)) {
        const std::string lockPath = RunLockPath(projectDir);
        const int taken = lock.Take(lockPath);
        if (taken > 0) {
            ShowMessageBox("Another run (Instrument or Clean) is working on this project: this one is refused; "
                           "start it again when that one has ended (lock file " + lockPath + ")",
                           1, TMessageStyle::smsCritical);
            e.RunFailed = true;
            return e.ExitCode;
        }
        // Refused once the set-up checks are through: a directory closed to us has its own,
        // more telling box there.
        if (taken < 0)
            lockFailure = "The lock file " + lockPath + " cannot be taken (" + lock.ErrorText() +
                          "): this run is refused, as another could work on this project at the same time" +
                          (lock.InTheWay() ? "; remove that file and start the run again" : "");
    }
    // A killed run of an older version may have left the project file only as its backup.
    std::string recovered;
    if (lockFailure.empty() && FileExtension(e.ProjectPath).size() > 0)
        PutBackOrphanBackup(e.ProjectPath, {RealPathOf(projectDir)}, recovered);
    e.Walker.RecoveryLines.clear();
    if (!recovered.empty()) e.Walker.RecoveryLines.push_back(recovered);
    if (!IsPlainFile(e.ProjectPath))
        return Fatal(e, "Projekt nicht vorhanden: " + project, kExitMissingFile);

    // A relative output directory means one below the project's, as the search path does.
    e.OutputDir = ResolveOutputDir(AnchoredAt(FileDirectory(e.ProjectPath), ExpandEnvironment(e.ExePathSetting)),
                                   FileDirectory(e.ProjectPath));
    if (!DirectoryPresent(e.OutputDir)) {
        // There but closed to us: saying it is missing would send the user looking elsewhere.
        if (DirectoryExists(e.OutputDir))
            return Fatal(e, "Verzeichnis nicht beschreibbar: " + e.ExePathSetting, kExitMissingDir);
        return Fatal(e, "Verzeichnis nicht vorhanden: " + e.ExePathSetting, kExitMissingDir);
    }

    if (!lockFailure.empty()) {
        ShowMessageBox(lockFailure, 1, TMessageStyle::smsCritical);
        e.RunFailed = true;
        return e.ExitCode;
    }

    if (e.P1 == "INSTRU") InstrumentProject(e);
    else CleanProject(e);
    return e.ExitCode;
}

}  // namespace kes
