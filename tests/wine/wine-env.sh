# Sourced by the Wine tests: one prefix per kind, quiet, without Mono or Gecko.
# LINOVA_WINE_BITS=32 runs the 32-bit Wine in its own win32 prefix (for the i686 build);
# otherwise the 64-bit Wine, whose prefix runs 32-bit programs too (WOW64). The 64-bit
# tests exit 77 (skipped) when this machine cannot run Wine at all; the 32-bit ones fail
# and say why, for ./run has found that this machine runs 32-bit code before it runs them.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
EMULATE=()
if [ "${LINOVA_WINE_BITS:-64}" = 32 ]; then
  export WINEARCH=win32
  export WINEPREFIX="${LINOVA_WINE32_PREFIX:-${TMPDIR:-/tmp}/linova-wine32-prefix}"
  WINE=/usr/lib/wine/wine WINESERVER=/usr/lib/wine/wineserver32 cannot=1
  if [ ! -x "$WINE" ] || ! command -v xvfb-run >/dev/null; then
    echo "FAIL: the 32-bit Wine ($WINE, package wine32:i386) or xvfb-run is not installed (./run setup installs them)"
    exit 1
  fi
else
  export WINEARCH=win64
  # Made with the 32-bit Wine installed, so that it runs 32-bit programs too (WOW64).
  export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/linova-wow64-prefix}"
  WINE=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver64 cannot=77
  if [ ! -x "$WINE" ] || ! command -v xvfb-run >/dev/null; then
    echo "SKIP: wine64 or xvfb-run is not installed (./run setup installs them)"
    exit 77
  fi
fi
# 32-bit Windows programs where ./run found that no 32-bit code runs natively go through the
# emulator, which Wine needs at version 10 or later: the 32-bit Wine (LINOVA_WINE_BITS=32),
# the i686 build in the 64-bit prefix (LINOVA_WINE_WOW64=1), and the making of the 64-bit
# prefix, whose 32-bit half (syswow64) the 32-bit loader writes.
qemu=$(qemu-i386-static --version 2>/dev/null | sed -n 's/.*version \([0-9]*\)\..*/\1/p' | head -1)
if [ "${LINOVA_RUN32:-native}" = emulated ]; then
  if [ "${LINOVA_WINE_BITS:-64}" = 32 ] || [ "${LINOVA_WINE_WOW64:-}" = 1 ]; then
    if [ "${qemu:-0}" -lt 10 ]; then
      echo "FAIL: this machine runs no 32-bit code natively, and the 32-bit Wine needs qemu-user 10 or later to run" \
        "emulated (qemu-i386-static here: version ${qemu:-none}; under it Wine's loader cannot reserve its address" \
        "space and never starts)"
      exit 1
    fi
    EMULATE=(bash "$(dirname "${BASH_SOURCE[0]}")/binfmt-i386.sh")
  elif [ "${qemu:-0}" -ge 10 ]; then
    EMULATE=(bash "$(dirname "${BASH_SOURCE[0]}")/binfmt-i386.sh")
  fi
fi
run_wine() { # runs a Windows program under Xvfb
  "${EMULATE[@]}" xvfb-run -a -s "-screen 0 1024x768x24" "$WINE" "$@"
}
# A 64-bit prefix runs 32-bit programs only when the 32-bit Wine wrote its half into it; one
# made while 32-bit code could not run (emulated, before a new enough qemu) is completed.
wow64_half_missing() {
  [ "$WINEARCH" = win64 ] && [ -x /usr/lib/wine/wine ] && { [ "${#EMULATE[@]}" -gt 0 ] || [ "${LINOVA_RUN32:-native}" = native ]; } &&
    [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]
}
if [ ! -f "$WINEPREFIX/system.reg" ] || wow64_half_missing; then
  mkdir -p "$WINEPREFIX"
  if ! run_wine wineboot -u >/dev/null 2>&1; then
    "${EMULATE[@]}" "$WINESERVER" -w 2>/dev/null || true
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      [ $cannot = 77 ] && echo "SKIP: Wine cannot start on this machine (wineboot failed)" ||
        echo "FAIL: the $WINEARCH Wine cannot start on this machine (wineboot failed in $WINEPREFIX)"
      exit $cannot
    fi
  fi
  "${EMULATE[@]}" "$WINESERVER" -w 2>/dev/null || true
fi
