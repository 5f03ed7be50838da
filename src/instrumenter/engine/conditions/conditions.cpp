/*
 * Keeps the stack of conditional-compilation levels and judges the text of {$IF} and {$ELSEIF}
 * expressions. Each open level stores a branch value in CondState and a taken flag in CondTaken.
 * The slot just above the top, CondState[CondLevel], holds the AND of all open levels;
 * UpdateActiveState refreshes it after every push, else and pop, and ConditionActive reads it.
 * Levels past the bound are only counted in OverflowDepth, so their matching ELSE and ENDIF
 * directives leave the stored levels alone. Expression text is normalised and then eaten from the
 * front by Evaluate, and each term routine removes the text it judged.
 */
#include "instrumenter/engine/conditions/conditions.h"

#include "instrumenter/engine/conditions/defines.h"
#include "instrumenter/engine/conditions/predefined.h"
#include "instrumenter/engine/state/state.h"

namespace kes {

namespace {

// Nesting of parentheses and NOT/AND/OR operands that the evaluator follows; deeper text is a
// term it does not judge. Keeps a pathological directive from exhausting the stack.
constexpr int kMaxEvalDepth = 200;

void DropLeadingBlanks(std::string& s) {
    std::size_t n = 0;
    while (n < s.size() && s[n] == ' ') ++n;
    s.erase(0, n);
}

void DropTrailingBlanks(std::string& s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
}

// Only the blank collapses, and only a-z change case. For example "  a  or b " becomes "A OR B".
std::string Normalise(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out.push_back(c);
    }
    DropTrailingBlanks(out);
    DropLeadingBlanks(out);
    return out;
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// NAME op NUMBER, where NAME is a macro the compiler predefines with a value and the file has not
// undefined: judged as the compiler does, and taken off expr. Anything else is left alone.
bool JudgeVersionComparison(const EngineState& e, std::string& expr, bool& result) {
    std::size_t i = 0;
    while (i < expr.size() && IsNameChar(expr[i])) ++i;
    const std::string name = expr.substr(0, i);
    std::int64_t left = 0;
    // The name must have a predefined value and still be defined; otherwise expr is returned
    // unchanged.
    if (name.empty() || !PredefinedValue(e.Is64Bit, name, left) || !IsDefined(e.Defines, name))
        return false;
    while (i < expr.size() && expr[i] == ' ') ++i;
    std::size_t opEnd = i;
    while (opEnd < i + 2 && opEnd < expr.size() &&
           (expr[opEnd] == '<' || expr[opEnd] == '>' || expr[opEnd] == '='))
        ++opEnd;
    // The operator is at most two of <, > and =, so "==" or "=<" fail below. For example, with X
    // valued 30, "X >= 3 AND Y" gives left 30, op ">=" and right 3.
    const std::string op = expr.substr(i, opEnd - i);
    std::size_t j = opEnd;
    while (j < expr.size() && expr[j] == ' ') ++j;
    const bool negative = j < expr.size() && expr[j] == '-';
    if (negative) ++j;
    const std::size_t digits = j;
    std::int64_t right = 0;
    // Reading at most 15 digits keeps right below 10^15, so it cannot overflow; a 16th digit fails
    // the check on the next line.
    while (j < expr.size() && expr[j] >= '0' && expr[j] <= '9' && j - digits < 15)
        right = right * 10 + (expr[j++] - '0');
    if (j == digits || (j < expr.size() && expr[j] != ' ')) return false;
    // Arithmetic or anything else after the number: the whole is still not judged.
    std::string rest = expr.substr(j);
    DropLeadingBlanks(rest);
    std::string probe = rest;
    // Only an empty tail or AND/OR may follow. The test runs on a copy, so rest keeps the keyword
    // for Evaluate's loop.
    if (!rest.empty() && !TakeKeyword("AND", probe) && !TakeKeyword("OR", probe)) return false;
    if (negative) right = -right;
    if (op == "=") result = left == right;
    else if (op == "<>") result = left != right;
    else if (op == "<") result = left < right;
    else if (op == ">") result = left > right;
    else if (op == "<=") result = left <= right;
    else if (op == ">=") result = left >= right;
    else return false;
    // Only a success takes the judged comparison off; every false return leaves expr as it came.
    expr = rest;
    return true;
}

bool Evaluate(const EngineState& e, std::string& expr, bool single, int depth);

bool Operand(const EngineState& e, std::string& expr, int depth) {
    return Evaluate(e, expr, true, depth + 1);
}

bool Evaluate(const EngineState& e, std::string& expr, bool single, int depth) {
    bool r = false;
    // Past the depth bound, the remaining text is one unjudged term: true, and the evaluation
    // ends.
    if (depth > kMaxEvalDepth) {
        expr.clear();
        return true;
    }
    while (!expr.empty()) {
        // The two-word forms are tried before NOT, AND and OR. TakeKeyword needs a blank, tab or
        // "(" after a word, so a name such as ORDER is not split into OR.
        if (TakeKeyword("OR NOT", expr)) {
            bool t = Operand(e, expr, depth);
            r = r || !t;
        } else if (TakeKeyword("AND NOT", expr)) {
            bool t = Operand(e, expr, depth);
            r = r && !t;
        } else if (TakeKeyword("NOT", expr)) {
            // NOT replaces the result so far rather than combining with it.
            r = !Operand(e, expr, depth);
        } else if (TakeKeyword("AND", expr)) {
            bool t = Operand(e, expr, depth);
            r = r && t;
        } else if (TakeKeyword("OR", expr)) {
            bool t = Operand(e, expr, depth);
            r = r || t;
        } else if (expr[0] == '(') {
            std::string inner;
            TakeParenthesised(expr, inner);
            // An empty "()" counts as false; the inside is judged as a whole expression one level
            // deeper.
            r = inner.empty() ? false : Evaluate(e, inner, false, depth + 1);
        } else if (StartsWith(expr, "DEFINED")) {
            r = EvaluateDefinedTerm(e.Defines, expr);
        } else if (StartsWith(expr, "SIZEOF")) {
            r = EvaluateSizeofTerm(expr);
        } else if (!JudgeVersionComparison(e, expr, r)) {
            // Any other comparison, a constant, DECLARED(...): not judged.
            expr.clear();
            r = true;
        }
        // An operand of a keyword takes exactly one term, so "A AND B OR C" is judged as ((A AND
        // B) OR C).
        if (single) break;
    }
    return r;
}

}  // namespace

bool PushCondition(ConditionState& c, bool value) {
    // Once over the bound, every later push is only counted, even if the stored levels drop below
    // the bound, so pops still match their pushes.
    if (c.CondLevel >= kMaxCondLevel || c.OverflowDepth > 0) {
        c.StackFull = true;
        ++c.OverflowDepth;
        return false;
    }
    // A level starts as taken exactly when its value is true; ELSEIF and ELSE read that flag.
    c.CondState[c.CondLevel] = value;
    c.CondTaken[c.CondLevel] = value;
    ++c.CondLevel;
    UpdateActiveState(c);
    return true;
}

void ElseIfCondition(EngineState& e, const std::string& expression) {
    ConditionState& c = e.Conditions;
    if (c.OverflowDepth > 0) return;  // belongs to a level that was never stored
    if (c.CondLevel > 0) {
        const int k = c.CondLevel - 1;
        // While no branch has been chosen, this one is judged. Once a branch was taken, every
        // later one is off, whatever its expression.
        if (!c.CondTaken[k]) {
            if (EvaluateConditionText(e, expression)) {
                c.CondState[k] = true;
                c.CondTaken[k] = true;
            }
        } else {
            c.CondState[k] = false;
        }
    }
    UpdateActiveState(c);
}

void ElseCondition(ConditionState& c) {
    if (c.OverflowDepth > 0) return;
    // ELSE is on only if no earlier branch was taken. For example, IFDEF false then ELSEIF true
    // leaves ELSE off.
    if (c.CondLevel > 0) c.CondState[c.CondLevel - 1] = !c.CondTaken[c.CondLevel - 1];
    UpdateActiveState(c);
}

bool PopCondition(ConditionState& c) {
    // Pops of levels that were only counted use up the count first and report success.
    if (c.OverflowDepth > 0) {
        --c.OverflowDepth;
        return true;
    }
    const bool open = c.CondLevel > 0;
    if (open) --c.CondLevel;
    else c.Underflow = true;
    UpdateActiveState(c);
    return open;
}

void UpdateActiveState(ConditionState& c) {
    bool active = true;
    // At level 0 the loop adds nothing, so slot 0 becomes true.
    for (int k = 0; k < c.CondLevel && k < kMaxCondLevel; ++k) active = active && c.CondState[k];
    c.CondState[c.CondLevel] = active;
}

bool ConditionActive(const ConditionState& c) {
    return c.CondLevel == 0 || c.CondState[c.CondLevel];
}

void ResetConditions(ConditionState& c) {
    c.CondLevel = 0;
    c.OverflowDepth = 0;
    c.StackFull = false;
    c.Underflow = false;
    c.UnderflowFile.clear();
    c.UnderflowLine = 0;
    // Slot 0 is the active flag while no level is open.
    c.CondState[0] = true;
}

bool ConditionStackFull(const ConditionState& c) {
    return c.StackFull;
}

bool EvaluateConditionText(const EngineState& e, const std::string& text) {
    std::string expr = Normalise(text);
    return EvaluateCondition(e, expr, false);
}

bool EvaluateCondition(const EngineState& e, std::string& expr, bool single) {
    return Evaluate(e, expr, single, 0);
}

bool TakeKeyword(const std::string& keyword, std::string& expr) {
    // A keyword at the very end of expr is not taken; NOT(X) is taken because "(" may follow.
    if (expr.size() <= keyword.size() || expr.compare(0, keyword.size(), keyword) != 0)
        return false;
    const char next = expr[keyword.size()];
    if (next != ' ' && next != '\t' && next != '(') return false;
    expr.erase(0, keyword.size());
    DropLeadingBlanks(expr);
    return true;
}

void TakeParenthesised(std::string& expr, std::string& inner) {
    // Counts from position 0. For example "(A (B)) OR C" reaches zero at the second ")", giving
    // inner "A (B)" and expr "OR C".
    int count = 0;
    for (std::size_t k = 0; k < expr.size(); ++k) {
        if (expr[k] == '(') ++count;
        else if (expr[k] == ')') --count;
        if (count == 0) {
            // If expr does not start with "(", the count is already 0 at k = 0: inner is empty and
            // one character is dropped.
            inner = k >= 1 ? expr.substr(1, k - 1) : std::string();
            DropLeadingBlanks(inner);
            DropTrailingBlanks(inner);
            expr.erase(0, k + 1);
            DropLeadingBlanks(expr);
            return;
        }
    }
    // Unbalanced parentheses leave nothing inside and drop the rest of the expression.
    inner.clear();
    expr.clear();
}

bool EvaluateDefinedTerm(const DefineState& d, std::string& expr) {
    const std::size_t p = expr.find(')');
    if (p == std::string::npos || p < 7) {
        expr.clear();
        return false;
    }
    // term runs from after DEFINED up to and including the first ")". "DEFINED(X) AND Y" gives
    // term "(X)", expr "AND Y" and name X. Without a "(" the name stays empty.
    std::string term = expr.substr(7, p - 7 + 1);
    DropLeadingBlanks(term);
    expr.erase(0, p + 1);
    DropLeadingBlanks(expr);
    std::string name;
    if (!term.empty() && term[0] == '(') TakeParenthesised(term, name);
    return IsDefined(d, name);
}

bool EvaluateSizeofTerm(std::string& expr) {
    // SIZEOF is not judged: it is true when a ")" follows, and the rest of the expression is
    // dropped either way.
    const bool r = expr.find(')') != std::string::npos;
    expr.clear();
    return r;
}

}  // namespace kes
