#!/usr/bin/env bash
# Runs a command with i386 programs handed to qemu-i386-static through binfmt_misc, in a
# private binfmt_misc mount of a new user and mount namespace (Linux 6.7 or later), so
# the machine's own registrations stay untouched. For the 32-bit Wine where the kernel
# runs no 32-bit code: Wine starts its 32-bit loader anew for every process, which only
# binfmt_misc can hand to the emulator.
#   binfmt-i386.sh COMMAND [ARG...]
set -euo pipefail
if [ -z "${LINOVA_BINFMT_NAMESPACE:-}" ]; then
  LINOVA_BINFMT_NAMESPACE=1 exec unshare --user --map-root-user --mount bash "$0" "$@"
fi
mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
printf '%s' ":qemu-i386:M::$magic:$mask:$(command -v qemu-i386-static):F" > /proc/sys/fs/binfmt_misc/register
exec "$@"
