# An X server of a script's own (sourced, not a test itself).
# own_display CMD...: runs CMD on a new Xvfb and stops the server afterwards; returns CMD's
# status. The server picks a free display itself and names it only once it takes clients
# (-displayfd): xvfb-run -a picks a number by looking for lock files, which another server
# starting at the same moment can take, and the program then finds no display. It does not
# reset when its last client leaves, so that a program starting just then still finds it.
own_display() {
  local xdir xpid rc
  command -v Xvfb >/dev/null || { echo "FAIL Xvfb is not installed" >&2; return 1; }
  xdir="$(mktemp -d)"
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$xdir/display" 2>"$xdir/log" &
  xpid=$!
  trap 'kill "$xpid" 2>/dev/null; rm -rf "$xdir"' EXIT
  while [ ! -s "$xdir/display" ] && kill -0 "$xpid" 2>/dev/null; do sleep 0.05; done
  if [ ! -s "$xdir/display" ]; then
    echo "FAIL no X server:" >&2
    cat "$xdir/log" >&2
    return 1
  fi
  # No cookie of another server's for this one.
  env -u XAUTHORITY DISPLAY=":$(head -1 "$xdir/display")" "$@"
  rc=$?
  kill "$xpid" 2>/dev/null
  wait "$xpid" 2>/dev/null
  rm -rf "$xdir"
  trap - EXIT
  return "$rc"
}
