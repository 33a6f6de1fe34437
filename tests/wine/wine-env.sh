# Sourced by the Wine tests: one 64-bit prefix per test run, quiet, without Mono or Gecko.
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/linova-wine-prefix}"
WINE=/usr/lib/wine/wine64
run_wine() { # runs a Windows program under Xvfb
  xvfb-run -a -s "-screen 0 1024x768x24" "$WINE" "$@"
}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  xvfb-run -a -s "-screen 0 1024x768x24" "$WINE" wineboot -u >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver64 -w 2>/dev/null || true
fi
