#pragma once
// The condition stack of conditional compilation and the evaluator of {$IF ...} expressions.
#include <string>

namespace kes {

struct EngineState;
struct ConditionState;
struct DefineState;

// Stack operations, called by the directive scanner for every conditional directive, in active
// and inactive code alike.
// {$IFDEF}, {$IFNDEF}, {$IF}, {$IFOPT}. Returns false when 50 conditionals are open already: the
// level is not stored (the stack is never written past its bound) and the file must be given up
// (ConditionStackFull becomes true).
bool PushCondition(ConditionState& c, bool value);
// {$ELSEIF expression}.
void ElseIfCondition(EngineState& e, const std::string& expression);
// {$ELSE}.
void ElseCondition(ConditionState& c);
// {$ENDIF}, {$IFEND}; never below level 0. False when no conditional was open (Underflow set;
// the caller notes the place).
bool PopCondition(ConditionState& c);
// The active flag at CondLevel := AND of the open levels' branch values.
void UpdateActiveState(ConditionState& c);
// Code being read is active: no conditional open, or all open branches chosen.
bool ConditionActive(const ConditionState& c);
// Per-file reset: CondLevel 0, the overflow and underflow records cleared.
void ResetConditions(ConditionState& c);
// A 51st conditional was opened since the last ResetConditions.
bool ConditionStackFull(const ConditionState& c);

// Evaluator: strictly left to right, no precedence; a term it cannot judge counts as true and ends
// the evaluation.
bool EvaluateConditionText(const EngineState& e, const std::string& text);
bool EvaluateCondition(const EngineState& e, std::string& expr, bool single);
bool TakeKeyword(const std::string& keyword, std::string& expr);
void TakeParenthesised(std::string& expr, std::string& inner);
bool EvaluateDefinedTerm(const DefineState& d, std::string& expr);
bool EvaluateSizeofTerm(std::string& expr);

}  // namespace kes
