#pragma once
// Which files a run may write: only those whose real path (links resolved) lies inside the
// project directory or a search-path directory (their real paths too). Anything else reached
// through an include or a link is read where it matters, never written, renamed or backed up.
#include <string>
#include <vector>

namespace kes {

struct EngineState;

// Path is Dir itself or below it (both real paths, Dir without a final "/").
bool PathBelow(const std::string& path, const std::string& dir);
// The real path of Path; empty when it cannot be resolved.
std::string RealPathOf(const std::string& path);
// The same, resolved once per run (an include opened again asks for the same paths).
const std::string& RealPathOf(EngineState& e, const std::string& path);
// This run found Path to be no symbolic link (an lstat of it, made once).
bool KnownNoLink(const EngineState& e, const std::string& path);
void NoteNoLink(EngineState& e, const std::string& path);
// The real paths of e.ProjectDir and e.SearchDirs (those that resolve), kept until they change.
const std::vector<std::string>& ProjectRealDirs(EngineState& e);
// Path (a file that exists) may be written by this run.
bool InsideProject(EngineState& e, const std::string& path);
// Name (a file name) is of a kind a walk processes, by its extension: a program, package,
// unit or include file, or the project's own file. Recovery and Clean touch no other.
bool SourceKind(const EngineState& e, const std::string& name);
// The file carries the header an instrumentation inserts (CarriesHeader of its first lines).
bool HeadMarked(const std::string& path);

}  // namespace kes
