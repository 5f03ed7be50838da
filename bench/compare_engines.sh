#!/usr/bin/env bash
# Two builds of the engine over the same real code: FPC's packages and Lazarus as shipped, each
# part one project (as the corpus tests set them up). Both builds run on a fresh copy of the
# same tree at the same path, one after the other, so every file and every log line can be
# compared byte for byte: the tree after Instrument (sources, procedure list, run log, output
# directory), each run's standard output and exit code, and the tree after Clean.
# The measurement files the engine copies into each output directory are the old build's on
# both sides (the library's bytes differ between two build trees), so only engine-run is compared.
# Prints SAME, or DIFFERENT with the first differences, and exits 1 then.
# Usage: bash bench/compare_engines.sh OLD_BIN_DIR NEW_BIN_DIR [packages] [lazarus]
set -uo pipefail
old="$(cd "$1" && pwd)"
new="$(cd "$2" && pwd)"
shift 2
corpora=("$@")
((${#corpora[@]})) || corpora=(packages lazarus)
jobs="${JOBS:-4}"
for b in "$old" "$new"; do [ -x "$b/engine-run" ] || { echo "missing $b/engine-run"; exit 2; }; done
work="$(mktemp -d "${TMPDIR:-/tmp}/kes-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cp -a "$old" "$work/new-bin"
cp "$new/engine-run" "$work/new-bin/engine-run"
new="$work/new-bin"

# pristine CORPUS DEST: the corpus's sources, compiled units left out; prints its defines.
pristine() {
  local from d
  case "$1" in
    packages)
      cp -a /usr/share/fpcsrc/3.2.2/packages "$2"
      echo "FPC UNIX LINUX CPU64 CPUX86_64" ;;
    lazarus)
      from="$(dirname "$(ls -d /usr/lib/lazarus/*/lcl | head -1)")"
      mkdir -p "$2"
      for d in lcl ide packager examples converter debugger designer tools $(cd "$from" && ls -d components/*/); do
        d="${d%/}"
        [ -d "$from/$d" ] && cp -a "$from/$d" "$2/${d//\//_}"
      done
      echo "FPC UNIX LINUX CPU64 CPUX86_64 LCLGTK2" ;;
    *) echo "unknown corpus $1" >&2; return 1 ;;
  esac
  chmod -R u+w "$2"
  find "$2" \( -name '*.ppu' -o -name '*.o' -o -name '*.a' -o -name '*.so' \) -delete
}

# settings TREE DEFINES: a project per directory right below TREE, as the corpus tests make
# them; prints their names.
source "$(dirname "$0")/../tests/scripts/tree_round_trip.bash"
settings() {
  local pkg
  for pkg in "$1"/*/; do
    pkg="${pkg%/}"
    corpus_project "$pkg" "$2" && basename "$pkg"
  done
}

# side NAME BIN CORPUS: both runs of BIN over a fresh tree; snapshots under $work/NAME.
side() {
  local out="$work/$1" exe="$2/engine-run" tree="$work/tree" defs
  rm -rf "$tree" "$out"
  mkdir -p "$out/logs"
  cp -a "$work/pristine-$3" "$tree"
  defs="$(cat "$work/defines-$3")"
  settings "$tree" "$defs" >"$out/projects"
  export exe tree out
  for mode in INSTRU CLEAN; do
    export mode
    xargs -P "$jobs" -I{} sh -c '"$exe" "$mode" 64 "$tree/{}/Tallyrun.ini" >"$out/logs/{}.$mode" 2>&1 </dev/null; echo "exit $?" >>"$out/logs/{}.$mode"' <"$out/projects"
    cp -a "$tree" "$out/after-$mode"
  done
}

status=0
for c in "${corpora[@]}"; do
  pristine "$c" "$work/pristine-$c" >"$work/defines-$c" || exit 2
  t0=$(date +%s); side old "$old" "$c"; t1=$(date +%s); side new "$new" "$c"; t2=$(date +%s)
  n=$(wc -l <"$work/old/projects")
  files=$(find "$work/old/after-INSTRU" -type f | wc -l)
  echo "$c: $n projects, $files files after Instrument; old $((t1 - t0)) s, new $((t2 - t1)) s (load $(cut -d' ' -f1 /proc/loadavg))"
  differ=0
  for what in projects logs after-INSTRU after-CLEAN; do
    if ! python3 - "$work/old/$what" "$work/new/$what" >"$work/diff-$what" <<'PY'
import difflib, os, re, sys

# The run's stamp (its date, and the stamp in each inserted call) differs from run to run.
stamp = re.compile(rb" or \$[0-9A-F]{4}0000\)|^PROFDATE=[0-9]+$", re.M)
def blank(b):
    return stamp.sub(lambda m: b"PROFDATE=#" if m.group(0).startswith(b"PROFDATE") else b" or $####0000)", b)
def entries(root):
    out = {}
    for d, dirs, files in os.walk(root):
        for n in dirs + files:
            p = os.path.join(d, n)
            out[os.path.relpath(p, root)] = p
    return out
a, b = entries(sys.argv[1]), entries(sys.argv[2])
found = []
for rel in sorted(set(a) | set(b)):
    if rel not in a or rel not in b:
        found.append(f"only in {'old' if rel in a else 'new'}: {rel}")
        continue
    pa, pb = a[rel], b[rel]
    if os.path.islink(pa) or os.path.islink(pb):
        if not (os.path.islink(pa) and os.path.islink(pb) and os.readlink(pa) == os.readlink(pb)):
            found.append(f"links differ: {rel}")
        continue
    if os.path.isdir(pa) or os.path.isdir(pb):
        if os.path.isdir(pa) != os.path.isdir(pb):
            found.append(f"kinds differ: {rel}")
        continue
    if (os.stat(pa).st_mode & 0o7777) != (os.stat(pb).st_mode & 0o7777):
        found.append(f"modes differ: {rel}")
    with open(pa, "rb") as f: x = f.read()
    with open(pb, "rb") as f: y = f.read()
    if x != y and blank(x) != blank(y):
        found.append(f"contents differ: {rel}")
        if len(found) < 4:
            d = difflib.unified_diff(blank(x).decode("latin-1").splitlines(), blank(y).decode("latin-1").splitlines(), lineterm="", n=1)
            found.extend("    " + l for l in list(d)[:16])
for l in found:
    print(l)
sys.exit(1 if found else 0)
PY
    then
      echo "  $what: $(grep -vc '^    ' "$work/diff-$what") differences"
      head -40 "$work/diff-$what" | sed 's/^/    /'
      differ=1
    fi
  done
  if ((differ)); then echo "$c: DIFFERENT"; status=1; else echo "$c: SAME"; fi
  rm -rf "$work/old" "$work/new" "$work/pristine-$c"
done
((status)) && echo DIFFERENT || echo SAME
exit $status
