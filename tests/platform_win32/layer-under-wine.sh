#!/usr/bin/env bash
# Cross-builds the client's Windows layer with its test program (mingw-w64) and runs
# it under Wine, once for every case: registry values, the system proxy, data
# protection, the service manager, who may change a program (and on what volume), the owner of a
# loopback connection,
# hot keys, the system's look and the end of the session.
# Usage: layer-under-wine.sh <source root> <work dir>
set -euo pipefail
root=$(cd "$1" && pwd)
work=$2

for tool in x86_64-w64-mingw32-g++-posix wine wineserver xvfb-run; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done

# Windows are made only with a display: a private X server for this run alone.
if [ -z "${VANTREL_WINE_DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "missing xvfb-run (scripts/setup installs it)" >&2; exit 1; }
  VANTREL_WINE_DISPLAY=1 exec xvfb-run -a -s "-screen 0 640x480x24" bash "$0" "$@"
fi

mkdir -p "$work"
work=$(cd "$work" && pwd)
sources=("$root/src/win32/Win32Layer.cpp" "$root/tests/platform_win32/Win32LayerWineTest.cpp")
exe="$work/Win32LayerWineTest.exe"
stale=no
[ -f "$exe" ] || stale=yes
for file in "${sources[@]}" "$root/src/win32/Win32Layer.h" "$root/src/win32/ExitHold.h"; do
  [ "$file" -nt "$exe" ] && stale=yes
done
begin=$(date +%s%N)
if [ "$stale" = yes ]; then
  x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -Werror -municode -static \
    -D_WIN32_WINNT=0x0A00 -DWIN32_LEAN_AND_MEAN -DNOMINMAX -I"$root/src" \
    -o "$exe" "${sources[@]}" -lcrypt32 -lshell32 -lole32 -luuid -lpsapi -liphlpapi -lws2_32
fi
echo "windows layer: cross build took $(( ($(date +%s%N) - begin) / 1000000 )) ms"

export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME=${HOME:-$work}
# Only this prefix's server and the programs in it are ended.
trap 'wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true' EXIT
mkdir -p "$WINEPREFIX"
wineserver -p
begin=$(date +%s%N)
wineboot >/dev/null 2>&1 || true
echo "windows layer: wine prefix took $(( ($(date +%s%N) - begin) / 1000000 )) ms"
# A folder link on a program's path: Wine's programs cannot make one, and Wine shows a folder's
# symbolic link to them as a reparse point.
links="$WINEPREFIX/drive_c/VantrelLinkTest"
rm -rf "$links"
mkdir -p "$links/Target"
: >"$links/Target/DorvikHelperService.exe"
ln -s "$links/Target" "$links/Link"
# A removable drive (R:) and a network drive (N:), each holding a helper: Wine takes a drive's
# type from its registry, read when its server starts, so the server starts again.
volumes="$work/volumes"
for volume in removable network; do
  mkdir -p "$volumes/$volume/VantrelHelper"
  : >"$volumes/$volume/VantrelHelper/DorvikHelperService.exe"
done
ln -sfn "$volumes/removable" "$WINEPREFIX/dosdevices/r:"
ln -sfn "$volumes/network" "$WINEPREFIX/dosdevices/n:"
wine reg add 'HKLM\Software\Wine\Drives' /v r: /d floppy /f >/dev/null 2>&1
wine reg add 'HKLM\Software\Wine\Drives' /v n: /d network /f >/dev/null 2>&1
wineserver -k >/dev/null 2>&1 || true
wineserver -w
wineserver -p
wine "$exe"
