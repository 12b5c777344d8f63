# Shared helpers for the peers' start and stop scripts (source it).

# wait_for NAME SECONDS CMD...: polls CMD until it succeeds; fails after SECONDS.
wait_for() {
  local name=$1 seconds=$2; shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if ((SECONDS >= deadline)); then
      echo "stack: $name not ready after ${seconds}s" >&2
      return 1
    fi
    sleep 0.3
  done
}

# pid_alive FILE: the process whose PID FILE holds is running.
pid_alive() { [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null; }

# stop_pid FILE: ends the process (TERM, then KILL after 10 s) and removes FILE.
stop_pid() {
  local file=$1
  pid_alive "$file" || { rm -f "$file"; return 0; }
  local pid; pid=$(cat "$file")
  kill "$pid" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null
  rm -f "$file"
}

# tcp_open HOST PORT: something listens there.
tcp_open() { (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null; }
