#pragma once
// Comments and strings as the compiler reads them, for every part of the engine that reads a
// source: "{ }" and "(* *)" comments nest where the mode in force says so (the FPC and ObjFPC
// modes, the project's default for Free Pascal and Lazarus projects, or
// {$MODESWITCH NESTEDCOMMENTS}), each kind only with itself ("(*" in a brace comment is text,
// and "{" in a paren comment); "//" runs to the line end; a string stands only in code and
// ends on its line. A {$MODE} or the switch counts from where it stands. The state a line
// leaves is carried into the next, so that readers of one line never disagree on it.
#include <cstddef>
#include <string_view>

#include "instrumenter/engine/state/line_scan_state.h"

namespace kes {

// The project's default mode nests comments: Delphi projects are read in Delphi mode, which
// does not; Free Pascal and Lazarus ones in the FPC or ObjFPC mode, which do.
bool ProjectNestsComments(std::string_view mainExt);

// The state at the start of a file of a project whose default mode nests comments or not.
CommentState CommentsAtFileStart(bool projectNests);

// Opens a comment of the kind at its first level.
void OpenCommentOf(CommentState& st, OpenComment kind);

// Inside the comment St holds open, from index I of Line on: the index just past its closing,
// where the state then holds none, or Line's size where it runs on past the line, its levels
// carried in St.
std::size_t PassComment(std::string_view line, std::size_t i, CommentState& st);

// The directive that opens at index I of Line ("{$" or "(*$", no comment open): the index
// just past its closing, or Line's size where it runs on, St then holding it as an open
// comment. A "(*$" directive ends at its first "*)"; a "{$" one where a brace comment would,
// but a conditional always at its first "}" (its text never holds a comment in real code).
// A {$MODE} or {$MODESWITCH NESTEDCOMMENTS} closed on the line takes effect in St.
std::size_t PassDirective(std::string_view line, std::size_t i, CommentState& st);

// A "{$" directive (Text: from its "{" on) of a kind in which a "{" opens a level where
// comments nest: all but the conditionals.
bool BraceDirectiveNests(std::string_view text);

// A directive's text (any letter case, without its "{$" or "(*$" and closing): a {$MODE} or
// {$MODESWITCH NESTEDCOMMENTS} sets in St whether comments nest from here on.
void NoteCommentMode(std::string_view text, CommentState& st);

// The state at the end of Line when From held at its start.
CommentState CommentAfter(std::string_view line, const CommentState& from);
// The 0-based position Pos of Line stands in code (outside strings and comments; a directive
// counts as code where it opens) when From held at the line's start.
bool InCodeAt(std::string_view line, std::size_t pos, const CommentState& from);

}  // namespace kes
