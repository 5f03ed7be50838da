#!/usr/bin/env bash
# The engine's modules (a .cpp with its .h is one module) include only downwards: no module may
# reach itself through its includes. Prints every cycle found, include by include, and fails.
# Called as: bash engine_layers.sh BIN_DIR SOURCE_DIR
set -uo pipefail
dir="$2/src/instrumenter/engine"
[ -d "$dir" ] || { echo "FAIL no engine sources in $dir"; exit 1; }
python3 - "$dir" <<'PY'
import collections, os, re, sys

root = sys.argv[1]
files = sorted(f for f in os.listdir(root) if f.endswith((".cpp", ".h")))
module = lambda f: f.rsplit(".", 1)[0]
present = set(files)
# edges[a][b]: where module a includes a file of module b (the first such line).
edges = collections.defaultdict(dict)
for f in files:
    with open(os.path.join(root, f), encoding="utf-8", errors="replace") as h:
        for no, line in enumerate(h, 1):
            m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            if not m:
                continue
            path = m.group(1)
            name = os.path.basename(path)
            if name not in present or path not in (name, "instrumenter/engine/" + name):
                continue
            a, b = module(f), module(name)
            if a != b:
                edges[a].setdefault(b, f"{f}:{no} includes {name}")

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
    print(f"FAIL include cycle among {len(comp)} engine modules: {' '.join(comp)}")
    cycle = shortest_cycle(comp[0], comp)
    print("  " + " -> ".join(cycle))
    for a, b in zip(cycle, cycle[1:]):
        print(f"    {edges[a][b]}")
if bad:
    sys.exit(1)
print(f"{len(nodes)} engine modules, no include cycle")
PY
