#pragma once
// A temporary project directory and an engine state with a captured run log, for the tests of
// the line reader, the include files and the walker.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "instrumenter/engine/conditions/include_files.h"
#include "support/log_sink.h"
#include "instrumenter/engine/state/run_log.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/reading/inserted_text_removal.h"
#include "instrumenter/engine/reading/source_commit.h"
#include "instrumenter/engine/reading/source_io.h"
#include "support/dir_list.h"
#include "support/safe_save.h"

namespace kes::testing {

class LinesSink : public LogSink {
public:
    void Show() override {}
    void Add(const std::string& line) override { Lines.push_back(line); }
    std::vector<std::string> Lines;
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

inline unsigned ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Names in a directory (not "." and ".."), sorted.
inline std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* ent = ::readdir(d)) {
            std::string n = ent->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string Crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

class TempDir {
public:
    TempDir() {
        Path = kes::testfiles::MakeTempPath("kes-src");
    }
    ~TempDir() {
        std::string cmd = "chmod -R u+w '" + Path + "' && rm -rf '" + Path + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
    std::string operator/(const std::string& name) const { return Path + "/" + name; }
    std::string Path;
};

// A full disk for the temporary file of one target.
class FullDiskFor : public SaveOps {
public:
    explicit FullDiskFor(std::string name) : Name(std::move(name)) {}
    int Open(const char* path, int flags, mode_t mode) override {
        const int fd = SaveOps::Open(path, flags, mode);
        if (std::string(path).find(Name) != std::string::npos) Failing = fd;
        return fd;
    }
    ssize_t Write(int fd, const void* data, std::size_t count) override {
        if (fd == Failing) {
            errno = ENOSPC;
            return -1;
        }
        return SaveOps::Write(fd, data, count);
    }
    int Close(int fd) override {
        if (fd == Failing) Failing = -1;  // the number is free for the next file
        return SaveOps::Close(fd);
    }
    std::string Name;
    int Failing = -1;
};

// An engine state as the walker leaves it while a file is processed.
struct SourceFixture {
    SourceFixture() {
        e.LogFiler = std::make_unique<TLogFiler>(&sink);
        e.LogFiler->OpenLog(logDir / "profile.log");
        e.IncFiler = std::make_unique<TIncFiler>();
        // A driver hands the reader its hooks; a test that reads lines itself follows includes.
        e.Reader.Hooks = &IncludeOnlyHooks();
        e.DirString = std::make_unique<TDirString>();
        e.ProjectDir = dir.Path + "/";
        e.CurrentFileDir = dir.Path + "/";
    }
    ~SourceFixture() {
        if (e.LogFiler) e.LogFiler->CloseLog();
    }
    // The log lines starting with "*** ".
    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> out;
        for (const auto& l : sink.Lines)
            if (l.rfind("*** ", 0) == 0) out.push_back(l);
        return out;
    }
    TempDir dir;
    TempDir logDir;
    LinesSink sink;
    EngineState e;
};

// Opens level 0 as the walker does.
inline std::int32_t OpenLevelZero(EngineState& e, const std::string& path) {
    ResetGiveUp(e);
    e.IncludeLevel = 0;
    e.LineCounter[0] = 0;
    e.Reader.HeldLine = false;
    std::string backup, scratch, bom;
    std::int32_t trim = 0;
    bool utf16 = false, hasBom = false;
    std::int32_t r = OpenSourcePair(e, path, backup, true, bom, trim, utf16, hasBom, 0);
    if (r < 0) return r;
    r = OpenSourcePair(e, path, scratch, false, bom, trim, utf16, hasBom, 1);
    if (r < 0) CloseSourceLevel(e, 0, false);
    return r;
}

// Ends level 0 as the walker does: kept when the pass went through, else put back.
inline std::int32_t FinishLevelZero(EngineState& e) {
    if (FileGivenUp(e)) {
        RestoreOpenLevels(e);
        return kFilePutBack;
    }
    return CloseSourceLevel(e, 0, true);
}

// One pass of GetSourceLine / WriteSourceLine over a file. Instrumenting writes the header.
inline std::int32_t PassThrough(EngineState& e, const std::string& path, bool clean, bool* endedInRegion = nullptr) {
    std::int32_t r = OpenLevelZero(e, path);
    if (r < 0) return r;
    e.CleanMode = clean;
    e.Reader.HeaderPending = true;
    std::string line;
    bool region = false;
    while (!AtEndOfSource(e)) {
        if (GetSourceLine(e, line)) {
            region = true;
            break;
        }
        WriteSourceLine(e, line);
    }
    if (endedInRegion) *endedInRegion = region;
    return FinishLevelZero(e);
}

}  // namespace kes::testing
