# Sourced by scripts/demo and scripts/screenshots: the message server windowed under a sandbox
# root of its own (LEXVAN_ROOT, made here and removed at exit), with a default configuration on
# a free loopback port. Needs $bin (the build folder). After start_server: $port, $server_pid.
#   start_server        configures the sandbox and starts LXServer /Simulate in the background
#   server_status       the server's answer to the status query (1 running, 2 paused, 0 stopped)
#   stop_server         SIGTERM and wait; sets $server_rc
# The EXIT trap stops a server still running and removes the sandbox.
export LEXVAN_ROOT
LEXVAN_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/lexvan-demo-XXXXXX")
unset NOTIFY_SOCKET INVOCATION_ID
server_pid=
server_rc=0
server_key='HKLM\SOFTWARE\Tandrel\Lexvan'
sandbox_cleanup() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$LEXVAN_ROOT"
}
trap sandbox_cleanup EXIT

# A free loopback port: one that nothing listens on now.
port=$(python3 - <<'PY' 2>/dev/null || echo 47654
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
)

server_status() { "$bin/tools/lxwndmsg" --timeout 2000 LXMessageServerWnd WM_APP 2>/dev/null; }

# Quiet unless the server does not come up ($1 non-empty: show the configuration steps).
start_server() {
  local verbose=${1:-} out=/dev/null status=
  [ -n "$verbose" ] && out=/dev/stdout
  "$bin/tools/lxconfig" --port "$port" --address 127.0.0.1 --dir "$LEXVAN_ROOT" "$LEXVAN_ROOT/server.lxc" >"$out"
  "$bin/tools/lxreg" set "$server_key" 'Config path' sz "$LEXVAN_ROOT/server.lxc" >"$out"
  "$bin/tools/lxreg" set "$server_key" 'IPC buffer directory' sz "$LEXVAN_ROOT" >"$out"
  [ -n "$verbose" ] && "$bin/tools/lxreg" query "$server_key"
  "$bin/server/LXServer" /Simulate &
  server_pid=$!
  for _ in $(seq 300); do
    status=$(server_status) && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ "${status%% *}" != 1 ]; then
    echo "the server did not start" >&2
    cat "$LEXVAN_ROOT/log/events.log" >&2 2>/dev/null || true
    return 1
  fi
  server_started_status=$status
}

stop_server() {
  kill -TERM "$server_pid"
  server_rc=0
  wait "$server_pid" || server_rc=$?
  server_pid=
}
