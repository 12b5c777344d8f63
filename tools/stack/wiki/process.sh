# Process helpers of the wiki peer (source it after ../lib.sh).

# stop_group FILE: ends the process group led by the PID that FILE holds
# (TERM, then KILL after 10 s) and removes FILE. PHP's built-in server leaves
# its workers running when only the first process ends, so the whole group goes.
stop_group() {
  local file=$1
  [ -f "$file" ] || return 0
  local pid; pid=$(cat "$file")
  if [[ ! $pid =~ ^[0-9]+$ ]]; then rm -f "$file"; return 0; fi
  group_alive "$pid" || { rm -f "$file"; return 0; }
  kill -TERM -- "-$pid" 2>/dev/null
  for _ in $(seq 1 50); do group_alive "$pid" || break; sleep 0.2; done
  group_alive "$pid" && kill -KILL -- "-$pid" 2>/dev/null
  rm -f "$file"
}

# group_alive PGID: a PHP process of the group still runs (zombies aside), so
# a stale PID file never leads to another program's group.
group_alive() {
  ps -e -o pgid=,stat=,comm= 2>/dev/null |
    awk -v g="$1" '$1 == g && $2 !~ /^Z/ && $3 ~ /^php/ { found = 1 } END { exit !found }'
}
