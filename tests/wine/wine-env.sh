# Sourced by the Wine tests: one 64-bit prefix per build, quiet, without Mono or Gecko.
# Exits 77 (skipped) when this machine cannot run Wine at all.
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/linova-wine-prefix}"
WINE=/usr/lib/wine/wine64
if [ ! -x "$WINE" ] || ! command -v xvfb-run >/dev/null; then
  echo "SKIP: wine64 or xvfb-run is not installed (./run setup installs them)"
  exit 77
fi
run_wine() { # runs a Windows program under Xvfb
  xvfb-run -a -s "-screen 0 1024x768x24" "$WINE" "$@"
}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  if ! xvfb-run -a -s "-screen 0 1024x768x24" "$WINE" wineboot -u >/dev/null 2>&1; then
    /usr/lib/wine/wineserver64 -w 2>/dev/null || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "SKIP: Wine cannot start on this machine (wineboot failed)"
      exit 77
    fi
  fi
  /usr/lib/wine/wineserver64 -w 2>/dev/null || true
fi
