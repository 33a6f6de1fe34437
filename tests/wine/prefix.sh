#!/usr/bin/env bash
# Makes the Wine prefix the other Wine tests share (about 15 s the first time).
set -euo pipefail
. "$(dirname "$0")/wine-env.sh"
echo "Wine prefix ready: $WINEPREFIX"
