#!/usr/bin/env bash
# The Windows deliverables: both plug-in DLLs of both builds export exactly the seven
# functions, undecorated, and import d3dx9_33.dll; Kopiro.exe is there.
#   exports.sh WIN64_BUILD WIN32_BUILD
set -uo pipefail
fail=0
for pair in "x86_64:$1" "i686:$2"; do
  arch=${pair%%:*} build=${pair#*:}
  for dll in LINOVA ORBITA; do
    f="$build/$dll.dll"
    [ -f "$f" ] || { echo "FAIL $f is missing"; fail=1; continue; }
    dump=$("$arch-w64-mingw32-objdump" -p "$f")
    names=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s+\[' | sed 's/.*\] //' | sort | tr '\n' ' ')
    if [ "$names" = "Close Create Eval Go LastError Msg Render " ]; then echo "ok   $f exports: $names"; else echo "FAIL $f exports: $names"; fail=1; fi
    if grep -q 'DLL Name: d3dx9_33.dll' <<< "$dump"; then echo "ok   $f imports d3dx9_33.dll"; else echo "FAIL $f does not import d3dx9_33.dll"; fail=1; fi
    if grep -qiE 'DLL Name: (libstdc|libgcc|libwinpthread)' <<< "$dump"; then echo "FAIL $f needs a C++ runtime DLL"; fail=1; fi
  done
  [ -f "$build/Kopiro.exe" ] && echo "ok   $build/Kopiro.exe" || { echo "FAIL $build/Kopiro.exe is missing"; fail=1; }
done
[ $fail = 0 ] && echo "0 failed" || echo "failures above"
exit $fail
