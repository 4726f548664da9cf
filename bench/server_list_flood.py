#!/usr/bin/python3
"""The job server under clients that ask for the job list and never read the reply.

Usage: server_list_flood.py ENGINE [--jobs N] [--mib M] [--clients C] [--port P]
Starts ENGINE as a job server with a store in a temporary folder, adds N jobs (default 6) with M MiB (default 40)
of custom data each and lets them end, then C clients (default 16) each send one "cmdListJobs" and read nothing.
Another client's "cmdEcho" is timed right after, and the server's peak resident size (VmHWM) over the flood is
printed, with what the listing clients were answered when they are finally read.
"""
import argparse
import asyncio
import base64
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

import websockets


def status_mb(pid, key):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def reset_peak(pid):
    """Starts VmHWM afresh from the present resident size; False when the system does not let it."""
    try:
        with open(f"/proc/{pid}/clear_refs", "w", encoding="ascii") as f:
            f.write("5")
        return True
    except OSError:
        return False


def raw_client(port):
    """Completes the WebSocket handshake with a small receive window; the caller reads only when it wants to."""
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    key = base64.b64encode(os.urandom(16)).decode()
    s.sendall(f"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n".encode())
    head = b""
    while b"\r\n\r\n" not in head:
        head += s.recv(1)
    return s


def raw_send(s, text):
    data = text.encode()
    s.sendall(bytes([0x81, 0x80 | len(data)]) + b"\0\0\0\0" + data)  # short frames only; a zero mask


def first_frame_head(s):
    """The first bytes of the first frame the server sent: enough to tell a refusal from a listing."""
    s.settimeout(5)
    try:
        data = s.recv(200)
        return data[data.find(b"{"):][:100]
    except OSError as e:
        return repr(e).encode()


async def add_jobs(url, count, mib):
    async with websockets.connect(url, max_size=2**31, ping_interval=None) as ws:
        for i in range(count):
            await ws.send(json.dumps({"id": i + 1, "cmd": "cmdAddJob", "input": {"pieces": []},
                                      "customData": "x" * (mib << 20)}))
            while True:
                message = json.loads(await ws.recv())
                if message.get("event") == "JobState" and message.get("state") in ("sDone", "sError"):
                    break


async def timed_echo(url, flood):
    async with websockets.connect(url, ping_interval=None) as ws:
        flood()
        started = time.perf_counter()
        await ws.send(json.dumps({"id": 1, "cmd": "cmdEcho", "data": "here"}))
        while True:
            message = json.loads(await ws.recv())
            if message.get("id") == 1:
                return time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--mib", type=int, default=40)
    parser.add_argument("--clients", type=int, default=16)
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
    clients = []
    try:
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", args.port)).close()
                break
            except OSError:
                time.sleep(0.1)
        asyncio.run(add_jobs(url, args.jobs, args.mib))
        time.sleep(1)
        before = status_mb(server.pid, "VmRSS")
        fresh = reset_peak(server.pid)
        clients = [raw_client(args.port) for _ in range(args.clients)]

        def flood():
            for s in clients:
                raw_send(s, '{"id":1,"cmd":"cmdListJobs"}')

        echo = asyncio.run(timed_echo(url, flood))
        peak = status_mb(server.pid, "VmRSS")
        for _ in range(50):
            time.sleep(0.1)
            peak = max(peak, status_mb(server.pid, "VmRSS"))
        hwm = status_mb(server.pid, "VmHWM")
        print(f"{args.jobs} jobs x {args.mib} MiB custom data, {args.clients} clients listing without reading:")
        print(f"  RSS before {before:.0f} MB, peak {'VmHWM' if fresh else 'RSS sampled'} "
              f"{hwm if fresh else peak:.0f} MB, RSS after {status_mb(server.pid, 'VmRSS'):.0f} MB")
        print(f"  another client's echo answered in {echo * 1000:.1f} ms")
        heads = {}
        for s in clients:
            head = first_frame_head(s).decode("latin-1")
            heads[head] = heads.get(head, 0) + 1
        for head, count in heads.items():
            print(f"  {count} x {head!r}")
    finally:
        for s in clients:
            s.close()
        server.terminate()
        server.wait(30)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
