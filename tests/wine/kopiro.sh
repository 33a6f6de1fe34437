#!/usr/bin/env bash
# Runs Kopiro.exe under Wine with Xvfb through KopiroDriver.exe, both of the given build
# (the 64-bit one, or the 32-bit one with LINOVA_WINE_BITS=32).
#   kopiro.sh WINDOWS_BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
. "$(dirname "$0")/wine-env.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tool" "$work/cwd"
cp "$build/Kopiro.exe" "$work/tool/"
echo "a DLL to install" > "$work/tool/kopiro-test.dll"
cd "$work"
run_wine "$build/tests/windows/KopiroDriver.exe" 'Z:'"$(echo "$work/tool" | tr / '\\')" 'Z:'"$(echo "$work/cwd" | tr / '\\')" kopiro-test.dll
