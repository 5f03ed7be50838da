#pragma once
// What the line reader needs from the parts above it. The driver of a file hands its hooks to the
// reader (ReaderState::Hooks) before the first line: the unit driver its own, a pass that only
// follows include files the include files' (see include_files.h). Without hooks the lines go as
// they are and an ended include level ends the source. They run for every line: keep them cheap.
#include <string>

namespace kes {

struct EngineState;

class ReaderHooks {
public:
    // Before each line GetSourceLine reads, once the include levels that ended are closed: what
    // is due goes into the text of the level the line comes from.
    virtual void BeforeLine(EngineState& e) = 0;
    // With each line of the user's text GetSourceLine delivers (inserted text taken out, never a
    // line of a //PROFILE-NO region), after the reader took its letters (Reader.LineLetters).
    virtual void LineRead(EngineState& e, const std::string& line) = 0;
    // The text of the current include level (above 0) has ended and no line is held: close the
    // level, so that reading goes on in the file below.
    virtual void IncludeEnded(EngineState& e) = 0;

protected:
    ~ReaderHooks() = default;
};

}  // namespace kes
