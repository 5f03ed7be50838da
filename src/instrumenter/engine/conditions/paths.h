#pragma once
// Tidying of path texts from the settings, the project file and include directives, and the
// resolution of relative paths against the project directory. "Blank" is code 32 only.
#include <cstdint>
#include <string>

namespace kes {

struct EngineState;

std::string TrimLeadingBlanks(const std::string& s);
std::string TrimTrailingBlanks(const std::string& s);
// Both ends; a text of blanks only gives the empty text.
std::string TrimBlanks(const std::string& s);
// Every run of blanks becomes one blank.
std::string CollapseBlanks(const std::string& s);
std::string TrimLeadingColons(const std::string& s);
std::string TrimTrailingColons(const std::string& s);
std::string TrimTrailingSlashes(const std::string& s);
std::string CollapseSemicolons(const std::string& s);
// Every "//" after the first character becomes "/"; a text beginning with "//" is kept whole.
std::string CollapseSlashes(const std::string& s);
std::string DropSlashBeforeColon(const std::string& s);
// The trims above, in the order that tidies a ":"-separated list.
std::string NormalizePathList(const std::string& s);

// The one output directory of a run, used for every file written or deleted there: the
// expanded setting without doubled and final slashes; an empty setting or "/" means the
// project directory (never the root, where a clean would delete). ProjectDir: with or without
// its final "/".
std::string ResolveOutputDir(const std::string& expandedSetting, const std::string& projectDir);

// Resolves "./" and "../" against e.ProjectDir. 0 ok; -1 failure, Path unchanged.
std::int32_t ResolvePath(EngineState& e, std::string& path);
// ResolvePath on a path or on each item of a ":"-separated list, then makes each absolute
// against e.ProjectDir. 0 ok; -1 failure, List unchanged.
std::int32_t ResolvePathList(EngineState& e, std::string& list);
// Deletes from e.InList every entry equal to Name, ASCII letter case ignored.
void RemoveFromInList(EngineState& e, const std::string& name);

}  // namespace kes
