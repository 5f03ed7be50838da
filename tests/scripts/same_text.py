"""How a cleaned source compares with its original.

"identical": byte for byte. "split": the only difference is that some lines were broken in two
(instrumenting puts code that followed a BEGIN, or stood before an END, on a line of its own,
its second part indented, and cleaning leaves it so); the line ends are still the original's.
"differs": anything else.
Used by the script tests; as a program: python3 same_text.py ORIGINAL CLEANED prints the rule
and exits 0 (identical), 1 (split) or 2 (differs).
"""
import re
import sys

_END = re.compile(rb"\r\n|\n|\r")


def _lines(b):
    parts = _END.split(b)
    ends = set(_END.findall(b))
    return parts, ends


def _split_of(line, pieces):
    """True when PIECES (two or more) are LINE broken at blanks or between tokens."""
    rest = line
    for k, piece in enumerate(pieces):
        if k > 0:
            rest = rest.lstrip(b" \t")
            piece = piece.lstrip(b" \t")
        if k == len(pieces) - 1:
            return piece == rest
        head = piece.rstrip(b" \t")
        if not head or not rest.startswith(head):
            return False
        rest = rest[len(head):]
    return False


def compare(a, b):
    if a == b:
        return "identical"
    la, ea = _lines(a)
    lb, eb = _lines(b)
    if not eb <= ea or len(lb) < len(la):
        return "differs"
    # Each original line is one cleaned line, or several that join back to it.
    j = 0
    for i, line in enumerate(la):
        if j < len(lb) and lb[j] == line:
            j += 1
            continue
        # The fewest pieces that give the line back; the later original lines must still fit.
        room = len(lb) - j - (len(la) - i - 1)
        for n in range(2, room + 1):
            if _split_of(line, lb[j:j + n]):
                j += n
                break
        else:
            return "differs"
    return "split" if j == len(lb) else "differs"


if __name__ == "__main__":
    a = open(sys.argv[1], "rb").read()
    b = open(sys.argv[2], "rb").read()
    rule = compare(a, b)
    print(rule)
    sys.exit({"identical": 0, "split": 1}.get(rule, 2))
