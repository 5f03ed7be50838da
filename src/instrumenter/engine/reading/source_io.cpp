#include "instrumenter/engine/reading/source_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "instrumenter/engine/reading/save_checks.h"
#include "instrumenter/engine/reading/define_list.h"
#include "instrumenter/engine/state/include_state.h"
#include "instrumenter/engine/state/log_lines.h"
#include "instrumenter/engine/reading/markup.h"
#include "instrumenter/engine/reading/profile_blocks.h"
#include "instrumenter/engine/reading/project_bounds.h"
#include "instrumenter/engine/reading/source_chars.h"
#include "instrumenter/engine/state/state.h"
#include "support/safe_save.h"
#include "support/text_stream.h"

namespace kes {

namespace {

std::string NamePart(const std::string& path) {
    const auto p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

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

TTextStream* Reader(EngineState& e) { return e.SourceReaders[e.IncludeLevel].get(); }

// The reader has no byte left (an empty file is at its end at once).
bool ReaderDone(const TTextStream* r) {
    return r == nullptr || r->AtEnd || r->ReadPos >= r->TextSize;
}

// The level's next line without counting: read-ahead lines first, then the reader.
bool NextLevelLine(EngineState& e, std::string& line) {
    auto& pending = e.Reader.PendingLines[e.IncludeLevel];
    if (!pending.empty()) {
        line = std::move(pending.front());
        pending.pop_front();
        return true;
    }
    TTextStream* r = Reader(e);
    if (ReaderDone(r)) {
        line.clear();
        return false;
    }
    r->ReadLn(line);
    return true;
}

// Whether the level's next line may be an inserted one (every inserted line opens with the
// PROFILE conditional, after blanks where a formatter indented it). A line read from 8-bit
// text starts at the reader's position, so most lines need not be read ahead to know that the
// next one is the user's.
bool NextMayBeInserted(EngineState& e) {
    if (!e.Reader.PendingLines[e.IncludeLevel].empty()) return true;
    const TTextStream* r = Reader(e);
    if (ReaderDone(r) || r->IsUTF16) return true;
    const std::string& bytes = r->Bytes();
    auto pos = static_cast<std::size_t>(r->ReadPos);
    while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t')) ++pos;
    return pos < bytes.size() && bytes.compare(pos, kIfdefProfile.size(), kIfdefProfile) == 0;
}

bool LevelDone(EngineState& e) {
    return e.Reader.PendingLines[e.IncludeLevel].empty() && ReaderDone(Reader(e));
}

std::string_view RedirectUnit(const EngineState& e) {
    return e.RedirectUnitName.empty() ? kMeasureUnit : std::string_view(e.RedirectUnitName);
}

// Asked for every line: no copy of the list is made.
std::string_view UnitList(const EngineState& e) {
    return e.UsesUnitList.empty() ? kUsesUnitList : std::string_view(e.UsesUnitList);
}

// Line without the blanks before its text.
std::string_view AfterBlanks(std::string_view line) {
    const std::size_t a = line.find_first_not_of(" \t");
    return a == std::string_view::npos ? std::string_view() : line.substr(a);
}

// Line (just taken from the level) is a line an earlier instrumentation inserted, or
// one moved off its column by blanks before it: it goes. Line 1 of a redirect pair goes with
// its line 2, which comes next as the line it stands for.
bool DropInserted(EngineState& e, const std::string& line) {
    if (line.empty() || (line[0] != kIfdefProfile[0] && line[0] != ' ' && line[0] != '\t')) return false;
    const std::string_view text = AfterBlanks(line);
    if (text.substr(0, kIfdefProfile.size()) != kIfdefProfile) return false;
    if (IsInsertedLine(text, UnitList(e))) return true;
    auto& pending = e.Reader.PendingLines[e.IncludeLevel];
    std::string next, raw;
    if (!NextLevelLine(e, next)) return false;
    if (MatchRedirectPair(text, AfterBlanks(next), RedirectUnit(e), raw)) {
        pending.push_front(std::move(raw));
        return true;
    }
    pending.push_front(std::move(next));
    return false;
}

// The parts of a line that instrumentation split come together again: after each join line,
// the next line that is not inserted goes on Line less its padding. A part whose padding is
// gone (edited by hand, re-indented) stays a line of its own, and Clean says so. True: a join
// line was met.
bool JoinSplitParts(EngineState& e, std::string& line) {
    auto& pending = e.Reader.PendingLines[e.IncludeLevel];
    bool met = false;
    for (;;) {
        if (!NextMayBeInserted(e)) return met;
        std::string next;
        if (!NextLevelLine(e, next)) return met;
        std::int32_t blanks = 0;
        if (!IsJoinLine(AfterBlanks(next), blanks)) {
            pending.push_front(std::move(next));
            return met;
        }
        met = true;
        std::string part;
        do {
            if (!NextLevelLine(e, part)) return met;
        } while (DropInserted(e, part));
        const std::size_t n = static_cast<std::size_t>(blanks);
        if (part.size() < n || part.find_first_not_of(' ') < n) {
            if (e.CleanMode) {
                auto& left = e.Reader.LeftInFile[e.IncludeLevel];
                if (left.Splits++ == 0) left.SplitLine = e.LineCounter[e.IncludeLevel];
            }
            pending.push_front(std::move(part));
            return met;
        }
        line.append(part, n, std::string::npos);
    }
}

// The level's file is written by this run.
bool LevelWritten(const EngineState& e, int level) {
    return e.Reader.LevelOpen[level] && !e.Reader.ReadOnlyLevel[level];
}

// The reader's line number of the line just delivered (before what was read ahead).
std::int32_t SourceLineNo(EngineState& e) {
    const TTextStream* r = Reader(e);
    if (r == nullptr) return 0;
    const std::size_t ahead = e.Reader.PendingLines[e.IncludeLevel].size() + (e.Reader.HeldLine ? 1 : 0);
    return static_cast<std::int32_t>(r->LinesRead() > ahead ? r->LinesRead() - ahead : 0);
}

std::string Shown(std::string_view line) {
    std::string text(AfterBlanks(line));
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
    return text;
}

// Line, as Clean delivers it, still holds inserted text in code (distinctiveOnly: only texts
// no user writes).
bool HoldsInsertedText(std::string_view line, std::string_view unitList, OpenComment from, bool distinctiveOnly) {
    for (std::size_t a = line.find("{$IF"); a != std::string_view::npos; a = line.find("{$IF", a + 1))
        if (StartsWithInsertedText(line.substr(a), unitList, distinctiveOnly) && InCodeAt(line, a, from)) return true;
    return false;
}

void NoteLeftText(EngineState& e, const std::string& line, OpenComment from, bool distinctiveOnly) {
    if (line.find("{$IF") == std::string::npos || !HoldsInsertedText(line, UnitList(e), from, distinctiveOnly)) return;
    auto& left = e.Reader.LeftInFile[e.IncludeLevel];
    if (left.Texts++ == 0) left.TextLine = e.LineCounter[e.IncludeLevel];
}

// Takes out of Line (read and counted) what an earlier instrumentation inserted, recognised
// by its exact text, in a file that carries the header; everything else (a user's own PROFILE
// conditionals too) stays as it is. A text within a line is taken in code only, never from a
// string or a comment; a whole line is taken also where a comment is open, as instrumentation
// may have put it there. Lines read ahead and not used come again, in order. True: Line itself
// was inserted.
bool TakeOutMarkup(EngineState& e, std::string& line) {
    const int level = e.IncludeLevel;
    const OpenComment from = e.Reader.CommentBefore[level];
    const bool marked = e.Reader.Marked[level];
    if (!marked && (e.CleanMode || !LevelWritten(e, level))) {
        if (e.CleanMode) NoteLeftText(e, line, from, true);
        return false;
    }
    // Instrumenting a file without the header adds it, after which Clean would take the user's
    // look-alike of an inserted text for one: such a file is left as it is.
    const std::string asRead = marked ? std::string() : line;
    const std::int32_t lineNo = marked ? 0 : SourceLineNo(e);
    const bool dropped = DropInserted(e, line);
    bool changed = false;
    if (!dropped) {
        changed = JoinSplitParts(e, line);
        changed = TakeOutTextsWithin(line, from) || changed;
        changed = RepairUsesPatch(line, UnitList(e), from) || changed;
    }
    if (!marked && (dropped || changed)) {
        GiveUpFile(e, "*** " + NamePart(e.Reader.OriginalNames[level]) + ": line " + std::to_string(lineNo) +
                          " holds a text that Clean would take for inserted text (\"" + Shown(asRead) +
                          "\"): file left unchanged");
        return false;
    }
    if (dropped) {
        std::int32_t blanks = 0;
        if (e.CleanMode && IsJoinLine(AfterBlanks(line), blanks)) {
            // A join line with no first part right before it: the parts stay apart.
            auto& left = e.Reader.LeftInFile[level];
            if (left.Splits++ == 0) left.SplitLine = e.LineCounter[level] - 1;
        }
        --e.LineCounter[level];
        e.Reader.CommentAfter[level] = from;
        return true;
    }
    // The reader walked the line as read; only a line this changed needs walking again.
    if (changed) e.Reader.CommentAfter[level] = CommentAfter(line, from);
    if (e.CleanMode) NoteLeftText(e, line, from, false);
    return false;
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

// A user's line while instrumenting: PROFILE code of the user's that the inserted text would
// clash with gives the file up rather than guess what the user meant.
void NoteUserProfileCode(EngineState& e, const std::string& line, std::uint32_t letters = kLettersUnknown) {
    if (e.CleanMode || e.Reader.GivenUp) return;
    const ProfileClashFound c = ScanUserProfileLine(e.Reader.UserScan, line, IsPackageSource(e), letters);
    if (c.Kind == ProfileClash::None) return;
    const std::string what = c.Kind == ProfileClash::NamesMeasureUnit
                                 ? "the uses clause names the measurement unit " + c.Unit + " itself"
                                 : "a uses clause depends on PROFILE, the measurement units cannot be added";
    std::string text = line;
    const std::size_t a = text.find_first_not_of(" \t");
    text = a == std::string::npos ? std::string() : text.substr(a);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
    GiveUpFile(e, "*** " + NamePart(e.Reader.OriginalNames[e.IncludeLevel]) + ": " + what + " (\"" + text +
                      "\"): file left unchanged");
}

std::string& BackupOf(EngineState& e, int level) { return e.Reader.BackupNames[level]; }

// A writer's room: the text it replaces and what instrumenting adds, so that it never grows
// (each growth of a large text copies it whole).
std::size_t RoomFor(const TTextStream& reader) {
    const std::size_t n = reader.Bytes().size();
    return n + n / 2 + 4096;
}

void FreeLevel(EngineState& e, int level) {
    e.SourceReaders[level].reset();
    e.SourceWriters[level].reset();
    e.Reader.PendingLines[level].clear();
    e.Reader.LevelOpen[level] = false;
    e.Reader.ReadOnlyLevel[level] = false;
}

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

// Text units of 1 or 2 bytes with every line end made one LF, and no final one: an include
// that is written back with other line ends has not changed.
std::string LinesOnly(const std::string& bytes, bool utf16) {
    const std::size_t unit = utf16 ? 2 : 1;
    auto at = [&](std::size_t i) {
        return utf16 ? static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) |
                           static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8
                     : static_cast<unsigned>(static_cast<unsigned char>(bytes[i]));
    };
    const std::string lineEnd = utf16 ? std::string("\n\0", 2) : std::string("\n");
    std::string out;
    std::size_t i = 0;
    for (; i + unit <= bytes.size(); i += unit) {
        const unsigned c = at(i);
        if (c == '\r' && i + 2 * unit <= bytes.size() && at(i + unit) == '\n') i += unit;
        if (c == '\r' || c == '\n')
            out += lineEnd;
        else
            out.append(bytes, i, unit);
    }
    out.append(bytes, i, std::string::npos);
    while (out.size() >= lineEnd.size() && out.compare(out.size() - lineEnd.size(), lineEnd.size(), lineEnd) == 0)
        out.resize(out.size() - lineEnd.size());
    return out;
}

// An include shared by units that define different symbols (one text for several variants)
// can be instrumented for one of them only: the last one's text stays, and the routines and
// uses clause of the others' branches go unmeasured or do not compile with PROFILE.
void NoteIncludeText(EngineState& e, const std::string& path, std::string_view bytes) {
    if (e.CleanMode) return;
    const std::size_t hash = std::hash<std::string_view>{}(bytes);
    const std::string unit = NamePart(e.FileNames[0]);
    auto& known = e.Walker.IncludeTexts;
    const auto it = known.find(path);
    if (it != known.end() && it->second.Hash != hash && it->second.Unit != unit) {
        LogLine(e, "*** Warning: " + NamePart(path) + " comes out differently for " + unit + " than for " +
                       it->second.Unit + " (other defines): it is instrumented for " + unit + " only");
        ++e.ErrorCount;
    }
    known[path] = {hash, unit};
}

void RememberClosedInclude(EngineState& e, const std::string& path, std::string&& bytes) {
    for (const auto& c : e.Reader.ClosedIncludes)
        if (c.Path == path) return;
    e.Reader.ClosedIncludes.push_back({path, std::move(bytes)});
}

std::string PendingBackupOf(const EngineState& e, const std::string& path) {
    for (const auto& p : e.Reader.PendingIncludes)
        if (p.Path == path) return p.Backup;
    return std::string();
}

// A level's text is read from its start.
void ResetLevelText(EngineState& e, int level) {
    e.Reader.CommentBefore[level] = e.Reader.CommentAfter[level] = OpenComment::None;
    e.Reader.LeftInFile[level] = {};
}

// Whether the file carries the header, from its first two lines.
void StartLevelText(EngineState& e, int level) {
    ResetLevelText(e, level);
    bool marked = level == 0 && IsPackageSource(e);
    if (TTextStream* r = e.SourceReaders[level].get(); r != nullptr && !marked) {
        for (int i = 0; i < 2 && !ReaderDone(r); ++i) {
            std::string line;
            r->ReadLn(line);
            marked = marked || (line.find(kIfdefProfile) != std::string::npos &&
                                line.find(kWarningsOffMarker) != std::string::npos);
        }
        r->Rewind();
    }
    e.Reader.Marked[level] = marked;
}

// Clean says what it could not give back: the user has to finish by hand.
void ReportLeftovers(EngineState& e, int level) {
    const auto& left = e.Reader.LeftInFile[level];
    const std::string& name = e.Reader.OriginalNames[level];
    auto more = [](std::int32_t n, const char* what) {
        return n > 1 ? " (and " + std::to_string(n - 1) + " more " + what + ")" : std::string();
    };
    if (left.Texts > 0)
        LogError(e, name + ": line " + std::to_string(left.TextLine) + " still holds inserted text" +
                        more(left.Texts, "lines") + ", which Clean could not take out: take it out by hand");
    if (left.Splits > 0)
        LogError(e, name + ": line " + std::to_string(left.SplitLine) +
                        " was split by Instrument and Clean could not join it again, its next part was edited" +
                        more(left.Splits, "split lines") + ": join them by hand");
}

}  // namespace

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
        } else if (DoRename && PendingBackupOf(e, FileName) == BackupName) {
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
        if (e.IncludeLevel <= 0 || !e.IncFiler || !e.Reader.CloseEndedInclude) return true;
        e.Reader.CloseEndedInclude(e);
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

bool CopyProfileNoRegion(EngineState& e, std::string& Line) {
    if (e.CleanMode) return false;
    // A loop rather than the recursion of "a region right after a region".
    for (;;) {
        if (Line.find("//") == std::string::npos) return false;  // no marker of either kind
        if (HoldsMarker(Line, "//PROFILE-ACTIVATE")) {
            e.Reader.ActivateFlag = true;
            return false;
        }
        if (!HoldsMarker(Line, "//PROFILE-NO")) return false;
        WriteSourceLine(e, Line);
        bool regionEnded = false;
        while (!AtEndOfSource(e)) {
            std::string line;
            ReadRawLine(e, line);
            if (TakeOutMarkup(e, line)) continue;
            NoteUserProfileCode(e, line);
            WriteSourceLine(e, line);
            if (HoldsMarker(line, "//PROFILE-YES")) {
                regionEnded = true;
                break;
            }
        }
        // The source ended inside the region, or with its last line: nothing is left to deliver.
        if (!regionEnded || AtEndOfSource(e)) {
            e.Reader.EndedInNoRegion = true;
            return true;
        }
        ReadRawLine(e, Line);
    }
}

bool GetSourceLine(EngineState& e, std::string& Line) {
    for (;;) {
        if (AtEndOfSource(e)) {
            // Only reached after dropped lines ended the source: nothing is left to write.
            Line.clear();
            return true;
        }
        // After the include levels that ended are closed: what is due goes into their file's
        // own text.
        if (e.Reader.BeforeLine) e.Reader.BeforeLine(e);
        ReadRawLine(e, Line);
        if (CopyProfileNoRegion(e, Line)) return true;
        if (e.Reader.HeaderPending) {
            e.Reader.HeaderPending = false;
            if (!e.CleanMode) {
                const bool optOff = e.Defines.OptOnFlag;
                for (int i = 1; i <= kMarkupHeaderLineCount; ++i)
                    WriteMarkupLine(e, MarkupHeaderLine(i, optOff && i == 1));
                if (optOff) {
                    Undefine(e, "O+");
                    Define(e, "O-");
                }
                e.LineCounter[e.IncludeLevel] += kMarkupHeaderLineCount;
            }
        }
        if (TakeOutMarkup(e, Line)) continue;
        e.Reader.LineLetters = LettersIn(Line);
        NoteUserProfileCode(e, Line, e.Reader.LineLetters);
        if (e.Reader.LineRead) e.Reader.LineRead(e, Line);
        return false;
    }
}

void ReportUnmarkedLeftovers(EngineState& e, const std::string& FileName) {
    TTextStream r(FileName, kTextRead);
    if (r.Status == kTextOpenFailed || r.Status == kTextUTF16BE) return;
    // Every inserted text opens with a PROFILE conditional: most files need no line-by-line look.
    if (!r.IsUTF16 && r.Bytes().find(" PROFILE}") == std::string::npos) return;
    const std::string_view units = UnitList(e);
    OpenComment open = OpenComment::None;
    std::int32_t lineNo = 0, first = 0, count = 0;
    std::string line;
    while (!r.Exhausted()) {
        r.ReadLn(line);
        ++lineNo;
        if (line.find("{$IF") != std::string::npos && HoldsInsertedText(line, units, open, true) && count++ == 0)
            first = lineNo;
        open = CommentAfter(line, open);
    }
    if (count == 0) return;
    LogError(e, FileName + ": line " + std::to_string(first) + " holds inserted text" +
                    (count > 1 ? " (and " + std::to_string(count - 1) + " more lines)" : std::string()) +
                    ", but its first two lines lack the header line \"" + MarkupHeaderLine(1, false) +
                    "\" by which Clean knows an instrumented file: not cleaned; take the inserted lines out by hand");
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

void ResetGiveUp(EngineState& e) {
    if (e.IncFiler) {
        e.IncFiler->ListedIncludes.clear();
        e.IncFiler->ListedInPass = 0;
    }
    DropPendingIncludes(e);
    e.Reader.DryPass = false;
    e.Reader.ClosedIncludes.clear();
    e.Reader.GivenUp = false;
    e.Reader.GiveUpStopsRun = false;
    e.Reader.GiveUpLine.clear();
    e.Reader.UserScan = UserProfileScan{};
}

std::int32_t CloseSourceLevel(EngineState& e, int Level, bool KeepNew) {
    if (Level < 0 || Level >= kLevelCount) return 0;
    if (!e.Reader.LevelOpen[Level]) {
        FreeLevel(e, Level);
        return 0;
    }
    const std::string name = e.Reader.OriginalNames[Level];
    const std::string backup = BackupOf(e, Level);
    TTextStream* w = e.SourceWriters[Level].get();
    if (KeepNew && e.CleanMode && w != nullptr && !e.Reader.GivenUp && !e.Reader.ReadOnlyLevel[Level])
        ReportLeftovers(e, Level);
    if (e.Reader.ReadOnlyLevel[Level]) {
        const TTextStream* r = e.SourceReaders[Level].get();
        const bool same = !KeepNew || w == nullptr || r == nullptr ||
                          LinesOnly(r->Bytes(), r->IsUTF16) == LinesOnly(w->SavedBytes(), r->IsUTF16);
        FreeLevel(e, Level);
        return same ? 0 : kErrReadOnlyChanged;
    }
    if (KeepNew && w != nullptr && Level > 0) {
        if (!w->BOMWritten) w->WriteBOM();
        auto& pending = e.Reader.PendingIncludes;
        std::shared_ptr<TTextStream> writer(std::move(e.SourceWriters[Level]));
        std::string old = e.SourceReaders[Level] ? e.SourceReaders[Level]->TakeBytes() : std::string();
        bool replaced = false;
        for (auto& p : pending)
            if (p.Path == name) {
                // Opened again in the same pass: the last text wins, as it would on disk.
                if (p.Backup != backup) ::unlink(p.Backup.c_str());
                p.Backup = backup;
                p.Writer = writer;
                replaced = true;
            }
        if (!replaced) pending.push_back({name, backup, std::move(old), writer});
        FreeLevel(e, Level);
        return 0;
    }
    if (KeepNew && w != nullptr) {
        // A file that was empty apart from its mark keeps the mark.
        if (!w->BOMWritten) w->WriteBOM();
        // Clean reaches an include only through a file that still holds inserted text: its
        // includes are cleaned first, so that a kill in between leaves that file to the next
        // Clean, which then finds them again.
        if (e.CleanMode && CommitPendingIncludes(e) != 0) {
            FreeLevel(e, Level);
            PutBackupBack(e, Level);
            PutBackClosedIncludes(e);
            return kErrSaveFailed;
        }
        // The name still holds the old text, so the backup may go first: a run killed after
        // the rename below must not leave an old backup beside the new text.
        if (::unlink(backup.c_str()) != 0 && errno != ENOENT) {
            LogError(e, "Error at deleting of " + backup + ": " + std::strerror(errno) + " (" +
                            NamePart(name) + " left unchanged)");
            FreeLevel(e, Level);
            return kErrSaveFailed;
        }
        // A text that comes out as it went in is not written again (no sync, the file's time kept).
        const TTextStream* r = e.SourceReaders[Level].get();
        std::string scratch;
        const std::int32_t st = r != nullptr && w->SavedView(scratch) == r->Bytes() ? kTextOk : w->Save();
        if (st == kTextOk) {
            const std::string old = e.SourceReaders[Level] ? e.SourceReaders[Level]->TakeBytes() : std::string();
            FreeLevel(e, Level);
            if (CommitPendingIncludes(e) == 0) return 0;
            // An include could not be written: the file goes back as well, so that the file
            // and its includes are all new or all as before.
            std::string why;
            if (SaveFileSafely(name, old, name, &why) != kSaveOk) {
                LogError(e, "Error at putting back " + name + ": " + why);
                e.Reader.GiveUpStopsRun = true;
            }
            PutBackClosedIncludes(e);
            return kErrSaveFailed;
        }
        e.Reader.LastSaveError = w->ErrorText;
        FreeLevel(e, Level);
        LogError(e, "Error at writing of " + NamePart(name) + ": " + e.Reader.LastSaveError +
                        " (file put back unchanged)");
        return kErrSaveFailed;
    }
    FreeLevel(e, Level);
    PutBackupBack(e, Level);
    return 0;
}

std::int32_t CommitPendingIncludes(EngineState& e) {
    auto& pending = e.Reader.PendingIncludes;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        auto& p = pending[i];
        if (::unlink(p.Backup.c_str()) != 0 && errno != ENOENT) {
            LogError(e, "Error at deleting of " + p.Backup + ": " + std::strerror(errno) +
                            " (file put back unchanged)");
        } else if (std::string scratch; p.Writer->SavedView(scratch) == p.OldBytes) {
            NoteIncludeText(e, p.Path, p.OldBytes);
            continue;  // unchanged: nothing to write or to take back
        } else if (p.Writer->Save() != kTextOk) {
            LogError(e, "Error at writing of " + NamePart(p.Path) + ": " + p.Writer->ErrorText +
                            " (file put back unchanged)");
        } else {
            std::string scratch;
            NoteIncludeText(e, p.Path, p.Writer->SavedView(scratch));
            RememberClosedInclude(e, p.Path, std::move(p.OldBytes));
            continue;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        DropPendingIncludes(e);
        return kErrSaveFailed;
    }
    pending.clear();
    return 0;
}

void DropPendingIncludes(EngineState& e) {
    for (auto& p : e.Reader.PendingIncludes) ::unlink(p.Backup.c_str());
    e.Reader.PendingIncludes.clear();
}

void RestoreOpenLevels(EngineState& e) {
    // Every level, not only those up to IncludeLevel: a driver that left the level count wrong
    // must not leave a file under its backup name either.
    for (int level = kLevelCount - 1; level >= 0; --level) CloseSourceLevel(e, level, false);
    DropPendingIncludes(e);
    PutBackClosedIncludes(e);
    e.IncludeLevel = 0;
    e.Reader.HeldLine = false;
    e.Reader.PushbackLine.clear();
}

void PutBackClosedIncludes(EngineState& e) {
    auto& closed = e.Reader.ClosedIncludes;
    for (auto it = closed.rbegin(); it != closed.rend(); ++it) {
        std::string why;
        if (SaveFileSafely(it->Path, it->Bytes, it->Path, &why) != kSaveOk) {
            LogError(e, "Error at putting back " + it->Path + ": " + why);
            e.Reader.GiveUpStopsRun = true;
        }
    }
    closed.clear();
}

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
    e.LineCounter[0] = 0;
    ResetLevelText(e, 0);
}

}  // namespace kes
