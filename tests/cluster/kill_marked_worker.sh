#!/usr/bin/env bash
# Kills one Octave worker while it evaluates, for the tests of a worker that
# dies mid-part:
#
#   kill_busy_worker.sh SECONDS --children PID | --netns NAME
#
# Watches the Octave processes that are children of PID, or that run in the
# network namespace NAME (but the parallel package's server itself), and
# sends SIGKILL, by its id, to the first that has used 0.3 s of CPU since it
# was first seen: one that is computing, not one waiting for work. Exits 0
# once it has killed one, 1 when none was busy within SECONDS.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: kill_busy_worker.sh SECONDS --children PID | --netns NAME" >&2; exit 2; }
seconds="$1" mode="$2" target="$3"
ticks_per_second="$(getconf CLK_TCK)"
busy=$((ticks_per_second * 3 / 10))

candidates() {
  local pid
  case "$mode" in
    --children) pids="$(ps -o pid= --ppid "$target" || true)" ;;
    --netns) pids="$(ip netns pids "$target" || true)" ;;
    *) echo "kill_busy_worker.sh: unknown mode $mode" >&2; exit 2 ;;
  esac
  for pid in $pids; do
    case "$(cat "/proc/$pid/comm" 2>/dev/null || true)" in
      octave-pserver) ;;
      octave*) echo "$pid" ;;
    esac
  done
}

cpu_ticks() {
  # utime + stime of /proc/PID/stat, after the command name in parentheses.
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || { echo -1; return; }
  stat="${stat##*) }"
  set -- $stat
  echo $((${12} + ${13}))
}

declare -A first_seen
deadline=$((SECONDS + seconds))
while [ $SECONDS -lt "$deadline" ]; do
  for pid in $(candidates); do
    ticks="$(cpu_ticks "$pid")"
    [ "$ticks" -ge 0 ] || continue
    [ -n "${first_seen[$pid]:-}" ] || first_seen[$pid]="$ticks"
    if [ $((ticks - first_seen[$pid])) -ge "$busy" ]; then
      kill -KILL "$pid"
      echo "killed worker $pid"
      exit 0
    fi
  done
  sleep 0.05
done
echo "kill_busy_worker.sh: no worker was busy within $seconds s" >&2
exit 1
