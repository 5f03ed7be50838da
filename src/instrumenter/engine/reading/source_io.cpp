#include "instrumenter/engine/reading/source_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "instrumenter/engine/reading/save_checks.h"
#include "instrumenter/engine/reading/comment_reading.h"
#include "instrumenter/engine/reading/define_list.h"
#include "instrumenter/engine/state/include_state.h"
#include "instrumenter/engine/state/log_lines.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/reading/profile_blocks.h"
#include "instrumenter/engine/reading/project_bounds.h"
#include "instrumenter/engine/reading/source_chars.h"
#include "instrumenter/engine/state/state.h"
#include "instrumenter/engine/reading/reader_hooks.h"
#include "support/safe_save.h"
#include "support/text_stream.h"

namespace kes {

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A source reached through a symbolic link is rewritten where it lies; the link stays a link.
std::string WhereItLies(const EngineState& e, const std::string& name) {
    if (KnownNoLink(e, name)) return name;
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    char* real = ::realpath(name.c_str(), nullptr);
    if (real == nullptr) return name;
    std::string out = real;
    std::free(real);
    return out;
}

bool LevelDone(EngineState& e) {
    return e.Reader.PendingLines[e.IncludeLevel].empty() && ReaderDone(LevelReader(e));
}

// A writer's room: the text it replaces and what instrumenting adds, so that it never grows
// (each growth of a large text copies it whole).
std::size_t RoomFor(const TTextStream& reader) {
    const std::size_t n = reader.Bytes().size();
    return n + n / 2 + 4096;
}

std::string PendingBackupOf(const ReaderState& reader, const std::string& path) {
    for (const auto& p : reader.PendingIncludes)
        if (p.Path == path) return p.Backup;
    return std::string();
}

// A level's text is read from its start: an include file in the mode its includer is in.
void ResetLevelText(EngineState& e, int level) {
    ReaderState& reader = e.Reader;
    CommentState start = CommentsAtFileStart(ProjectNestsComments(e.MainExt));
    if (level > 0) start.Nested = reader.CommentAfter[level - 1].Nested;
    reader.CommentBefore[level] = reader.CommentAfter[level] = start;
    reader.LeftInFile[level] = {};
}

// Whether the file carries the header, from its first two lines.
void StartLevelText(EngineState& e, int level) {
    ResetLevelText(e, level);
    bool marked = level == 0 && IsPackageSource(e);
    if (TTextStream* r = e.SourceReaders[level].get(); r != nullptr && !marked) {
        std::string lines[2];
        for (std::string& line : lines)
            if (!ReaderDone(r)) r->ReadLn(line);
        marked = CarriesHeader(lines[0], lines[1]);
        r->Rewind();
    }
    e.Reader.Marked[level] = marked;
}

}  // namespace

std::string NamePart(const std::string& path) {
    const auto p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

TTextStream* LevelReader(EngineState& e) { return e.SourceReaders[e.IncludeLevel].get(); }

bool ReaderDone(const TTextStream* r) {
    return r == nullptr || r->AtEnd || r->ReadPos >= r->TextSize;
}

bool NextLevelLine(EngineState& e, std::string& line) {
    auto& pending = e.Reader.PendingLines[e.IncludeLevel];
    if (!pending.empty()) {
        line = std::move(pending.front());
        pending.pop_front();
        return true;
    }
    TTextStream* r = LevelReader(e);
    if (ReaderDone(r)) {
        line.clear();
        return false;
    }
    r->ReadLn(line);
    return true;
}

bool IsPackageSource(const EngineState& e) {
    const std::string& name = e.Reader.OriginalNames[0];
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
    // Asked for every line: compared in place.
    const std::string_view ext = std::string_view(name).substr(dot);
    auto is = [ext](std::string_view lower) {
        if (ext.size() != lower.size()) return false;
        for (std::size_t k = 0; k < ext.size(); ++k) {
            const char c = ext[k] >= 'A' && ext[k] <= 'Z' ? static_cast<char>(ext[k] - 'A' + 'a') : ext[k];
            if (c != lower[k]) return false;
        }
        return true;
    };
    return is(e.PackageExt) || is(".dpk");
}

std::string& BackupOf(EngineState& e, int level) { return e.Reader.BackupNames[level]; }

// The file is as before the run: its name never lost the old text, so the backup (a second
// name of it) just goes. Should the name hold something else, the backup is renamed over it.
bool PutBackupBack(EngineState& e, int level) {
    const std::string& name = e.Reader.OriginalNames[level];
    const std::string& backup = BackupOf(e, level);
    if (BackupIsRedundant(name, backup)) {
        if (::unlink(backup.c_str()) == 0) return true;
        LogError(e, "Error at deleting of " + backup + ": " + std::strerror(errno));
        return false;
    }
    if (::rename(backup.c_str(), name.c_str()) == 0) return true;
    const int err = errno;
    // Only a backup that is there may be named as the place of the original.
    LogError(e, "Error at renaming back of " + NamePart(backup) + " to " + NamePart(name) + ": " +
                    std::strerror(err) + (Exists(backup) ? " (the original is in " + backup + ")" : ""));
    e.Reader.GiveUpStopsRun = true;
    return false;
}

std::int32_t OpenSourcePair(EngineState& e, const std::string& GivenName, std::string& BackupName,
                            bool DoRename, std::string& BOMBytes, std::int32_t& TrimBytes,
                            bool& IsUTF16, bool& HasBOM, std::uint8_t Which) {
    BackupName.clear();
    const int level = e.IncludeLevel;
    // The writer goes where the reader of its level came from (a link's target is renamed by then).
    const std::string FileName = Which == 1 && e.SourceReaders[level] && !e.Reader.OriginalNames[level].empty()
                                     ? e.Reader.OriginalNames[level]
                                     : WhereItLies(e, GivenName);
    if (Which == 0) {
        HasBOM = false;
        IsUTF16 = false;
        BOMBytes.clear();
        BackupName = FileName + "_SAV";
        e.Reader.OriginalNames[level] = FileName;
        BackupOf(e, level) = BackupName;
        e.Reader.PendingLines[level].clear();
        bool readOnly = false;
        if (DoRename && !SourceWritable(e, FileName)) {
            // A file the user made read-only is never rewritten; an include file is still
            // followed, from its own name (see CloseSourceLevel).
            if (level == 0) {
                LogLine(e, "*** File " + NamePart(GivenName) + " is read-only: not processed");
                return kErrReadOnly;
            }
            readOnly = true;
            BackupName.clear();
            BackupOf(e, level).clear();
        } else if (DoRename && PendingBackupOf(e.Reader, FileName) == BackupName) {
            // An include met again in the same pass: the backup is this run's own, made at its
            // first visit and still a second name of the old text.
        } else if (DoRename) {
            // The name keeps the old text; the backup is a second name of it, never the only copy.
            // It is made first and an existing backup looked at only when that fails: the rare
            // case costs a call, not every file.
            std::int32_t made = MakeBackupName(FileName, BackupName);
            if (made != kSaveOk && Exists(BackupName)) {
                // A second name of the very text left by a killed run holds nothing to keep.
                if (BackupIsRedundant(FileName, BackupName) && ::unlink(BackupName.c_str()) == 0) {
                    LogLine(e, "Deleted " + BackupName + " (left by an interrupted run)");
                    made = MakeBackupName(FileName, BackupName);
                } else {
                    LogError(e, "Backup file exists already: " + BackupName + " (" + NamePart(GivenName) +
                                    " left untouched)");
                    return kErrBackupExists;
                }
            }
            if (made != kSaveOk) {
                LogLine(e, "*** Error at renaming of " + NamePart(GivenName) + " to " + NamePart(GivenName) + "_SAV");
                LogLine(e, " --- Break");
                ++e.ErrorCount;
                return kErrRename;
            }
        }
        auto reader = std::make_unique<TTextStream>(readOnly ? FileName : BackupName, kTextRead);
        const std::int32_t status = reader->Status;
        std::string trouble;
        if (status == kTextOpenFailed) {
            trouble = "can not be read: " + reader->ErrorText;
        } else if (reader->OddByteTail && status != kTextUTF16BE) {
            trouble = "ends inside a UTF-16 code unit";
        }
        if (status == kTextUTF16BE || !trouble.empty()) {
            reader.reset();
            if (DoRename && !readOnly) PutBackupBack(e, level);
            if (status == kTextUTF16BE) return kErrBigEndian;
            LogError(e, "File " + NamePart(GivenName) + " " + trouble + " (left unchanged)");
            return kErrOpenFailed;
        }
        BOMBytes = reader->BOMBytes;
        HasBOM = reader->HasBOM;
        IsUTF16 = reader->IsUTF16;
        TrimBytes = reader->TrimBytes;
        e.SourceReaders[level] = std::move(reader);
        e.Reader.LevelOpen[level] = DoRename;
        e.Reader.ReadOnlyLevel[level] = readOnly;
        return 0;
    }
    if (Which == 1) {
        StartLevelText(e, level);
        auto writer = std::make_unique<TTextStream>(FileName, kTextCreate);
        writer->BOMBytes = BOMBytes;
        writer->HasBOM = HasBOM;
        writer->IsUTF16 = IsUTF16;
        writer->TrimBytes = TrimBytes;
        // The line ends of the file it replaces, from the level's reader.
        if (const TTextStream* r = e.SourceReaders[level].get()) {
            writer->LineEnd = r->LineEnd;
            writer->Reserve(RoomFor(*r));
        }
        const std::int32_t status = writer->Status;
        e.SourceWriters[level] = std::move(writer);
        return status > 0 ? -status : status;
    }
    return 0;
}

// What is written for the line just delivered ends as that line ended in the file: the lines
// still held or read ahead are the last ones the reader took, in order.
void TakeOwnLineEnd(EngineState& e) {
    const int level = e.IncludeLevel;
    const TTextStream* r = e.SourceReaders[level].get();
    TTextStream* w = e.SourceWriters[level].get();
    if (r == nullptr || w == nullptr) return;
    const std::size_t ahead = e.Reader.PendingLines[level].size() + (e.Reader.HeldLine ? 1 : 0);
    const std::size_t read = r->LinesRead();
    w->HasNextLineEnd = read > ahead;
    if (w->HasNextLineEnd) w->NextLineEnd = r->EndOfLine(read - 1 - ahead);
}

void ReadRawLine(EngineState& e, std::string& Line) {
    if (e.Reader.GivenUp) {
        Line.clear();
        return;
    }
    if (e.Reader.HeldLine) {
        Line = std::move(e.Reader.PushbackLine);
        e.Reader.PushbackLine.clear();
        e.Reader.HeldLine = false;
    } else {
        NextLevelLine(e, Line);
    }
    TakeOwnLineEnd(e);
    ++e.LineCounter[e.IncludeLevel];
    auto& before = e.Reader.CommentBefore[e.IncludeLevel];
    auto& after = e.Reader.CommentAfter[e.IncludeLevel];
    before = after;
    after = CommentAfter(Line, before);
}

void PeekSourceLine(EngineState& e) {
    if (e.Reader.GivenUp || e.Reader.HeldLine) return;
    std::string line;
    if (NextLevelLine(e, line)) {
        e.Reader.PushbackLine = std::move(line);
        e.Reader.HeldLine = true;
    }
}

bool AtEndOfSource(EngineState& e) {
    for (;;) {
        if (e.Reader.GivenUp) return true;
        if (e.Reader.HeldLine) return false;
        if (!LevelDone(e)) return false;
        if (e.IncludeLevel <= 0 || !e.IncFiler || !e.Reader.Hooks) return true;
        e.Reader.Hooks->IncludeEnded(e);
    }
}

void WriteSourceLine(EngineState& e, const std::string& Line) {
    if (e.Reader.GivenUp) return;
    if (TTextStream* w = e.SourceWriters[e.IncludeLevel].get()) w->WriteLn(Line);
}

void WriteMarkupLine(EngineState& e, const std::string& Line) {
    if (e.Reader.GivenUp) return;
    if (TTextStream* w = e.SourceWriters[e.IncludeLevel].get()) w->WriteLn(Line, w->LineEnd);
}

void WriteSourceText(EngineState& e, const std::string& Text) {
    if (e.Reader.GivenUp) return;
    if (TTextStream* w = e.SourceWriters[e.IncludeLevel].get()) w->Write(Text);
}

void GiveUpFile(EngineState& e, const std::string& Line, bool StopRun) {
    if (StopRun) e.Reader.GiveUpStopsRun = true;
    if (e.Reader.GivenUp) return;
    e.Reader.GivenUp = true;
    e.Reader.GiveUpLine = Line;
    if (!Line.empty()) {
        LogLine(e, Line);
        ++e.ErrorCount;
    }
}

bool FileGivenUp(const EngineState& e) { return e.Reader.GivenUp; }

void RestartLevelZero(EngineState& e) {
    TTextStream* r = e.SourceReaders[0].get();
    if (r == nullptr || e.Reader.GivenUp) return;
    r->Rewind();
    auto writer = std::make_unique<TTextStream>(e.Reader.OriginalNames[0], kTextCreate);
    writer->BOMBytes = r->BOMBytes;
    writer->HasBOM = r->HasBOM;
    writer->IsUTF16 = r->IsUTF16;
    writer->TrimBytes = r->TrimBytes;
    writer->LineEnd = r->LineEnd;
    writer->Reserve(RoomFor(*r));
    e.SourceWriters[0] = std::move(writer);
    e.Reader.PendingLines[0].clear();
    e.Reader.HeldLine = false;
    e.Reader.PushbackLine.clear();
    e.Reader.HeaderSwitchDecided = false;
    e.Reader.UserScan = UserProfileScan{};
    e.Reader.UserScan.Comment = CommentsAtFileStart(ProjectNestsComments(e.MainExt));
    e.LineCounter[0] = 0;
    ResetLevelText(e, 0);
}

}  // namespace kes
