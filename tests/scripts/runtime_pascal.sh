#!/usr/bin/env bash
# Hand-written Pascal programs carrying the inserted lines, compiled with PROFILE against the
# built units and library: results after a normal end, Halt, an exception and a run-time error;
# methods, redirected calls, online calls, threads, unequal stamps and the calibrated cost.
# Called as: bash runtime_pascal.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
command -v fpc >/dev/null || { echo "FAIL fpc is not installed"; exit 1; }
for f in ticlink.pas ticlive.pas libticmeter64.so; do [ -e "$bin/$f" ] || { echo "FAIL missing $bin/$f"; exit 1; }; done

# build NAME [INI_LINE...]: program NAME.lpr from stdin, built in its own directory with the
# unit sources and the library beside it, and a profile.ini from the given lines.
build() {
  local name="$1"; shift
  local d="$work/$name"
  mkdir -p "$d"
  cp "$bin/ticlink.pas" "$bin/ticlive.pas" "$bin/libticmeter64.so" "$d/"
  cat >"$d/$name.lpr"
  { printf '[PROFILER]\r\n'; for l in "$@"; do printf '%s\r\n' "$l"; done; } >"$d/profile.ini"
  (cd "$d" && fpc -B -dPROFILE -Fl. '-k-rpath=$ORIGIN' "$name.lpr" >build.log 2>&1) || { tail -20 "$d/build.log"; fail "build $name"; }
}
roster() {  # roster NAME LINE... : the procedure list beside program NAME
  local d="$work/$1"; shift
  printf '1,Ticlink-Application.Process/HandleMessages;%s/Ticlink.pas;230\r\n' "$d" >"$d/ticroster.asc"
  for l in "$@"; do printf '%s;%s/x.pas;1\r\n' "$l" "$d" >>"$d/ticroster.asc"; done
}
field() { awk -F';' -v n="$2" -v c="$3" '{ p = $16; sub(/^[+]/, "", p); if (p == n) print $c }' "$1"; }  # field TXT PROC COLUMN
header() { tail -n 1 "$1" | tr -d '\r'; }

build ends <<'PAS'
program ends;
{$mode objfpc}
uses
  SysUtils{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF}
{$IFDEF PROFILE} { Do NOT Delete Ticlink !!! } {$ENDIF}

procedure Deep(K: Integer);
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,2 or $4E200000); {$ENDIF}
  if K = 0 then
  begin
    if ParamStr(1) = 'halt' then Halt(3);
    if ParamStr(1) = 'raise' then raise Exception.Create('stop here');
    if ParamStr(1) = 'rte' then RunError(201);
  end
  else
    Deep(K - 1);
{$IFDEF PROFILE}finally; Ticlink.TicExit(2); end;{$ENDIF}
end;

begin
  Deep(5);
end.
PAS
roster ends "2,Ends-Deep"
for mode in normal halt raise rte; do
  rm -f "$work/ends/ends.txt" "$work/ends/ends.tx2"
  "$work/ends/ends" "$mode" >/dev/null 2>&1
  rc=$?
  case "$mode" in normal) want=0 ;; halt) want=3 ;; raise) want=217 ;; rte) want=201 ;; esac
  [ "$rc" = "$want" ] || fail "$mode: exit code $rc, not $want"
  [ "$(field "$work/ends/ends.txt" 2 6)" = 6 ] || fail "$mode: Deep not counted 6 times: $(cat "$work/ends/ends.txt" 2>&1)"
  [ "$(field "$work/ends/ends.txt" 2 4)" = Deep ] || fail "$mode: name not taken from the procedure list"
  grep -q '^1;[0-9]*;;MINMAXON;CALLGRAPHON;Run of ' "$work/ends/ends.tx2" || fail "$mode: run header $(cat "$work/ends/ends.tx2")"
  for e in tx3 nev; do [ -e "$work/ends/ends.$e" ] || fail "$mode: no .$e"; done
  ls "$work/ends" | grep -q '\.tmp$' && fail "$mode: temporary file left"
done

build calls <<'PAS'
program calls;
{$mode objfpc}
uses
  SysUtils{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF}

type
  TFoo = class
    function Twice(X: Integer): Integer;
    class function Make: TFoo;
  end;

function TFoo.Twice(X: Integer): Integer;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(@self,3 or $4E200000); {$ENDIF}
  Result := 2 * X;
{$IFDEF PROFILE}finally; Ticlink.TicExit(3); end;{$ENDIF}
end;

class function TFoo.Make: TFoo;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,4 or $4E200000); {$ENDIF}
  Result := TFoo.Create;
{$IFDEF PROFILE}finally; Ticlink.TicExit(4); end;{$ENDIF}
end;

procedure Later;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,5 or $4E220000); {$ENDIF}
{$IFDEF PROFILE}  Ticlink.ProcessMessages; {$ENDIF}// wait
{$IFNDEF PROFILE}  Application.ProcessMessages; {$ENDIF}// wait
{$IFDEF PROFILE}finally; Ticlink.TicExit(5); end;{$ENDIF}
end;

var
  F: TFoo;
  I, S: Integer;
begin
  F := TFoo.Make;
  S := 0;
  for I := 1 to 7 do
    S := S + F.Twice(I);
  Later;
{$IFDEF PROFILE} BEGIN Ticlive.TicLiveOperation; {$ENDIF}
  WriteLn(S);
{$IFDEF PROFILE} Ticlive.TicCloseLiveOperation; END; {$ENDIF}
  F.Free;
end.
PAS
roster calls "3,Calls-TFoo.Twice" "4,Calls-TFoo.Make" "5,Calls-Later" "6,Calls-Unused"
"$work/calls/calls" >"$work/calls.out" || fail "calls run"
[ "$(cat "$work/calls.out")" = 56 ] || fail "calls output: $(cat "$work/calls.out")"
t="$work/calls/calls.txt"
[ "$(field "$t" 3 3);$(field "$t" 3 4);$(field "$t" 3 6)" = "TFoo;Twice;7" ] || fail "method line: $(cat "$t")"
[ "$(field "$t" 4 6)" = 1 ] || fail "class method count"
[ "$(field "$t" 1 2);$(field "$t" 1 3);$(field "$t" 1 4);$(field "$t" 1 6)" = "Ticlink;Application;Process/HandleMessages;1" ] \
  || fail "redirected message loop not booked on number 1: $(cat "$t")"
[ "$(field "$t" 1 17);$(field "$t" 1 18);$(field "$t" 1 19)" = "1;5;1" ] || fail "number 1 is not called by Later"
header "$work/calls/calls.tx2" | grep -q '^+1;' || fail "unequal stamps do not flag the run: $(header "$work/calls/calls.tx2")"
[ "$(tr -d '\r' <"$work/calls/calls.nev")" = "Calls;---;Unused" ] || fail "never-called: $(cat "$work/calls/calls.nev")"

build threads "MAINTHREADONLY=0" <<'PAS'
program threads;
{$mode objfpc}
uses
  cthreads, Classes, SysUtils{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF}

type
  TWorker = class(TThread)
  protected
    procedure Execute; override;
  end;

procedure Work;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,2 or $4E200000); {$ENDIF}
{$IFDEF PROFILE}finally; Ticlink.TicExit(2); end;{$ENDIF}
end;

procedure TWorker.Execute;
var
  I: Integer;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(@self,3 or $4E200000); {$ENDIF}
  for I := 1 to 1000 do
    Work;
{$IFDEF PROFILE}finally; Ticlink.TicExit(3); end;{$ENDIF}
end;

var
  T: array[1..3] of TWorker;
  I: Integer;
begin
  for I := 1 to 3 do
    T[I] := TWorker.Create(False);
  for I := 1 to 10 do
    Work;
  for I := 1 to 3 do
  begin
    T[I].WaitFor;
    T[I].Free;
  end;
end.
PAS
for c in "0|3010|3" "1|10|" ; do
  IFS='|' read -r only want workers <<<"$c"
  printf '[PROFILER]\r\nMAINTHREADONLY=%s\r\n' "$only" >"$work/threads/profile.ini"
  rm -f "$work/threads/threads.txt"
  "$work/threads/threads" || fail "threads run"
  [ "$(field "$work/threads/threads.txt" 2 6)" = "$want" ] || fail "MAINTHREADONLY=$only: Work counted $(field "$work/threads/threads.txt" 2 6), not $want"
  [ "$(field "$work/threads/threads.txt" 3 6)" = "$workers" ] || fail "MAINTHREADONLY=$only: Execute counted $(field "$work/threads/threads.txt" 3 6)"
  # THREADS is on: every thread is measured, so the run carries no warning flag.
  header "$work/threads/threads.tx2" | grep -q '^[0-9]' || fail "measured threads flag the run: $(header "$work/threads/threads.tx2")"
done
# With THREADS off the other threads go unmeasured, and the run says so.
printf '[PROFILER]\r\nTHREADS=0\r\n' >"$work/threads/profile.ini"
"$work/threads/threads" || fail "threads run"
header "$work/threads/threads.tx2" | grep -q '^-[0-9]' || fail "unmeasured threads do not flag the run: $(header "$work/threads/threads.tx2")"

# The cost of the inserted lines, try frame included, is taken out: without that, each call of
# an empty routine would show the cost of its entry, some 20 cycles or more; with it, the
# cheapest of 200,000 calls shows nothing, however busy the machine (a busy one only slows the
# calibration's rounds, which raises the cost taken out). Where the time goes is in every run:
# Leaf is cheap on most calls and takes tens of millions of cycles on ten of them, its own.
build empty <<'PAS'
program empty;
{$mode objfpc}
uses
  SysUtils{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF}

var
  Sink: QWord;

procedure Nothing;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,2 or $4E200000); {$ENDIF}
{$IFDEF PROFILE}finally; Ticlink.TicExit(2); end;{$ENDIF}
end;

procedure Loop;
var
  I: Integer;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,3 or $4E200000); {$ENDIF}
  for I := 1 to 200000 do
    Nothing;
{$IFDEF PROFILE}finally; Ticlink.TicExit(3); end;{$ENDIF}
end;

procedure Leaf(N: LongInt);
var
  I: LongInt;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,4 or $4E200000); {$ENDIF}
  for I := 1 to N do
    Sink := Sink * 3 + 1;
{$IFDEF PROFILE}finally; Ticlink.TicExit(4); end;{$ENDIF}
end;

procedure Driver;
var
  I: LongInt;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,5 or $4E200000); {$ENDIF}
  for I := 1 to 200000 do
    if I mod 20000 = 0 then
      Leaf(20000000)
    else
      Leaf(2);
{$IFDEF PROFILE}finally; Ticlink.TicExit(5); end;{$ENDIF}
end;

begin
  Loop;
  Driver;
  WriteLn(Sink);
end.
PAS
roster empty "2,Empty-Nothing" "3,Empty-Loop" "4,Empty-Leaf" "5,Empty-Driver"
printf '[PROFILER]\r\nMINIMAX=1\r\n' >"$work/empty/profile.ini"
"$work/empty/empty" >/dev/null || fail "empty run"
t="$work/empty/empty.txt"
[ "$(field "$t" 2 6);$(field "$t" 4 6);$(field "$t" 5 6)" = "200000;200000;1" ] || fail "counts: $(cat "$t")"
[ "$(field "$t" 2 7)" -le 2 ] 2>/dev/null || fail "cost not taken out: the cheapest of 200000 empty calls shows $(field "$t" 2 7) cycles"
leaf=$(field "$t" 4 10)
driver=$(field "$t" 5 10)
[ "$(field "$t" 4 17);$(field "$t" 4 18);$(field "$t" 4 19)" = "1;5;200000" ] || fail "Leaf's callers: $(grep ';Leaf;' "$t")"
# Each slow call runs 20,000,000 dependent multiply-adds: tens of millions of cycles at any
# clock, so that the ten of them outweigh by far what an interruption of the cheap calls can
# give Driver.
[ "$(field "$t" 4 9)" -gt 1000000 ] 2>/dev/null || fail "Leaf's slowest call shows $(field "$t" 4 9) cycles"
[ "$leaf" -gt 10000000 ] 2>/dev/null && [ "$leaf" -gt "$driver" ] \
  || fail "Leaf's own time $leaf does not hold its slow calls, or is below Driver's $driver"
# Driver's time with its callees holds Leaf's. Not to the cycle: each of the 200,000 calls is
# taken out at the calibrated cost, and what a call really costs moves with the core and the
# load by tens of cycles (Driver's own time is then clamped at 0). 100 cycles a call is far
# above that spread and far below Leaf's time.
[ "$(field "$t" 5 14)" -ge "$((driver + leaf - 200000 * 100))" ] 2>/dev/null \
  || fail "Driver's time with callees $(field "$t" 5 14) is below $driver + $leaf (less 100 cycles a call)"

# Ctrl+C or kill on a long run: the results are written, then the program ends by the signal.
build sigs <<'PAS'
program sigs;
{$mode objfpc}
uses
  SysUtils{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF}

procedure Tick;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,2 or $4E200000); {$ENDIF}
  Sleep(1);
{$IFDEF PROFILE}finally; Ticlink.TicExit(2); end;{$ENDIF}
end;

procedure Loop;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,3 or $4E200000); {$ENDIF}
  while True do
    Tick;
{$IFDEF PROFILE}finally; Ticlink.TicExit(3); end;{$ENDIF}
end;

begin
  Loop;
end.
PAS
roster sigs "2,Sigs-Tick" "3,Sigs-Loop"
for c in "INT|130" "TERM|143"; do
  IFS='|' read -r sig want <<<"$c"
  rm -f "$work/sigs/sigs.txt" "$work/sigs/sigs.tx2"
  timeout --preserve-status -k 20 -s "$sig" 0.5 "$work/sigs/sigs"
  rc=$?
  [ "$rc" = "$want" ] || fail "SIG$sig: exit code $rc, not $want"
  [ "$(field "$work/sigs/sigs.txt" 3 6)" = 1 ] || fail "SIG$sig: no results: $(cat "$work/sigs/sigs.txt" 2>&1)"
  [ "$(field "$work/sigs/sigs.txt" 2 6)" -gt 10 ] 2>/dev/null || fail "SIG$sig: Tick counted $(field "$work/sigs/sigs.txt" 2 6)"
done

# Threads that still run measured routines when the main block ends: the program ends normally
# and the results, written once, hold every thread's open routine.
build unwaited <<'PAS'
program unwaited;
{$mode objfpc}
uses
  cthreads, Classes, SysUtils{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF}

type
  TWorker = class(TThread)
  protected
    procedure Execute; override;
  end;

var
  Started: LongInt = 0;

procedure Walk(K: Integer);
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,2 or $4E200000); {$ENDIF}
  if K > 0 then
    Walk(K - 1);
{$IFDEF PROFILE}finally; Ticlink.TicExit(2); end;{$ENDIF}
end;

procedure TWorker.Execute;
var
  I: Integer;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(@self,3 or $4E200000); {$ENDIF}
  InterLockedIncrement(Started);
  I := 0;
  while True do
  begin
    Walk(I mod 300);
    Inc(I);
  end;
{$IFDEF PROFILE}finally; Ticlink.TicExit(3); end;{$ENDIF}
end;

var
  I: Integer;
begin
  for I := 1 to 8 do
    TWorker.Create(False);
  while Started < 8 do
    Sleep(1);
  Sleep(20);
  if ParamStr(1) = 'halt' then
    Halt(4);
end.
PAS
roster unwaited "2,Unwaited-Walk" "3,Unwaited-TWorker.Execute"
for mode in end halt; do
  for i in $(seq 15); do
    rm -f "$work/unwaited/unwaited.txt" "$work/unwaited/unwaited.tx2"
    timeout -k 5 30 "$work/unwaited/unwaited" "$mode" >"$work/unwaited.out" 2>&1
    rc=$?
    want=0; [ "$mode" = halt ] && want=4
    runs=$(grep -c . "$work/unwaited/unwaited.tx2" 2>/dev/null)
    if [ "$rc" != "$want" ] || [ "$runs" != 1 ] || [ "$(field "$work/unwaited/unwaited.txt" 3 6)" != 8 ]; then
      fail "unwaited threads, $mode, round $i: exit code $rc, $runs run(s), Execute counted $(field "$work/unwaited/unwaited.txt" 3 6): $(head -5 "$work/unwaited.out")"
      break
    fi
  done
done

# The self times of a run add up to the time of its start points (the main routine and the
# threads' Execute), with inherited calls booked on the caller or not, through recursion,
# exceptions, Exit and threads.
build totals <<'PAS'
program totals;
{$mode objfpc}
uses
  cthreads, Classes, SysUtils{$IFNDEF PROFILE};{$ELSE}{},Ticlink, Ticlive;{$ENDIF}

type
  TNode = class
    Kids: array of TNode;
    destructor Destroy; override;
  end;
  TBigNode = class(TNode)
    destructor Destroy; override;
  end;
  TWorker = class(TThread)
  protected
    procedure Execute; override;
  end;

var
  Sink: LongInt;

procedure Burn(N: LongInt);
var
  I: LongInt;
begin
  for I := 1 to N do
    Sink := Sink * 3 + I;
end;

destructor TNode.Destroy;
var
  I: Integer;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(@self,2 or $4E200000); {$ENDIF}
  for I := 0 to High(Kids) do
    Kids[I].Free;
  Burn(2000);
  inherited Destroy;
{$IFDEF PROFILE}finally; Ticlink.TicExit(2); end;{$ENDIF}
end;

destructor TBigNode.Destroy;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(@self,3 or $4E200000); {$ENDIF}
  Burn(5000);
  inherited Destroy;
{$IFDEF PROFILE}finally; Ticlink.TicExit(3); end;{$ENDIF}
end;

function Build(Depth: Integer): TNode;
var
  I: Integer;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,4 or $4E200000); {$ENDIF}
  if Depth mod 2 = 0 then
    Result := TBigNode.Create
  else
    Result := TNode.Create;
  if Depth > 0 then
  begin
    SetLength(Result.Kids, 3);
    for I := 0 to 2 do
      Result.Kids[I] := Build(Depth - 1);
  end;
{$IFDEF PROFILE}finally; Ticlink.TicExit(4); end;{$ENDIF}
end;

function Fib(N: LongInt): LongInt;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,5 or $4E200000); {$ENDIF}
  if N < 2 then
  begin
    Result := N;
    Exit;
  end;
  Result := Fib(N - 1) + Fib(N - 2);
{$IFDEF PROFILE}finally; Ticlink.TicExit(5); end;{$ENDIF}
end;

procedure Thrower(K: Integer);
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,6 or $4E200000); {$ENDIF}
  Burn(300);
  if K = 0 then
    raise Exception.Create('deep');
  Thrower(K - 1);
{$IFDEF PROFILE}finally; Ticlink.TicExit(6); end;{$ENDIF}
end;

procedure Catcher;
var
  I: Integer;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,7 or $4E200000); {$ENDIF}
  for I := 1 to 200 do
    try
      Thrower(I mod 7);
    except
      on E: Exception do
        Burn(100);
    end;
{$IFDEF PROFILE}finally; Ticlink.TicExit(7); end;{$ENDIF}
end;

procedure TWorker.Execute;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(@self,8 or $4E200000); {$ENDIF}
  Fib(18);
  Catcher;
{$IFDEF PROFILE}finally; Ticlink.TicExit(8); end;{$ENDIF}
end;

procedure RunAll;
var
  T: array[1..2] of TWorker;
  I: Integer;
begin
{$IFDEF PROFILE}Ticlink.TicStop; Try; Ticlink.TicEnter(NIL,9 or $4E200000); {$ENDIF}
  for I := 1 to 2 do
    T[I] := TWorker.Create(False);
  Build(6).Free;
  Fib(20);
  Catcher;
  for I := 1 to 2 do
  begin
    T[I].WaitFor;
    T[I].Free;
  end;
{$IFDEF PROFILE}finally; Ticlink.TicExit(9); end;{$ENDIF}
end;

begin
  RunAll;
end.
PAS
roster totals "2,Totals-TNode.Destroy" "3,Totals-TBigNode.Destroy" "4,Totals-Build" "5,Totals-Fib" \
  "6,Totals-Thrower" "7,Totals-Catcher" "8,Totals-TWorker.Execute" "9,Totals-RunAll"
for inh in 1 0; do
  printf '[PROFILER]\r\nINHERITED=%s\r\n' "$inh" >"$work/totals/profile.ini"
  rm -f "$work/totals/totals.txt"
  "$work/totals/totals" || fail "totals run"
  # Sum of the self times against the sum of the start points' times including callees.
  sums=$(awk -F';' '{ self += $10; if ($1 ~ /^[+]/) start += $14 } END { printf "%d %d", self, start }' "$work/totals/totals.txt")
  read -r self start <<<"$sums"
  awk -v a="$self" -v b="$start" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(b > 0 && d <= b / 100) }' \
    || fail "INHERITED=$inh: self times add up to $self, the start points take $start"
  [ "$(field "$work/totals/totals.txt" 6 6)" = 2394 ] || fail "INHERITED=$inh: Thrower counted $(field "$work/totals/totals.txt" 6 6)"
done

if [ "$fails" -ne 0 ]; then echo "$fails failure(s)"; exit 1; fi
echo "all passed"
