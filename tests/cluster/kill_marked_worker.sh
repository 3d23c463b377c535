#!/usr/bin/env bash
# Kills the Octave worker that is inside part 1 of a split search, for the
# tests of a worker that dies mid-part:
#
#   kill_marked_worker.sh SECONDS MARKER --children PID | --netns "NAME..."
#
# Waits for the file MARKER, which the test-only qualitative_search_part of
# marked_part/ writes from inside the evaluation of part 1 ("PID START": its
# process id and start time, field 22 of /proc/PID/stat) before it holds
# there until it is killed. Checks that the process PID is still the one that
# wrote the marker (the same start time), that it is an Octave process and
# that it is a worker of the engine under test (a child of PID, or in one of
# the network namespaces NAME), then sends it SIGKILL by its id and waits for
# it to be gone. Prints "killed worker PID, which wrote MARKER" and exits 0;
# exits 1, saying why, when the marker did not come within SECONDS or the
# process is not the one expected. Every wait has a deadline.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: kill_marked_worker.sh SECONDS MARKER --children PID | --netns \"NAME...\"" >&2; exit 2; }
seconds="$1" marker="$2" mode="$3" scope="$4"
case "$mode" in
  --children | --netns) ;;
  *) echo "kill_marked_worker.sh: unknown mode $mode" >&2; exit 2 ;;
esac
fail() {
  echo "kill_marked_worker.sh: $*" >&2
  exit 1
}

start_time() {
  # Field 22 of /proc/PID/stat, counted after the command name in parentheses.
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }"
  set -- $stat
  echo "${20}"
}

deadline=$((SECONDS + seconds))
until [ -f "$marker" ]; do
  [ $SECONDS -lt $deadline ] || fail "no worker wrote $marker within $seconds s"
  sleep 0.05
done
read -r pid started <"$marker" || true
[[ "$pid" =~ ^[0-9]+$ ]] && [[ "$started" =~ ^[0-9]+$ ]] || fail "$marker does not hold a process id and a start time: $(cat "$marker")"
[ "$(start_time "$pid" || true)" = "$started" ] || fail "process $pid, which wrote $marker, is gone or is another process now"
case "$(cat "/proc/$pid/comm" 2>/dev/null || true)" in
  octave*) ;;
  *) fail "process $pid, which wrote $marker, is not an Octave process: $(cat "/proc/$pid/comm" 2>/dev/null || true)" ;;
esac
case "$mode" in
  --children)
    parent="$(ps -o ppid= -p "$pid" | tr -d ' ')"
    [ "$parent" = "$scope" ] || fail "process $pid, which wrote $marker, is a child of $parent, not of $scope"
    ;;
  --netns)
    namespace="$(ip netns identify "$pid" 2>/dev/null || true)"
    [ -n "$namespace" ] && [[ " $scope " == *" $namespace "* ]] ||
      fail "process $pid, which wrote $marker, runs in network namespace '$namespace', not in one of $scope"
    ;;
esac

kill -KILL "$pid"
deadline=$((SECONDS + 30))
while [ "$(start_time "$pid" || true)" = "$started" ] && ! grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || fail "process $pid was sent SIGKILL and did not end within 30 s"
  sleep 0.05
done
echo "killed worker $pid, which wrote $marker"
