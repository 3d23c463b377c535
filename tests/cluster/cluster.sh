#!/usr/bin/env bash
# Runs a command as the client of a cluster of the Octave parallel package's
# servers, all on this machine:
#
#   cluster.sh SERVERS -- COMMAND [ARGUMENT...]
#
# Each server and the client live in a network namespace of their own, joined
# by veth pairs to a bridge in one more namespace, with private addresses that
# exist only there: nothing of the machine's own network is touched, and the
# servers' ports (no TLS) are reachable from these namespaces alone. Every
# namespace runs under unshare -m -u with a host name of its own and a hosts
# file naming every node bound over /etc/hosts, since pconnect wants names
# that resolve alike everywhere; every other path is the machine's, so that
# the MEX files and data are at the same path on every node. octave-pserver
# refuses to run as root, so it runs as CLUSTER_USER (default nobody), which
# must be able to read the MEX files. The servers' pid files and error logs,
# /tmp/.octave-HOST.pid and /tmp/octave_error-HOST*.log (the server's own
# fixed names), go with the rest.
#
# COMMAND gets CLUSTER_HOSTS (the servers' host names, separated by spaces),
# CLUSTER_NAMESPACES (their namespaces, in the same order) and
# CLUSTER_SERVER_PATH in its environment: the folders of CLUSTER_SERVER_FILES
# (separated by colons; the MEX files and m-files the servers call) where
# CLUSTER_USER may read them, else copies of them that it may read (a build
# in a private folder), and CLUSTER_TIMEOUT seconds (default 180) before it is killed.
# At the end, however it ends, the servers are stopped by their process ids
# and waited for (with a deadline), and every namespace, device and file made
# here is removed. Exit status: COMMAND's, or 77 when the cluster cannot be
# made here (not root, a tool missing), which CTest reports as skipped.
set -euo pipefail

skip() {
  echo "SKIPPED: $*" >&2
  exit 77
}

if [ $# -lt 3 ] || [ "$2" != "--" ]; then
  echo "usage: cluster.sh SERVERS -- COMMAND [ARGUMENT...]" >&2
  exit 2
fi
servers="$1"
shift 2
[[ "$servers" =~ ^[1-9]$ ]] || { echo "cluster.sh: SERVERS must be 1 to 9" >&2; exit 2; }

[ "$(id -u)" -eq 0 ] || skip "the cluster test needs root (network namespaces, unshare, runuser); CI runs it as root"
for tool in ip unshare runuser mount hostname timeout ss; do
  command -v "$tool" >/dev/null || skip "$tool is missing (scripts/setup.sh installs iproute2 and util-linux)"
done
pserver="${OCTAVE_PSERVER:-/usr/libexec/octave-pserver}"
octave_binary="${OCTAVE_BINARY:-$(command -v octave-cli || true)}"
[ -x "$pserver" ] || skip "$pserver is missing (Debian: octave-parallel; scripts/setup.sh installs it)"
[ -x "$octave_binary" ] || skip "octave-cli is missing"
user="${CLUSTER_USER:-nobody}"
id -u "$user" >/dev/null 2>&1 || skip "there is no user $user to run the servers as"
ip netns add "qcprobe$$" 2>/dev/null || skip "network namespaces cannot be made here"
ip netns del "qcprobe$$"

# Names unique to this run, so that runs side by side do not meet.
tag="qc$$"
switch="${tag}sw"
client="${tag}c"
# The work folder goes where the servers' user can reach it: in TMPDIR when
# it can (the servers are given the same TMPDIR), else in /tmp.
work="$(mktemp -d "${TMPDIR:-/tmp}/qualitative-cluster.XXXXXX")"
chmod 755 "$work"
if ! runuser -u "$user" -- test -x "$work"; then
  rmdir "$work"
  work="$(mktemp -d /tmp/qualitative-cluster.XXXXXX)"
  chmod 755 "$work"
fi
namespaces=("$client")
hosts=("${tag}-client")
for ((i = 1; i <= servers; i++)); do
  namespaces+=("${tag}s$i")
  hosts+=("${tag}-node$i")
done

alive() {
  # The processes still in namespace $1.
  ip netns pids "$1" 2>/dev/null || true
}

running() {
  # Those of the process ids $@ that still exist (a process leaves its
  # namespace before it is gone, so each is followed by its id).
  local pid
  for pid in "$@"; do
    if [ -e "/proc/$pid" ] && ! grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null; then echo "$pid"; fi
  done
}

stop_namespace() {
  # SIGTERM to every process of namespace $1, by id; SIGKILL to those still
  # there after 10 s; then wait up to 10 s more for them to be gone.
  local ns="$1" pid deadline pids
  pids=$(alive "$ns")
  [ -n "$pids" ] || return 0
  for pid in $pids; do kill -TERM "$pid" 2>/dev/null || true; done
  deadline=$((SECONDS + 10))
  while [ -n "$(running $pids)" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  pids="$(running $pids) $(alive "$ns")"
  for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
  deadline=$((SECONDS + 10))
  while [ -n "$(running $pids)" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  [ -z "$(running $pids)" ] || echo "cluster.sh: processes $(running $pids) of $ns did not end" >&2
}

cleanup() {
  local status=$? ns
  trap - EXIT INT TERM HUP
  for ns in "${namespaces[@]}"; do
    if ip netns list | grep -qw "$ns"; then
      stop_namespace "$ns"
    fi
  done
  for ns in "${namespaces[@]}" "$switch"; do
    ip netns del "$ns" 2>/dev/null || true
  done
  if [ $status -ne 0 ] && [ $status -ne 77 ]; then
    for log in "$work"/*.log /tmp/octave_error-"$tag"-*; do
      [ -f "$log" ] && { echo "--- $log"; cat "$log"; } >&2
    done
  fi
  rm -rf "$work" /tmp/.octave-"$tag"-*.pid /tmp/octave_error-"$tag"-*
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The hosts file every node reads.
{
  echo "127.0.0.1 localhost"
  for ((i = 0; i <= servers; i++)); do echo "10.218.0.$((i + 1)) ${hosts[$i]}"; done
} >"$work/hosts"
chmod 644 "$work/hosts"

# The bridge, and a veth pair from it into each node's namespace.
ip netns add "$switch"
ip -n "$switch" link add br0 type bridge
ip -n "$switch" link set br0 up
for ((i = 0; i <= servers; i++)); do
  ns="${namespaces[$i]}"
  ip netns add "$ns"
  ip -n "$switch" link add "p$i" type veth peer name eth0 netns "$ns"
  ip -n "$switch" link set "p$i" master br0 up
  ip -n "$ns" addr add "10.218.0.$((i + 1))/24" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$ns" link set lo up
done

# A command in namespace $1 under host name $2, with the hosts file.
in_node() {
  local ns="$1" name="$2"
  shift 2
  ip netns exec "$ns" unshare -m -u --propagation private sh -c '
    mount --bind "$1" /etc/hosts && hostname "$2" && shift 2 && exec "$@"' sh "$work/hosts" "$name" "$@"
}

for ((i = 1; i <= servers; i++)); do
  # The server forks into the background and writes its pid file.
  in_node "${namespaces[$i]}" "${hosts[$i]}" \
    runuser -u "$user" -- "$pserver" --octave-binary="$octave_binary" --no-auth >"$work/server$i.log" 2>&1
done
deadline=$((SECONDS + 30))
for ((i = 1; i <= servers; i++)); do
  until ip netns exec "${namespaces[$i]}" ss -ltn | grep -q ':12502 '; do
    if [ $SECONDS -ge $deadline ]; then
      echo "cluster.sh: the server of ${hosts[$i]} did not listen within 30 s" >&2
      exit 1
    fi
    sleep 0.1
  done
done

# The servers' files where their user can read them (through the links of
# build/mex to toolbox/ too).
server_path=()
IFS=: read -r -a server_files <<<"${CLUSTER_SERVER_FILES:-}"
for ((i = 0; i < ${#server_files[@]}; i++)); do
  folder="${server_files[$i]}"
  [ -n "$folder" ] || continue
  if unreadable="$(runuser -u "$user" -- find -L "$folder" ! -readable -print -quit 2>/dev/null)" && [ -z "$unreadable" ]; then
    server_path+=("$folder")
  else
    copy="$work/server-files-$i"
    cp -rL "$folder" "$copy"
    chmod -R a+rX "$copy"
    echo "cluster.sh: $user cannot read $folder; the servers read a copy, $copy" >&2
    server_path+=("$copy")
  fi
done
CLUSTER_SERVER_PATH="$(IFS=:; echo "${server_path[*]}")"
export CLUSTER_SERVER_PATH
export CLUSTER_HOSTS="${hosts[*]:1}"
export CLUSTER_NAMESPACES="${namespaces[*]:1}"
# In the background, so that a signal to this script stops the cluster at
# once (the trap runs while wait waits, not only after the client ends).
in_node "$client" "${hosts[0]}" timeout --kill-after=10 "${CLUSTER_TIMEOUT:-180}" "$@" &
status=0
wait $! || status=$?
exit $status
