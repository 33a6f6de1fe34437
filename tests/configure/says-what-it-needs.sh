#!/usr/bin/env bash
# Configuring the build says what it needs: a library stage needs that is missing stops it
# with the Debian package to install; BUILD_TESTING=OFF gives the deliverables without the
# tests and benchmarks; LINOVA_STAGE=OFF builds the plug-ins with none of those libraries.
#   says-what-it-needs.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Whether configure's log (its message wrapped over lines) names a Debian package to install.
names() { tr '\n' ' ' <"$1" | tr -s ' ' | grep -q "need these Debian packages: [^(]*$2"; }

# A missing library, as find_package would miss it, and the package the message must name.
while read -r package debian; do
  if cmake -S "$src" -B "$work/no-$package" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_"$package"=TRUE \
      >"$work/no-$package.log" 2>&1; then
    fail "configuring without $package succeeded"
  fi
  names "$work/no-$package.log" "$debian" ||
    { cat "$work/no-$package.log" >&2; fail "configuring without $package does not name $debian"; }
  echo "without $package: stops and names $debian"
done <<'CASES'
GIF libgif-dev
PNG libpng-dev
Freetype libfreetype-dev
X11 libx11-dev
CASES

# The libraries pkg-config finds (libwebp, libdeflate, libimagequant), none of them there.
mkdir -p "$work/no-pc"
if PKG_CONFIG_LIBDIR="$work/no-pc" PKG_CONFIG_PATH="" cmake -S "$src" -B "$work/no-modules" -G Ninja \
    >"$work/no-modules.log" 2>&1; then
  fail "configuring without pkg-config's modules succeeded"
fi
for debian in libwebp-dev libdeflate-dev libimagequant-dev; do
  names "$work/no-modules.log" "$debian" ||
    { cat "$work/no-modules.log" >&2; fail "configuring without pkg-config's modules does not name $debian"; }
done
echo "without pkg-config's modules: stops and names libwebp-dev, libdeflate-dev, libimagequant-dev"

# The deliverables alone: the plug-ins, stage and the device, and no test or benchmark.
cmake -S "$src" -B "$work/plain" -G Ninja -DBUILD_TESTING=OFF >"$work/plain.log" 2>&1 ||
  { cat "$work/plain.log" >&2; fail "BUILD_TESTING=OFF does not configure"; }
targets=$(ninja -C "$work/plain" -t targets all)
for wanted in LINOVA ORBITA stage; do
  grep -Eq "(^|/)$wanted(\.so)?: " <<<"$targets" || fail "BUILD_TESTING=OFF has no target $wanted"
done
if grep -Eq '^tests/|^bench/' <<<"$targets"; then
  fail "BUILD_TESTING=OFF still builds $(grep -E '^tests/|^bench/' <<<"$targets" | head -3 | cut -d: -f1 | tr '\n' ' ')"
fi
echo "BUILD_TESTING=OFF: the deliverables, no tests or benchmarks"

# The plug-ins alone, with every library stage needs missing.
disabled=()
for package in OpenGL Freetype Fontconfig PNG ZLIB X11 GIF; do
  disabled+=(-DCMAKE_DISABLE_FIND_PACKAGE_"$package"=TRUE)
done
cmake -S "$src" -B "$work/plugins" -G Ninja -DBUILD_TESTING=OFF -DLINOVA_STAGE=OFF "${disabled[@]}" \
  >"$work/plugins.log" 2>&1 || { cat "$work/plugins.log" >&2; fail "LINOVA_STAGE=OFF does not configure"; }
targets=$(ninja -C "$work/plugins" -t targets all)
grep -Eq '(^|/)LINOVA(\.so)?: ' <<<"$targets" || fail "LINOVA_STAGE=OFF has no plug-in"
if grep -Eq '(^|/)stage: ' <<<"$targets"; then fail "LINOVA_STAGE=OFF still builds stage"; fi
echo "LINOVA_STAGE=OFF: the plug-ins without stage's libraries"
