#!/usr/bin/env bash
# A real program's hot spots: Free Pascal's ppudump over many .ppu files, plain and profiled,
# in paired interleaved rounds. The reference is the plain build under perf, each sample
# credited to the routine it landed in, restricted to the routines Kestrinor measures (time in
# the run-time library and the kernel is in no measured routine there). Kestrinor is run with
# INHERITED=1 (the default) and INHERITED=0. Printed: both top-10 lists with medians of the
# shares, how many of the reference's top 10 are in Kestrinor's, the self times of the run
# against the plain run's time, and the calibrated costs of each profiled run.
# Usage: bash bench/ppudump_hotspots.sh [BIN_DIR] [ROUNDS] [FILES]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(cd "${1:-$root/build/bin}" && pwd)"
rounds="${2:-3}"
nfiles="${3:-200}"
src=/usr/share/fpcsrc/3.2.2/compiler
for f in "$bin/engine-run" "$bin/libticmeter64.so" "$src/utils/ppuutils/ppudump.pp"; do
  [ -e "$f" ] || { echo "missing $f"; exit 1; }
done
command -v perf >/dev/null || { echo "perf is not installed"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
c="$work/compiler"
cp -a "$src" "$c"
chmod -R u+w "$c"
out="$work/out"
mkdir -p "$out" "$work/plain"
find /usr/lib/x86_64-linux-gnu/fpc/3.2.2/units -name '*.ppu' | sort >"$work/all.txt"
head -n "$nfiles" "$work/all.txt" >"$work/files.txt"
{ echo "[PROFILER]"; echo "PROJEKT=$c/utils/ppuutils/ppudump.pp"; echo "EXEPFAD=$out"
  echo "SUCHPFAD=$c:$c/generic"; echo "DEFINITIONEN=FPC UNIX LINUX CPU64 CPUX86_64 GENERIC_CPU"
  echo "INITIALISIERUNG=1"; echo "LOKALEPROZ=1"; echo "ONLINE=0"; } >"$work/Tallyrun.ini"
build() {
  local u="$1"; shift
  mkdir -p "$u/units"
  (cd "$c/utils" && fpc -B -O2 -dGENERIC_CPU -Fu../generic -Fu.. -Fi.. -FU"$u/units" -FE"$u" "$@" ppuutils/ppudump.pp) >"$u.log" 2>&1 ||
    { tail -5 "$u.log"; exit 1; }
}
build "$work/plain" -g
"$bin/engine-run" INSTRU 64 "$work/Tallyrun.ini" >"$work/instru.log" 2>&1 || { tail -5 "$work/instru.log"; exit 1; }
build "$out" -dPROFILE -Fu"$out" -Fl"$out" '-k-rpath=$ORIGIN'
ini="$out/profile.ini"
sed 's/^INHERITED=.*/INHERITED=0/' "$ini" >"$work/inh0.ini"
sed 's/^INHERITED=.*/INHERITED=1/' "$ini" >"$work/inh1.ini"
mapfile -t files <"$work/files.txt"
secs() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N); echo $(( (t1 - t0) / 1000 )); }
for r in $(seq "$rounds"); do
  for step in plain perf inh1 inh0; do
    case $step in
      plain) echo "W $r $(secs "$work/plain/ppudump" "${files[@]}")" >>"$work/walls.txt" ;;
      perf)
        perf record -q -F 4000 -o "$work/perf.data" "$work/plain/ppudump" "${files[@]}" >/dev/null 2>&1
        perf report -i "$work/perf.data" --no-children --sort sym --stdio 2>/dev/null >"$work/ref.$r" ;;
      inh*)
        cp "$work/$step.ini" "$ini"
        rm -f "$out"/ppudump.tx* "$out/ppudump.nev"
        (cd "$out" && ./ppudump "${files[@]}" >/dev/null 2>&1)
        cp "$out/ppudump.txt" "$work/$step.$r"
        echo "$step $r $(tail -n 1 "$out/ppudump.tx3" | tr -d '\r' | grep -o 'ENTERCOST=[0-9]*;EXITCOST=[0-9]*')" >>"$work/costs.txt"
        echo "$step $r $(tail -n 1 "$out/ppudump.tx2" | cut -d';' -f2)" >>"$work/mhz.txt" ;;
    esac
  done
done
echo "ppudump over ${#files[@]} .ppu files, $rounds paired rounds; load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$work" "$rounds" <<'PY'
import collections, re, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
def perf_key(sym):
    # FPC's symbols: UNIT$_$CLASS_$__$$_METHOD$..., [P$]UNIT_$$_ROUTINE$..., nested UNIT$_$OUTER$..._$$_INNER
    m = re.match(r'^(?:P\$)?(\w+?)\$_\$(\w+?)_\$__\$\$_(\w+)', sym)
    if m: return f"{m[1]}|{m[2]}|{m[3]}"
    m = re.match(r'^(?:P\$)?(\w+?)\$_\$(\w+?)\$.*?_\$\$_(\w+)', sym)
    if m: return f"{m[1]}||{m[2]}({m[3]})"
    m = re.match(r'^(?:P\$)?(\w+?)_\$\$_(\w+)', sym)
    return f"{m[1]}||{m[2]}" if m else None
def kes(path):
    d = collections.Counter()
    for l in open(path, encoding='latin-1'):
        f = l.rstrip('\r\n').split(';')
        if len(f) < 10: continue
        cls = '' if f[2] == '---' else f[2].upper()
        d[f"{f[1].upper()}|{cls}|{re.sub(r'#[0-9]+', '', f[3]).upper()}"] += int(f[9])
    return d
def ref(path, known):
    d = collections.Counter()
    for l in open(path, encoding='latin-1'):
        p = l.split()
        if len(p) >= 3 and p[0].endswith('%'):
            k = perf_key(p[-1])
            if k in known: d[k] += float(p[0][:-1])
    return d
def shares(c):
    t = sum(c.values()) or 1
    return {k: 100.0 * v / t for k, v in c.items()}
walls = {int(l.split()[1]): int(l.split()[2]) for l in open(f"{work}/walls.txt")}
mhz = {tuple(l.split()[:2]): int(l.split()[2]) for l in open(f"{work}/mhz.txt")}
for inh in ("inh1", "inh0"):
    ks, rs, overlap, ratio = [], [], [], []
    for r in range(1, rounds + 1):
        k = kes(f"{work}/{inh}.{r}")
        rf = ref(f"{work}/ref.{r}", set(k))
        ks.append(shares(k)); rs.append(shares(rf))
        top_r = [x for x, _ in sorted(rf.items(), key=lambda kv: -kv[1])[:10]]
        top_k = [x for x, _ in k.most_common(10)]
        overlap.append(len(set(top_r) & set(top_k)))
        ratio.append(sum(k.values()) / mhz[(inh, str(r))] / walls[r])
    med = lambda dicts, key: statistics.median(d.get(key, 0.0) for d in dicts)
    keys = set().union(*ks)
    top_r = sorted(keys, key=lambda x: -med(rs, x))[:10]
    top_k = sorted(keys, key=lambda x: -med(ks, x))[:10]
    print(f"\nINHERITED={inh[-1]}: medians of the shares (percent of the measured routines' time)")
    print(f"  {'reference (plain, perf)':40s} {'plain':>6s} {'Kes':>6s}   {'Kestrinor':40s} {'Kes':>6s} {'plain':>6s}")
    for a, b in zip(top_r, top_k):
        print(f"  {a:40s} {med(rs, a):6.2f} {med(ks, a):6.2f}   {b:40s} {med(ks, b):6.2f} {med(rs, b):6.2f}")
    print(f"  reference's top 10 in Kestrinor's top 10: {' '.join(map(str, overlap))} (per round), {len(set(top_r) & set(top_k))} on the medians")
    print(f"  self times of the run / plain run's wall time: {' '.join(f'{x:.2f}' for x in ratio)}")
print("\ncalibrated costs:", "; ".join(" ".join(l.split()) for l in open(f"{work}/costs.txt")))
PY
