#include "instrumenter/engine/reading/source_commit.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "instrumenter/engine/reading/comment_reading.h"
#include "instrumenter/engine/state/include_state.h"
#include "instrumenter/engine/state/log_lines.h"
#include "instrumenter/engine/reading/source_io.h"
#include "instrumenter/engine/state/state.h"
#include "support/safe_save.h"
#include "support/text_stream.h"

namespace kes {

namespace {

void FreeLevel(EngineState& e, int level) {
    e.SourceReaders[level].reset();
    e.SourceWriters[level].reset();
    e.Reader.PendingLines[level].clear();
    e.Reader.LevelOpen[level] = false;
    e.Reader.ReadOnlyLevel[level] = false;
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

void RememberClosedInclude(ReaderState& reader, const std::string& path, std::string&& bytes) {
    for (const auto& c : reader.ClosedIncludes)
        if (c.Path == path) return;
    reader.ClosedIncludes.push_back({path, std::move(bytes)});
}

// Clean says what it could not give back: the user has to finish by hand.
void ReportLeftovers(EngineState& e, int level) {
    const auto& left = e.Reader.LeftInFile[level];
    const std::string& name = e.Reader.OriginalNames[level];
    auto more = [](std::int32_t n, const char* what) {
        return n > 1 ? " (and " + std::to_string(n - 1) + " more " + what + ")" : std::string();
    };
    if (left.Texts > 0 || left.Splits > 0) e.Walker.NotWhole.insert(name);
    if (left.Texts > 0)
        LogError(e, name + ": line " + std::to_string(left.TextLine) + " still holds inserted text" +
                        more(left.Texts, "lines") + ", which Clean could not take out: take it out by hand");
    if (left.Splits > 0)
        LogError(e, name + ": line " + std::to_string(left.SplitLine) +
                        " was split by Instrument and Clean could not join it again, its next part was edited" +
                        more(left.Splits, "split lines") + ": join them by hand");
}

}  // namespace

void ResetGiveUp(EngineState& e) {
    if (e.IncFiler) {
        e.IncFiler->ListedIncludes.clear();
        e.IncFiler->ListedInPass = 0;
    }
    DropPendingIncludes(e.Reader);
    e.Reader.DryPass = false;
    e.Reader.ClosedIncludes.clear();
    e.Reader.GivenUp = false;
    e.Reader.GiveUpStopsRun = false;
    e.Reader.GiveUpLine.clear();
    e.Reader.UserScan = UserProfileScan{};
    e.Reader.UserScan.Comment = CommentsAtFileStart(ProjectNestsComments(e.MainExt));
}

std::int32_t CloseSourceLevel(EngineState& e, int Level, bool KeepNew) {
    if (Level < 0 || Level >= kLevelCount) return 0;
    // The compiler reads on in the includer with the comments the include file left open, in
    // the mode it left.
    if (Level > 0) {
        CommentState& includer = e.Reader.CommentAfter[Level - 1];
        const CommentState& left = e.Reader.CommentAfter[Level];
        includer.Open = left.Open;
        includer.Depth = left.Depth;
        includer.Nested = left.Nested;
    }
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
            RememberClosedInclude(e.Reader, p.Path, std::move(p.OldBytes));
            continue;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        DropPendingIncludes(e.Reader);
        return kErrSaveFailed;
    }
    pending.clear();
    return 0;
}

void DropPendingIncludes(ReaderState& reader) {
    for (auto& p : reader.PendingIncludes) ::unlink(p.Backup.c_str());
    reader.PendingIncludes.clear();
}

void RestoreOpenLevels(EngineState& e) {
    // Every level, not only those up to IncludeLevel: a driver that left the level count wrong
    // must not leave a file under its backup name either.
    for (int level = kLevelCount - 1; level >= 0; --level) CloseSourceLevel(e, level, false);
    DropPendingIncludes(e.Reader);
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

}  // namespace kes
