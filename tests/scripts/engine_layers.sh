#!/usr/bin/env bash
# The engine lies in one folder per stage, from the bottom up in the order its text flows (the
# order below). A file includes only its own folder and the folders below it, by the include's
# full path; every engine file lies in one of these folders. The modules (a .cpp with its .h is
# one module) include only downwards: no module may reach itself through its includes. Prints
# every file and include that breaks a rule, and every cycle found, include by include, and fails.
# Called as: bash engine_layers.sh BIN_DIR SOURCE_DIR
set -uo pipefail
dir="$2/src/instrumenter/engine"
[ -d "$dir" ] || { echo "FAIL no engine sources in $dir"; exit 1; }
python3 - "$dir" <<'PY'
import collections, os, re, sys

# Bottom first: the state every stage shares (and the run log it owns), the reading of source
# lines, the conditions of directives and include files, the structure of routines and units,
# the walk over the project's files, and the run that drives it.
STAGES = ["state", "reading", "conditions", "structure", "walk", "run"]
level = {s: i for i, s in enumerate(STAGES)}

root = sys.argv[1]
files = []  # paths relative to root: "stage/name.h"
for here, dirs, names in os.walk(root):
    dirs.sort()
    for n in sorted(names):
        if n.endswith((".cpp", ".h")):
            files.append(os.path.relpath(os.path.join(here, n), root).replace(os.sep, "/"))
present = set(files)
failures = 0

def fail(text):
    global failures
    failures += 1
    print("FAIL " + text)

def stage_of(rel):
    parts = rel.split("/")
    return parts[0] if len(parts) == 2 and parts[0] in level else None

for f in files:
    if stage_of(f) is None:
        fail(f"{f} lies in no stage folder (the stages: {' '.join(STAGES)})")

module = lambda f: f.rsplit(".", 1)[0]
# edges[a][b]: where module a includes a file of module b (the first such line).
edges = collections.defaultdict(dict)
for f in files:
    own = stage_of(f)
    with open(os.path.join(root, f), encoding="utf-8", errors="replace") as h:
        for no, line in enumerate(h, 1):
            m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            if not m:
                continue
            path = m.group(1)
            where = f"{f}:{no}"
            if path.startswith("instrumenter/engine/"):
                target = path[len("instrumenter/engine/"):]
                if target not in present:
                    fail(f"{where} includes {path}, which is no engine file")
                    continue
            elif os.path.dirname(f) and os.path.dirname(f) + "/" + path in present:
                # A path relative to the including file hides its folder from the reader.
                fail(f"{where} includes {path} without its folder: write instrumenter/engine/...")
                target = os.path.dirname(f) + "/" + path
            elif path in present:
                target = path
            else:
                continue  # not the engine's (support/, system, ...)
            theirs = stage_of(target)
            if own is not None and theirs is not None and level[theirs] > level[own]:
                fail(f"{where} includes {path}: {own} may include only {own} and the stages "
                     f"below it ({' '.join(STAGES[:level[own]]) or 'none'}), not {theirs}")
            a, b = module(f), module(target)
            if a != b:
                edges[a].setdefault(b, f"{where} includes {path}")

nodes = sorted({module(f) for f in files})
index, low, stack, on, comps, counter = {}, {}, [], set(), [], [0]
sys.setrecursionlimit(10000)

def connect(v):
    index[v] = low[v] = counter[0]
    counter[0] += 1
    stack.append(v)
    on.add(v)
    for w in edges[v]:
        if w not in index:
            connect(w)
            low[v] = min(low[v], low[w])
        elif w in on:
            low[v] = min(low[v], index[w])
    if low[v] == index[v]:
        comp = []
        while True:
            w = stack.pop()
            on.discard(w)
            comp.append(w)
            if w == v:
                break
        comps.append(sorted(comp))

for v in nodes:
    if v not in index:
        connect(v)

def shortest_cycle(start, comp):
    # Breadth first from start back to start, inside the component.
    inside = set(comp)
    came = {start: None}
    queue = collections.deque([start])
    while queue:
        v = queue.popleft()
        for w in sorted(edges[v]):
            if w not in inside:
                continue
            if w == start:
                path = [v]
                while came[path[-1]] is not None:
                    path.append(came[path[-1]])
                return list(reversed(path)) + [start]
            if w not in came:
                came[w] = v
                queue.append(w)
    return [start]

bad = [c for c in comps if len(c) > 1]
for comp in bad:
    fail(f"include cycle among {len(comp)} engine modules: {' '.join(comp)}")
    cycle = shortest_cycle(comp[0], comp)
    print("  " + " -> ".join(cycle))
    for a, b in zip(cycle, cycle[1:]):
        print(f"    {edges[a][b]}")
if failures:
    sys.exit(1)
count = collections.Counter(stage_of(f) for f in files if f.endswith(".cpp"))
print(f"{len(nodes)} engine modules in {len(STAGES)} stages "
      f"({', '.join(f'{s} {count[s]}' for s in STAGES)} sources), "
      "each including only its own stage and those below, no include cycle")
PY
