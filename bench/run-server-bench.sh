#!/bin/sh
# Echo load on the job server: 200 clients at 10,000 echoes per second while a job keeps every core busy, the
# peak rate of closed-loop clients (idle and busy), and the server's memory with 1,000 idle connections.
# Usage: bench/run-server-bench.sh [BUILD_DIR]   (default: build)
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build}
ENGINE=$BUILD/engine/OrlentEngine
LOAD=$BUILD/bench/server_echo_load
PORT=${PORT:-18577}
[ -x "$ENGINE" ] && [ -x "$LOAD" ] || { echo "build first: ninja -C $BUILD OrlentEngine server_echo_load" >&2; exit 1; }

# 1,000 connections need more descriptors than the usual soft limit of 1024, in the server and the generator.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || ulimit -n 4096

STORE=$(mktemp -d)
"$ENGINE" -s -q -p "$PORT" -store "$STORE" >"$STORE/server.log" 2>&1 &
SERVER=$!
trap 'kill $SERVER 2>/dev/null; wait $SERVER 2>/dev/null; rm -rf "$STORE"' EXIT
sleep 1

echo "== idle server, closed loop"
"$LOAD" --port "$PORT" --mode closed --duration 5
echo "== 1,000 idle connections"
"$LOAD" --port "$PORT" --mode idle --connections 1000 --pid "$SERVER"

/usr/bin/python3 bench/server_busy_job.py "ws://127.0.0.1:$PORT" &
JOB=$!
sleep 4
echo "== busy server, open loop: 200 clients, one echo each every 20 ms"
"$LOAD" --port "$PORT" --mode open --duration 10
echo "== busy server, closed loop"
"$LOAD" --port "$PORT" --mode closed --duration 5
kill $JOB 2>/dev/null || true
