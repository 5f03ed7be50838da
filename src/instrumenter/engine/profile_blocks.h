#pragma once
// A user's own "{$IFDEF PROFILE}" block in the source: where it starts, where its own closing
// directive is, and the text without it. The text is read as the compiler reads it: strings end
// at the line end, "{" and "(*" comments at the first "}" and "*)", "//" at the line end; a "{$"
// directive runs to the first "}" and a "(*$" directive to the first "*)", whatever they hold.
// Conditionals nest in any letter case ($IF, $IFDEF, $IFNDEF, $IFOPT open; $ENDIF, $IFEND close).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kes {

// A place in a list of lines: line index and byte index (0-based).
struct TextPos {
    std::size_t Line = 0;
    std::size_t Col = 0;
};

enum class BlockEnd : std::uint8_t {
    Closed,    // its own $ENDIF / $IFEND was found
    Unclosed,  // the lines ran out first
    ElseIf,    // a $ELSEIF of its own comes first: the text without it could not be written simply
};

struct ProfileBlock {
    BlockEnd End = BlockEnd::Unclosed;
    TextPos Start;          // the "{" of "{$IFDEF PROFILE}"
    bool HasElse = false;
    TextPos ElseFrom;       // just after its own $ELSE directive
    TextPos CloseFrom;      // the first character of its closing directive
    TextPos CloseTo;        // just after it
};

// The byte index of the first "{$IFDEF PROFILE}" of Line that is a directive (not inside a
// string or a comment of the line, the line read as code from its start), npos when none.
std::size_t FindProfileBlockStart(std::string_view Line);

// Follows the block that starts at StartCol of Lines[0] to its own closing directive. Lines is
// extended by the lines More gives (false: there are no more) only as far as needed; when the
// block is not closed, every line More gave is in Lines.
ProfileBlock FollowProfileBlock(std::vector<std::string>& Lines, std::size_t StartCol,
                                const std::function<bool(std::string&)>& More);

// Lines without a closed block: from its start up to its $ELSE part (or its end) and its closing
// directive are cut out; the $ELSE part stays, being what the compiler reads without PROFILE.
// A line the cut leaves blank vanishes (untouched blank lines stay); where the cut joins two
// characters that are not blank, one blank keeps them apart (not where an entry or exit text of
// the instrumenter is cut out: it was put in between them).
std::vector<std::string> TakeOutBlock(const std::vector<std::string>& Lines, const ProfileBlock& Block);

}  // namespace kes
