#!/usr/bin/env bash
# Cross-builds the Windows helper service with mingw-w64 and runs it under Wine:
# from a command line it must refuse with "Error: " and exit code 1; installed as the
# client installs it (in the program folder, registered where it stands) it must answer /ping, refuse network and device paths at once and paths with
# control characters, start a test core only for the test client's listener, log and
# stop it, stop it as well when the session ends (the test client's window asks for it),
# and end on the STOP control while a started core keeps running.
# Usage: windows-under-wine.sh <helper source dir> <work dir> <fixtures dir>
set -euo pipefail
src=$(cd "$1" && pwd)
work=$2
fixtures=$(cd "$3" && pwd)
port=47890
jobs=${VANTREL_JOBS:-3}

for tool in x86_64-w64-mingw32-g++-posix wine wineserver curl xvfb-run; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)" >&2; exit 1; }
done

# The test client's end-of-session window is made only with a display: a private X server
# for this run alone, numbered apart from the Windows layer's test, which starts beside it.
if [ -z "${VANTREL_WINE_DISPLAY:-}" ]; then
  VANTREL_WINE_DISPLAY=1 exec xvfb-run -a -n 140 -s "-screen 0 640x480x24" bash "$0" "$@"
fi
root=$(cd "$src/.." && pwd)

step_start=$(date +%s%N)
step() {
  local now
  now=$(date +%s%N)
  echo "windows: $1 took $(( (now - step_start) / 1000000 )) ms"
  step_start=$now
}
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work"
work=$(cd "$work" && pwd)
# The test core is built first: its digest is the one the service is built to accept.
# MinGW's output differs from build to build, so it is built only when its source changes.
# It has no console of its own: under Wine a console's host has a window on the user's
# desktop and goes with the user's session, where on Windows a service's child lives on
# in the service's session; only the helper's /stop may end it when the session ends.
if [ ! -f "$work/DorvikCore.exe" ] || [ "$fixtures/WindowsTestCore.cpp" -nt "$work/DorvikCore.exe" ] \
    || [ "$0" -nt "$work/DorvikCore.exe" ]; then
  x86_64-w64-mingw32-g++-posix -O2 -static -mwindows -o "$work/DorvikCore.exe" "$fixtures/WindowsTestCore.cpp"
fi
digest=$(sha256sum "$work/DorvikCore.exe" | cut -c1-64)
# One batch and -O1: the service's sources each parse the asynchronous HTTP library again, and
# -O3 doubles the time for nothing these runs measure (a release build is still what runs).
cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" \
  -DVANTREL_UNITY=ON -DVANTREL_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/MingwToolchain.cmake" -DCORE_SHA256="$digest" >/dev/null
cmake --build "$work/build" -j "$jobs" >/dev/null
built="$work/build/bin"
# The test client plays VantrelClient beside the service: it listens on a loopback port, and
# its window takes the end of the session through the client's own Windows layer.
client_sources=("$fixtures/WindowsTestClient.cpp" "$root/src/win32/Win32Layer.cpp")
client_stale=no
[ -f "$work/VantrelClient.exe" ] || client_stale=yes
for file in "${client_sources[@]}" "$root/src/win32/Win32Layer.h"; do
  [ "$file" -nt "$work/VantrelClient.exe" ] && client_stale=yes
done
if [ "$client_stale" = yes ]; then
  x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -static -D_WIN32_WINNT=0x0A00 -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
    -I"$root/src" -o "$work/VantrelClient.exe" "${client_sources[@]}" -lws2_32 -lcrypt32 -lshell32 -lole32 -liphlpapi \
    -luuid -lpsapi
fi
step "cross build"

export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME=${HOME:-$work}
# Only this prefix's server and the programs in it are ended.
# Waiting for the server to end frees the port before the next test holding its lock.
trap 'wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true' EXIT
# A prefix whose service was registered for another core's digest does not answer /ping
# after the rebuild, so it is made again; an unchanged one is reused, which is much quicker.
# The same for a service registered by another install line.
install_line=$(tr -d '\r\n' <"$fixtures/install-line.txt")
# And one whose service was built before: a prefix kept across a rebuild of the service did not
# answer /ping.
prefix_key="$digest $(printf '%s' "$install_line" | sha256sum | cut -c1-16) $(sha256sum "$built/DorvikHelperService.exe" | cut -c1-16)"
reused=yes
if [ -n "${VANTREL_WINE_FRESH:-}" ] || [ "$(cat "$work/prefix-digest" 2>/dev/null)" != "$prefix_key" ]; then
  rm -rf "$WINEPREFIX"
  reused=no
fi
# A persistent server keeps the services alive between the separate sc commands below.
mkdir -p "$WINEPREFIX"
echo "$prefix_key" >"$work/prefix-digest"
wineserver -p
wineboot >/dev/null 2>&1 || true
step "wine prefix"

# Installed as the client installs itself: the helper, the core and the client together in
# the machine's program folder, which only administrators may change.
bin="$WINEPREFIX/drive_c/Program Files/Vantrel"
mkdir -p "$bin"
cp "$built/DorvikHelperService.exe" "$work/DorvikCore.exe" "$work/VantrelClient.exe" "$bin/"

helper() { curl -s -m 5 -H "Host: 127.0.0.1:$port" "$@"; }
# A first service start in a fresh prefix can take most of a minute on a loaded machine.
wait_for() {
  for _ in $(seq 1 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Wine deletes a service only once every handle to it is gone, so an existing
# registration from an earlier run is reused rather than recreated.
# The client's own install line (what follows its "cmd.exe /c", as its unit test checks it
# against the same file): the helper registered where it stands, then started. A batch file
# carries it to the command processor as it is.
if ! wine sc query DorvikHelperService >/dev/null 2>&1; then
  printf '%s\r\n' "$install_line" >"$bin/install.cmd"
  wine cmd /c 'C:\Program Files\Vantrel\install.cmd' >/dev/null 2>&1 || true
fi
# The program the service manager starts, as the registry keeps it: in quotes of its own, or
# the manager would try "C:\Program.exe" first.
image_path=$(wine reg query 'HKLM\System\CurrentControlSet\Services\DorvikHelperService' /v ImagePath 2>/dev/null \
  | tr -d '\r' | sed -n 's/^ *ImagePath *REG_[A-Z_]* *//p')
[ "$image_path" = '"C:\Program Files\Vantrel\DorvikHelperService.exe"' ] \
  || fail "the install line registered the helper as: $image_path"
echo "windows: the service's program is registered quoted: $image_path"
# The service reports running before it binds, so readiness is judged by /ping alone.
wine sc start DorvikHelperService >/dev/null 2>&1 || true
if ! wait_for test "$(helper "http://127.0.0.1:$port/ping")" = "$digest"; then
  # A kept prefix has been seen to stop answering with nothing in it changed; a new one is the
  # run a fresh machine makes, so that is what is tried before the run fails.
  if [ "$reused" = yes ]; then
    echo "windows: the kept prefix did not answer /ping; making it again"
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    VANTREL_WINE_FRESH=1 exec bash "$0" "$src" "$2" "$fixtures"
  fi
  fail "/ping did not answer the digest"
fi
echo "windows: service answers /ping with $digest"

start() { helper -H 'Content-Type: application/json' --data "$1" "http://127.0.0.1:$port/start"; }
json_path() { local p=${1//\\/\\\\}; printf '%s' "$p"; }
expected="The SHA256 hash of the program requesting execution is: . The helper program only allows execution of applications with the SHA256 hash: $digest."
mismatch=$(start '{"path":"C:\\nowhere\\DorvikCore.exe","arg":"1234"}')
[ "$mismatch" = "$expected" ] || fail "/start of another file answered: $mismatch"

# Network and device paths are refused on their text: nothing is opened, so no host is
# asked (an unreachable host would keep an open waiting for many seconds).
for path in '\\\\192.0.2.1\\share\\DorvikCore.exe' '//192.0.2.1/share/DorvikCore.exe' \
    '\\\\?\\UNC\\192.0.2.1\\share\\DorvikCore.exe' '\\\\.\\pipe\\DorvikCore' 'C:\\x\\NUL'; do
  begin=$(date +%s%N)
  answer=$(start "{\"path\":\"$path\",\"arg\":\"1234\"}")
  elapsed=$(( ($(date +%s%N) - begin) / 1000000 ))
  [ "$answer" = "$expected" ] || fail "/start of $path answered: $answer"
  [ "$elapsed" -lt 1500 ] || fail "/start of $path took $elapsed ms"
done
echo "windows: network and device paths refused at once"

core_path=$(winepath -w "$bin/DorvikCore.exe")
core_json=$(json_path "$core_path")
# A path with a control character is not the core, even where the text before it is.
for tail in '\u0000.txt' '\u0000' '\n' '\u001f' '\u0085'; do
  for body in "{\"path\":\"$core_json$tail\",\"arg\":\"1234\"}" "[\"$core_json$tail\",\"1234\"]"; do
    code=$(helper -o "$work/refused.txt" -w '%{http_code}' -H 'Content-Type: application/json' --data "$body" \
      "http://127.0.0.1:$port/start")
    [ "$code" = "400" ] || fail "/start with $body answered $code: $(cat "$work/refused.txt")"
    grep -q '^Request body deserialize error: `path` must not contain control characters$' "$work/refused.txt" \
      || fail "/start with $body answered: $(cat "$work/refused.txt")"
  done
done
# The core of this prefix only: another run of this test on the machine has a core of its own.
core_running() {
  local pid
  for pid in $(pgrep -f 'DorvikCore\.exe'); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
! core_running || fail "a path with a control character started the core"
echo "windows: paths with control characters refused"

# The core is started only for a listener of the client beside the service.
start_client() {
  rm -f "$work/client-port.txt" "$work/client.err"
  wine "$bin/VantrelClient.exe" >"$work/client-port.txt" 2>"$work/client.err" &
  wait_for grep -q '^[0-9]' "$work/client-port.txt" || fail "the test client reported no port"
  client_port=$(tr -d '\r\n' <"$work/client-port.txt")
  body=$(printf '{"path":"%s","arg":"%s"}' "$core_json" "$client_port")
}
start_client
refused=$(start "{\"path\":\"$core_json\",\"arg\":\"$port\"}")
case "$refused" in
  "127.0.0.1:$port is held by a program other than "*"VantrelClient.exe, so the core was not started.") ;;
  *) fail "/start for the service's own port answered: $refused" ;;
esac
! core_running || fail "a start for another program's port started the core"
started=$(helper -w '%{http_code}' -H 'Content-Type: application/json' --data "$body" "http://127.0.0.1:$port/start")
[ "$started" = "200" ] || fail "/start of the core answered: $started"
# The trailing "x" keeps the line feed that command substitution would strip.
logs_show_core() { [ "$(helper "http://127.0.0.1:$port/logs"; echo x)" = $"test core started with $client_port"$'\nx' ]; }
wait_for logs_show_core || fail "/logs: $(helper "http://127.0.0.1:$port/logs" | od -c | head)"
core_running || fail "no test core process after /start"
[ "$(helper -X POST "http://127.0.0.1:$port/stop")" = "" ] || fail "/stop"
wait_for eval '! core_running' || fail "the test core still runs after /stop"
echo "windows: /start checked, started and logged the core for the client's port; /stop ended it"
step "service run"

# The session ends (as at a log-off) while the helper runs a core for the client, which sits in
# the tray, and the system proxy points at it: the system sends the end-of-session messages to
# the client's windows and ends the session's programs afterwards, so the core is stopped
# through /stop and the proxy switched off before the messages return, or never. The test
# client ends as soon as they have returned and says what was done by then.
started=$(helper -w '%{http_code}' -H 'Content-Type: application/json' --data "$body" "http://127.0.0.1:$port/start")
[ "$started" = "200" ] || fail "/start of the core before the session end answered: $started"
wait_for core_running || fail "no test core process before the session end"
settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
wine reg add "$settings" /v ProxyEnable /t REG_DWORD /d 1 /f >/dev/null 2>&1
wine reg query "$settings" /v ProxyEnable 2>/dev/null | grep -q '0x1' || fail "the system proxy could not be switched on"
wineboot --end-session >/dev/null 2>&1 || fail "the session could not be ended"
wait_for grep -q '^session end: ' "$work/client.err" || fail "the client's window never saw the session end"
grep -q '^session end: system proxy off, /stop answered' "$work/client.err" \
  || fail "the client's exit at the session end: $(cat "$work/client.err")"
wait_for eval '! core_running' || fail "the helper's core still runs after the session ended"
wine reg query "$settings" /v ProxyEnable 2>/dev/null | grep -q '0x0' \
  || fail "the system proxy is still on after the session ended"
echo "windows: the session end reached the client's window: the system proxy is off and the helper stopped its core"
step "session end"
# The next session's client.
start_client

# STOP ends the service at once and leaves a started core running.
started=$(helper -w '%{http_code}' -H 'Content-Type: application/json' --data "$body" "http://127.0.0.1:$port/start")
[ "$started" = "200" ] || fail "second /start of the core answered: $started"
wine sc stop DorvikHelperService >/dev/null 2>&1 || true
port_closed() { ! curl -s -m 1 -o /dev/null "http://127.0.0.1:$port/ping"; }
wait_for port_closed || fail "the service still serves after the STOP control"
core_running || fail "the STOP control ended the core as well"
echo "windows: the STOP control ended the service and left the core running"
step "service stop"

# Last: under Wine, a command-line start disturbs a later service start.
set +e
wine "$bin/DorvikHelperService.exe" >"$work/cli.out" 2>"$work/cli.err"
code=$?
set -e
grep -q '^Error: ' "$work/cli.err" || fail "no 'Error: ' line on standard error: $(cat "$work/cli.err")"
[ "$code" -eq 1 ] || fail "exit code $code from a command-line start, expected 1"
echo "windows: command line: exit $code, $(grep '^Error: ' "$work/cli.err")"
step "command-line run"

