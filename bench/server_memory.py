#!/usr/bin/python3
"""The job server's memory (RSS) over many jobs and with clients that never read.

Usage: server_memory.py ENGINE [--jobs N] [--port P]
Starts ENGINE as a job server with a store in a temporary folder, then:
  1. adds N small jobs (default 1,000) from one client and prints the RSS after the 100th and after the last
     has ended (target: the second within 10 % of the first);
  2. connects three clients that never read a frame and adds five jobs with 40 MiB of custom data each, printing
     the peak RSS while they run and the RSS once they have ended.
"""
import argparse
import asyncio
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import websockets

SMALL_INPUT = {
    "defaultUnits": {"length": "mm"},
    "devices": [{"id": 1, "title": "Panel saw", "materialKind": "2d", "minCutSize": 5}],
    "materials": [{"id": 10, "title": "Chipboard", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                   "canRotate": True}],
    "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 2}],
    "pieces": [{"id": 1, "materialId": 10, "length": 700, "width": 500, "quantity": 3}],
}
QUICK_CONFIG = {"version": 3, "profiles": [{"name": "quick", "active": True,
                                            "limits": {"single": {"maxCombinations": {"enabled": True, "limit": 200}}}}]}


def rss_mb(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def raw_client(port):
    """Completes the WebSocket handshake, then never reads again."""
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    key = base64.b64encode(os.urandom(16)).decode()
    s.sendall(f"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n".encode())
    head = b""
    while b"\r\n\r\n" not in head:
        head += s.recv(1)
    return s


async def run_jobs(url, count, custom_data=None, on_end=None, sample=None):
    # Each job is added once the previous one has ended: the figures are the server's, not a backlog's.
    async with websockets.connect(url, max_size=2**30, ping_interval=None) as ws:
        ended = 0
        sent = 0
        while ended < count:
            if sent == ended:
                request = {"id": sent + 1, "cmd": "cmdAddJob", "input": SMALL_INPUT, "config": QUICK_CONFIG}
                if custom_data is not None:
                    request["customData"] = custom_data
                await ws.send(json.dumps(request))
                sent += 1
            try:
                text = await asyncio.wait_for(ws.recv(), 0.5)
            except asyncio.TimeoutError:
                if sample:
                    sample()
                continue
            if sample:
                sample()
            message = json.loads(text)
            if message.get("event") == "JobState" and message.get("state") in ("sDone", "sError"):
                ended += 1
                if on_end:
                    on_end(ended)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine")
    parser.add_argument("--jobs", type=int, default=1000)
    parser.add_argument("--port", type=int, default=0, help="default: a free one")
    args = parser.parse_args()
    if args.port == 0:
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            args.port = s.getsockname()[1]
    home = tempfile.mkdtemp()
    env = dict(os.environ, XDG_DATA_HOME=home, XDG_CONFIG_HOME=home, XDG_RUNTIME_DIR=home)
    server = subprocess.Popen([args.engine, "-s", "-q", "-p", str(args.port), "-store", os.path.join(home, "store")],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    url = f"ws://127.0.0.1:{args.port}"
    try:
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", args.port)).close()
                break
            except OSError:
                time.sleep(0.1)
        print(f"start: RSS {rss_mb(server.pid):.1f} MB")
        marks = {}

        def on_end(n):
            if n in (100, args.jobs):
                marks[n] = rss_mb(server.pid)

        started = time.time()
        asyncio.run(run_jobs(url, args.jobs, on_end=on_end))
        print(f"{args.jobs} small jobs in {time.time() - started:.1f} s: RSS after 100 {marks.get(100, 0):.1f} MB, "
              f"after {args.jobs} {marks.get(args.jobs, 0):.1f} MB "
              f"({(marks.get(args.jobs, 0) / max(marks.get(100, 1), 1e-9) - 1) * 100:+.1f} %)")

        silent = [raw_client(args.port) for _ in range(3)]
        peak = [rss_mb(server.pid)]

        def sample():
            peak[0] = max(peak[0], rss_mb(server.pid))

        before = rss_mb(server.pid)
        asyncio.run(run_jobs(url, 5, custom_data="x" * (40 << 20), sample=sample))
        time.sleep(1)
        print(f"3 non-reading clients, 5 jobs with 40 MiB custom data: RSS before {before:.1f} MB, "
              f"peak {peak[0]:.1f} MB, after {rss_mb(server.pid):.1f} MB")
        for s in silent:
            s.close()
    finally:
        server.terminate()
        server.wait(10)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
