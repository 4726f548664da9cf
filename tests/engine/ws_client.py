#!/usr/bin/python3
"""WebSocket client driving the engine's job server in the job server tests.

Usage: ws_client.py SCENARIO URL [ARGS...]; exits 0 when every check of the scenario holds, else prints the
failed check on standard error and exits 1.
"""
import asyncio
import base64
import json
import os
import random
import socket
import ssl
import struct
import sys
import warnings

import websockets

TIMEOUT = 60


class CheckFailed(Exception):
    pass


def check(condition, text):
    if not condition:
        raise CheckFailed(text)


class Client:
    """One connection: replies by request id, events in the order they came."""

    def __init__(self, ws):
        self.ws = ws
        self.replies = {}
        self.events = []
        self.others = []
        self.cond = asyncio.Condition()
        self.task = asyncio.ensure_future(self._reader())

    async def _reader(self):
        try:
            async for text in self.ws:
                message = json.loads(text)
                async with self.cond:
                    if "event" in message:
                        self.events.append(message)
                    elif "id" in message:
                        self.replies[message["id"]] = message
                    else:
                        self.others.append(message)
                    self.cond.notify_all()
        except websockets.ConnectionClosed:
            pass
        async with self.cond:
            self.cond.notify_all()

    async def request(self, message, timeout=10):
        await self.ws.send(message if isinstance(message, str) else json.dumps(message))
        if isinstance(message, str):
            return None
        return await self.reply(message["id"], timeout)

    async def reply(self, id_, timeout=10):
        async with self.cond:
            await asyncio.wait_for(self.cond.wait_for(lambda: id_ in self.replies), timeout)
            return self.replies.pop(id_)

    async def wait_for(self, condition, timeout=TIMEOUT):
        async with self.cond:
            await asyncio.wait_for(self.cond.wait_for(condition), timeout)

    async def wait_event(self, predicate, timeout=TIMEOUT):
        async with self.cond:
            await asyncio.wait_for(self.cond.wait_for(lambda: any(predicate(e) for e in self.events)), timeout)


async def connect(url, cafile=None, max_size=2**26):
    context = None
    if url.startswith("wss:"):
        context = ssl.create_default_context(cafile=cafile)
        context.check_hostname = False
    ws = await websockets.connect(url, ssl=context, max_size=max_size, open_timeout=10)
    return Client(ws)


async def expect_no_reply(client, text):
    """Text that is not JSON gets no answer, and the connection still answers the next request."""
    before = len(client.replies) + len(client.others)
    await client.ws.send(text)
    echo = await client.request({"id": 9000, "cmd": "cmdEcho", "data": text})
    check(echo == {"id": 9000, "success": True, "data": text}, f"echo after {text!r}: {echo}")
    check(len(client.replies) + len(client.others) == before, f"{text!r} was answered: {client.replies} {client.others}")


async def expect_unusable_id_reply(client, text):
    """JSON without a usable id is answered with a null id and ecMissingParameter."""
    await client.ws.send(text)
    await client.wait_for(lambda: None in client.replies, 10)
    r = client.replies.pop(None)
    check(list(r.items()) == [("id", None), ("success", False), ("errCode", "ecMissingParameter")], f"{text!r}: {r}")


async def scenario_protocol(url, *args):
    c = await connect(url)
    r = await c.request({"id": 1, "cmd": "cmdEcho", "data": {"a": [1, 2], "t": "\u00e9"}})
    check(json.dumps(r) == json.dumps({"id": 1, "success": True, "data": {"a": [1, 2], "t": "\u00e9"}}), f"echo: {r}")
    r = await c.request({"id": 2, "cmd": "cmdGetStatus"})
    check(list(r.items()) == [("id", 2), ("success", True), ("status", "idle"), ("queueSize", 0)], f"status: {r}")
    for text in ["not json", "{"]:
        await expect_no_reply(c, text)
    for text in ["[1,2]", '""', '{"cmd":"cmdEcho"}', '{"id":"x","cmd":"cmdEcho"}', '{"id":1.5,"cmd":"cmdEcho"}',
                 '{"id":18446744073709551616,"cmd":"cmdEcho"}', '{"id":{},"cmd":"cmdEcho"}']:
        await expect_unusable_id_reply(c, text)
    cases = [
        ({"id": 3, "cmd": "cmdFoo"}, "ecUnknownCommand"),
        ({"id": 4, "cmd": 17}, "ecUnknownCommand"),
        ({"id": 5}, "ecMissingParameter"),
        ({"id": 6, "cmd": "cmdRemoveJob"}, "ecMissingParameter"),
        ({"id": 7, "cmd": "cmdGetJobInfo"}, "ecMissingParameter"),
        ({"id": 8, "cmd": "cmdRemoveJob", "jobId": 999}, "ecNotFound"),
        ({"id": 9, "cmd": "cmdGetJobInfo", "jobId": 999}, "ecNotFound"),
    ]
    for request, code in cases:
        r = await c.request(request)
        check(list(r.items()) == [("id", request["id"]), ("success", False), ("errCode", code)], f"{request}: {r}")
    r = await c.request({"id": 10, "cmd": "cmdListJobs"})
    check(r == {"id": 10, "success": True, "jobs": []}, f"list: {r}")
    check(c.events == [], f"events without jobs: {c.events}")
    await c.ws.close()


def idle_after_end(events):
    """True once a Status "idle" has come after the job's terminal JobState (an earlier idle does not count)."""
    ends = [i for i, e in enumerate(events) if e["event"] == "JobState" and e["state"] in ("sDone", "sError")]
    return bool(ends) and any(e["event"] == "Status" and e["status"] == "idle" for e in events[ends[0] + 1:])


def kinds(events):
    return [(e["event"], e.get("state", e.get("status"))) for e in events]


async def scenario_job(url, input_path, config_path, store):
    watcher = await connect(url)
    c = await connect(url)
    with open(input_path, encoding="utf-8") as f:
        job_input = json.load(f)
    with open(config_path, encoding="utf-8") as f:
        job_config = json.load(f)
    r = await c.request({"id": 1, "cmd": "cmdAddJob", "config": job_config, "input": job_input,
                         "customData": {"tag": "k\u00fcche"}, "maxTime": 20})
    check(r == {"id": 1, "success": True, "jobId": 1, "customData": {"tag": "k\u00fcche"}}, f"add: {r}")
    await watcher.wait_for(lambda: idle_after_end(watcher.events))
    events = [e for e in watcher.events if e["event"] != "JobProgress"]
    check(kinds(events) == [("JobAdd", None), ("Status", events[1].get("status")), ("JobState", "sPending"),
                            ("Status", "working"), ("JobResults", None), ("JobState", "sDone"), ("Status", "idle")],
          f"events: {kinds(watcher.events)} {events[-2]}")
    for e in watcher.events:
        if e["event"] not in ("Status", "JobProgress"):
            check(e["jobId"] == 1 and e["customData"] == {"tag": "k\u00fcche"}, f"job event: {e}")
    for e in watcher.events:
        if e["event"] == "JobProgress":
            check(list(e) == ["event", "jobId", "progress", "combinationCount", "score"], f"progress: {e}")
    results = events[4]["results"]
    check(results["version"] == 4 and len(results["cuttings"]) > 0, f"results: {list(results)}")

    r = await c.request({"id": 2, "cmd": "cmdGetJobInfo", "jobId": 1})
    check(r["success"] and r["state"] == "sDone" and r["progress"] == 100 and "id" not in list(r)[2:], f"info: {r}")
    check(r["results"] == results, "info results differ from the pushed ones")
    for key in ("createDate", "startDate", "endDate"):
        check(isinstance(r[key], str) and r[key][10] == "T" and r[key][-6] in "+-", f"{key}: {r[key]}")
    r = await c.request({"id": 3, "cmd": "cmdListJobs"})
    check(len(r["jobs"]) == 1 and list(r["jobs"][0])[:3] == ["id", "customData", "state"] and
          r["jobs"][0]["id"] == 1, f"list: {r}")
    r = await c.request({"id": 4, "cmd": "cmdGetStatus"})
    check(r == {"id": 4, "success": True, "status": "idle", "queueSize": 0}, f"status: {r}")

    folder = os.path.join(store, "1")
    names = sorted(n for n in os.listdir(folder))
    check(names == ["config.json", "customData.json", "info.json", "input.json", "output.json", "shapes.json"],
          f"store: {names}")
    with open(os.path.join(folder, "info.json"), encoding="ascii") as f:
        info = json.load(f)
    check(info["peerIP"] == "127.0.0.1" and len(info["date"]) == 19 and info["date"][10] == " ", f"info: {info}")
    with open(os.path.join(folder, "output.json"), "rb") as f:
        check(json.loads(f.read()) == results, "stored output differs")
    with open(os.path.join(folder, "input.json"), "rb") as f:
        text = f.read()
        check(max(text) < 128 and json.loads(text) == job_input, "stored input not escaped or differs")

    # A failing job: the next job starts from the start-up configuration, not the previous job's.
    r = await c.request({"id": 5, "cmd": "cmdAddJob", "input": job_input,
                         "config": {"version": 3, "profiles": [{"name": "off", "active": False}]}})
    check(r["success"] and r["jobId"] == 2, f"add 2: {r}")
    await watcher.wait_event(lambda e: e["event"] == "JobState" and e["jobId"] == 2 and e["state"] == "sError")
    e = [x for x in watcher.events if x["event"] == "JobState" and x["jobId"] == 2][-1]
    check(list(e) == ["event", "jobId", "state", "errorCode", "errorDescription"] and
          e["errorCode"] == "ecNoActiveProfilesFound" and e["errorDescription"] == "No active config profiles found!",
          f"error job: {e}")
    # A request without input makes no job.
    r = await c.request({"id": 6, "cmd": "cmdAddJob"})
    check(r == {"id": 6, "success": False, "errCode": "ecMissingParameter"}, f"add without input: {r}")
    r = await c.request({"id": 7, "cmd": "cmdAddJob", "input": {"pieces": []}})
    check(r["success"] and r["jobId"] == 3, f"add 3: {r}")
    await watcher.wait_event(lambda e: e["event"] == "JobState" and e["jobId"] == 3 and e["state"] == "sError")
    e = [x for x in watcher.events if x["event"] == "JobState" and x["jobId"] == 3][-1]
    check(e["errorCode"] == "ecNoResultsFound", f"job with an empty input: {e}")
    await c.ws.close()
    await watcher.ws.close()


def busy_job(job_input):
    """Many pieces of random sizes: the input and configuration of a job that runs for seconds unless it is
    cancelled or its time is up."""
    rnd = random.Random(5)
    big_input = dict(job_input)
    big_input["pieces"] = [{"id": i + 1, "materialId": 10, "length": rnd.randint(100, 900),
                            "width": rnd.randint(50, 600), "quantity": rnd.randint(1, 4)} for i in range(300)]
    big_input["stock"] = [dict(job_input["stock"][0], quantity=200)]
    return big_input, {"version": 3, "profiles": [{"name": "long", "active": True}]}


async def scenario_watch(url, input_path):
    """A client that only watches a running job gets its custom data with the job's add, states and results, not
    with every progress event."""
    watcher = await connect(url)
    c = await connect(url)
    with open(input_path, encoding="utf-8") as f:
        big_input, long_config = busy_job(json.load(f))
    data = "d" * (1 << 20)
    r = await c.request({"id": 1, "cmd": "cmdAddJob", "input": big_input, "config": long_config, "maxTime": 4,
                         "customData": data}, timeout=30)
    check(r["success"], f"add: {r.get('errCode')}")
    await watcher.wait_event(lambda e: e["event"] == "JobState" and e["state"] in ("sDone", "sError"), timeout=120)
    progress = [e for e in watcher.events if e["event"] == "JobProgress"]
    check(progress, f"no progress came: {kinds(watcher.events)}")
    for e in progress:
        check(list(e) == ["event", "jobId", "progress", "combinationCount", "score"], f"progress: {list(e)}")
    for e in watcher.events:
        if e["event"] in ("JobAdd", "JobState", "JobResults"):
            check(e.get("customData") == data, f"{e['event']} without its custom data")
    await c.ws.close()
    await watcher.ws.close()


async def scenario_remove(url, input_path):
    c = await connect(url)
    with open(input_path, encoding="utf-8") as f:
        job_input = json.load(f)
    big_input, long_config = busy_job(job_input)
    first = await c.request({"id": 1, "cmd": "cmdAddJob", "input": big_input, "config": long_config,
                             "maxTime": 60, "customData": "first"})
    second = await c.request({"id": 2, "cmd": "cmdAddJob", "input": job_input, "customData": "second"})
    check(first["success"] and second["success"], f"adds: {first} {second}")
    first_id, second_id = first["jobId"], second["jobId"]
    await c.wait_event(lambda e: e["event"] == "JobState" and e["jobId"] == first_id and e["state"] == "sPending")
    r = await c.request({"id": 3, "cmd": "cmdRemoveJob", "jobId": second_id})
    check(r == {"id": 3, "success": True, "customData": "second"}, f"remove queued: {r}")
    await c.wait_event(lambda e: e["event"] == "JobDelete" and e["jobId"] == second_id)
    r = await c.request({"id": 4, "cmd": "cmdGetJobInfo", "jobId": second_id})
    check(r.get("errCode") == "ecNotFound", f"removed job still known: {r}")
    r = await c.request({"id": 5, "cmd": "cmdGetStatus"})
    check(r["status"] == "working" and r["queueSize"] == 0 and r["activeJob"]["id"] == first_id and
          r["activeJob"]["state"] == "sPending", f"status: {r}")
    r = await c.request({"id": 6, "cmd": "cmdRemoveJob", "jobId": first_id})
    check(r == {"id": 6, "success": True, "customData": "first"}, f"remove active: {r}")
    await c.wait_event(lambda e: e["event"] == "JobState" and e["jobId"] == first_id and e["state"] == "sCanceled")
    started = asyncio.get_running_loop().time()
    # Cancelled with a result it is dropped; cancelled before any result it ends as a failed job.
    await c.wait_event(lambda e: e.get("jobId") == first_id and
                       (e["event"] == "JobDelete" or e.get("state") == "sError"), timeout=30)
    check(asyncio.get_running_loop().time() - started < 5, "the cancelled optimisation did not stop soon")
    await c.wait_event(lambda e: e["event"] == "Status" and e["status"] == "idle")
    check(not any(e["jobId"] == second_id for e in c.events if e["event"] == "JobState"), "removed job ran")
    await c.ws.close()


async def scenario_tls(url, cafile):
    c = await connect(url, cafile=cafile)
    r = await c.request({"id": 1, "cmd": "cmdEcho", "data": "secret"})
    check(r == {"id": 1, "success": True, "data": "secret"}, f"wss echo: {r}")
    await c.ws.close()
    plain = url.replace("wss:", "ws:")
    started = asyncio.get_running_loop().time()
    try:
        p = await connect(plain)
        await p.ws.close()
        raise CheckFailed("plain WebSocket accepted on the TLS port")
    except (OSError, websockets.WebSocketException, asyncio.TimeoutError, EOFError):
        pass
    # Refused at once, not left hanging until the client gives up; TLS clients are served on.
    check(asyncio.get_running_loop().time() - started < 5, "the plain connection was left hanging")
    c = await connect(url, cafile=cafile)
    r = await c.request({"id": 2, "cmd": "cmdEcho", "data": "after plain"})
    check(r == {"id": 2, "success": True, "data": "after plain"}, f"wss echo after a plain client: {r}")
    await c.ws.close()
    warnings.simplefilter("ignore", DeprecationWarning)
    old = ssl.create_default_context(cafile=cafile)
    old.check_hostname = False
    old.minimum_version = ssl.TLSVersion.TLSv1
    old.maximum_version = ssl.TLSVersion.TLSv1_1
    try:
        ws = await websockets.connect(url, ssl=old, open_timeout=10)
        await ws.close()
        raise CheckFailed("TLS 1.1 accepted")
    except (OSError, ssl.SSLError, websockets.WebSocketException, asyncio.TimeoutError, EOFError):
        pass


async def scenario_oversize(url, limit):
    limit = int(limit)
    big = await connect(url)
    small = await connect(url)
    r = await big.request({"id": 1, "cmd": "cmdEcho", "data": "x" * (limit // 2)})
    check(r["success"], "message below the cap refused")
    await big.ws.send(json.dumps({"id": 2, "cmd": "cmdEcho", "data": "x" * (limit * 2)}))
    await asyncio.wait_for(big.task, 10)
    check(big.ws.close_code == 1009, f"close code {big.ws.close_code}")
    r = await small.request({"id": 3, "cmd": "cmdEcho", "data": 1})
    check(r == {"id": 3, "success": True, "data": 1}, f"other client: {r}")
    await small.ws.close()


async def scenario_crash(url, input_path, config_path):
    """Leaves job 1 done, job 2 running and job 3 queued, for the server to be killed under them."""
    c = await connect(url)
    with open(input_path, encoding="utf-8") as f:
        job_input = json.load(f)
    with open(config_path, encoding="utf-8") as f:
        job_config = json.load(f)
    r = await c.request({"id": 1, "cmd": "cmdAddJob", "config": job_config, "input": job_input, "maxTime": 20})
    check(r["success"] and r["jobId"] == 1, f"add 1: {r}")
    await c.wait_event(lambda e: e["event"] == "JobState" and e["jobId"] == 1 and e["state"] in ("sDone", "sError"))
    check(("JobState", "sDone") in kinds(c.events), f"job 1: {kinds(c.events)}")
    rnd = random.Random(7)
    big_input = dict(job_input)
    big_input["pieces"] = [{"id": i + 1, "materialId": 10, "length": rnd.randint(100, 900),
                            "width": rnd.randint(50, 600), "quantity": rnd.randint(1, 4)} for i in range(300)]
    big_input["stock"] = [dict(job_input["stock"][0], quantity=200)]
    r = await c.request({"id": 2, "cmd": "cmdAddJob", "input": big_input, "maxTime": 60,
                         "config": {"version": 3, "profiles": [{"name": "long", "active": True}]}})
    check(r["success"] and r["jobId"] == 2, f"add 2: {r}")
    r = await c.request({"id": 3, "cmd": "cmdAddJob", "input": job_input, "customData": "queued"})
    check(r["success"] and r["jobId"] == 3, f"add 3: {r}")
    await c.wait_event(lambda e: e["event"] == "JobState" and e["jobId"] == 2 and e["state"] == "sPending")
    # Into the optimisation proper before the kill.
    await c.wait_event(lambda e: e["event"] == "JobProgress" and e["jobId"] == 2)
    r = await c.request({"id": 4, "cmd": "cmdGetStatus"})
    check(r["status"] == "working" and r["activeJob"]["id"] == 2 and r["queueSize"] == 1, f"status: {r}")
    await c.ws.close()


async def scenario_nextid(url, expected):
    """After a restart on the same store, job ids go on after the highest stored one."""
    c = await connect(url)
    r = await c.request({"id": 1, "cmd": "cmdAddJob", "input": {}, "customData": 1})
    check(r == {"id": 1, "success": True, "jobId": int(expected), "customData": 1}, f"add: {r}")
    await c.ws.close()


def raw_connect(url):
    """A bare WebSocket connection that the test reads only when it wants to."""
    host, port = url.split("//")[1].split(":")
    s = socket.create_connection((host, int(port)))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    key = base64.b64encode(os.urandom(16)).decode()
    s.sendall(f"GET / HTTP/1.1\r\nHost: {host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n".encode())
    head = b""
    while b"\r\n\r\n" not in head:
        head += s.recv(1)
    check(b" 101 " in head.split(b"\r\n")[0], f"handshake: {head!r}")
    return s


def raw_send(s, text):
    data = text.encode()
    n = len(data)
    header = bytes([0x81]) + (bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + struct.pack(">H", n)
                              if n < 65536 else bytes([0x80 | 127]) + struct.pack(">Q", n))
    s.sendall(header + b"\0\0\0\0" + data)  # a zero mask leaves the payload as it is


async def scenario_many(url):
    """One job of 15,000 small pieces on one sheet: the job ends with every piece placed and the server serves on."""
    c = await connect(url)
    job_input = {
        "defaultUnits": {"length": "mm", "angle": "deg"},
        "devices": [{"id": 1, "title": "Saw", "materialKind": "2d"}],
        "materials": [{"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 0,
                       "canRotate": True}],
        "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 1}],
        "pieces": [{"id": 1, "materialId": 10, "length": 10, "width": 10, "quantity": 15000}],
    }
    r = await c.request({"id": 1, "cmd": "cmdAddJob", "input": job_input, "config": {"version": 3},
                         "maxCombinations": 10})
    check(r["success"] and r["jobId"] == 1, f"add: {r}")
    # A few seconds on an idle machine; the sanitizer build, loaded by the tests beside it, takes many times that.
    await c.wait_event(lambda e: e["event"] == "JobState" and e["state"] in ("sDone", "sError"), timeout=300)
    results = [e for e in c.events if e["event"] == "JobResults"]
    check(len(results) == 1, f"events: {kinds(c.events)}")
    placed = sum(x["quantity"] * len(x["pieces"]) for x in results[0]["results"]["cuttings"])
    check(placed == 15000, f"placed {placed}")
    r = await c.request({"id": 2, "cmd": "cmdEcho", "data": "still here"})
    check(r == {"id": 2, "success": True, "data": "still here"}, f"echo: {r}")
    await c.ws.close()


async def scenario_silent(url, idle_ms):
    """A connection that answers no ping is pinged after half the idle time and closed after the whole."""
    s = raw_connect(url)
    start = asyncio.get_running_loop().time()
    s.settimeout(int(idle_ms) / 1000 * 4 + 5)
    got_ping = False
    try:
        while True:
            chunk = s.recv(4096)
            if not chunk:
                break
            got_ping = got_ping or chunk[0] == 0x89
    except ConnectionResetError:
        pass
    except socket.timeout:
        raise CheckFailed("the silent client was not closed")
    finally:
        s.close()
    elapsed = asyncio.get_running_loop().time() - start
    check(got_ping, "no ping came")
    check(elapsed >= int(idle_ms) / 1000 * 0.9, f"closed after {elapsed:.2f} s")


async def scenario_stall(url, timeout_ms):
    """A client that takes no frames is closed after the send time-out; the others are served on."""
    other = await connect(url)
    s = raw_connect(url)
    payload = "x" * (4 << 20)
    received = 0
    try:
        # The server may close the connection while the requests still go out.
        for i in range(8):
            raw_send(s, json.dumps({"id": i, "cmd": "cmdEcho", "data": payload}))
        await asyncio.sleep(int(timeout_ms) / 1000 + 1.5)
        s.settimeout(10)
        while True:
            chunk = s.recv(1 << 20)
            if not chunk:
                break
            received += len(chunk)
    except (ConnectionResetError, BrokenPipeError):
        pass
    except socket.timeout:
        raise CheckFailed("the stalled client was not closed")
    finally:
        s.close()
    check(received < 8 * len(payload), f"every reply arrived: {received}")
    r = await other.request({"id": 1, "cmd": "cmdEcho", "data": 1})
    check(r == {"id": 1, "success": True, "data": 1}, f"other client: {r}")
    await other.ws.close()


async def scenario_idle(url, count):
    """Connections that never send a byte do not keep a client out: it is answered at once."""
    host, port = url.split("//")[1].split(":")
    idle = [socket.create_connection((host, int(port))) for _ in range(int(count))]
    try:
        start = asyncio.get_running_loop().time()
        c = await connect(url)
        r = await c.request({"id": 1, "cmd": "cmdEcho", "data": "through"})
        elapsed = asyncio.get_running_loop().time() - start
        check(r == {"id": 1, "success": True, "data": "through"}, f"echo: {r}")
        check(elapsed < 5, f"answered after {elapsed:.2f} s")
        await c.ws.close()
    finally:
        for s in idle:
            s.close()


async def scenario_full(url, limit):
    """At the limit with every connection past its handshake a new one is refused at once, not left waiting;
    a connection that closes makes room again."""
    clients = [await connect(url) for _ in range(int(limit))]
    for i, c in enumerate(clients):
        r = await c.request({"id": i, "cmd": "cmdEcho", "data": i})
        check(r["success"], f"client {i}: {r}")
    start = asyncio.get_running_loop().time()
    try:
        extra = await connect(url)
        await extra.ws.close()
        raise CheckFailed("a connection past the limit was taken")
    except (websockets.exceptions.InvalidHandshake, OSError, EOFError) as e:
        check(asyncio.get_running_loop().time() - start < 5, f"refused only after a wait: {e!r}")
    await clients.pop().ws.close()
    await asyncio.sleep(0.5)
    c = await connect(url)
    r = await c.request({"id": 99, "cmd": "cmdEcho", "data": "room"})
    check(r == {"id": 99, "success": True, "data": "room"}, f"after a close: {r}")
    for c in clients + [c]:
        await c.ws.close()


async def scenario_queue(url, most):
    """A queue at its bound of jobs refuses the next one with ecQueueFull; a job removed from it makes room."""
    c = await connect(url)
    job = {"cmd": "cmdAddJob", "input": {"pieces": []}}
    ids = []
    for i in range(int(most)):
        r = await c.request(dict(job, id=i))
        check(r["success"], f"add {i}: {r}")
        ids.append(r["jobId"])
    r = await c.request(dict(job, id=100))
    check(r == {"id": 100, "success": False, "errCode": "ecQueueFull"}, f"past the bound: {r}")
    r = await c.request({"id": 101, "cmd": "cmdRemoveJob", "jobId": ids[0]})
    check(r["success"], f"remove: {r}")
    r = await c.request(dict(job, id=102))
    check(r["success"], f"add after a remove: {r}")
    # A request larger than the byte bound alone is refused whatever the queue holds.
    r = await c.request({"id": 103, "cmd": "cmdAddJob", "input": {"pieces": [], "note": "x" * 5000}})
    check(r == {"id": 103, "success": False, "errCode": "ecQueueFull"}, f"past the byte bound: {r}")
    await c.ws.close()


def raw_first_text(s, most=64):
    """The first bytes (at most `most`) of the first text frame a bare connection got, decoded."""
    s.settimeout(10)
    data = b""
    while True:
        if len(data) >= 2:
            size = data[1] & 0x7F
            head = 2 if size < 126 else 4 if size == 126 else 10
            if len(data) >= head:
                if size >= 126:
                    size = int.from_bytes(data[2:head], "big")
                if len(data) >= head + min(size, most):
                    return data[head:head + min(size, most)].decode("latin-1")
        chunk = s.recv(4096)
        check(chunk, f"closed after {data!r}")
        data += chunk


async def scenario_flood(url, count):
    """Clients that ask for the job list and never read: the list goes to as many as the bytes waiting for all
    clients allow, the others are refused with ecServerBusy at once, and another client is answered meanwhile."""
    other = await connect(url)
    listing = [raw_connect(url) for _ in range(int(count))]
    try:
        for s in listing:
            raw_send(s, json.dumps({"id": 1, "cmd": "cmdListJobs"}))
        start = asyncio.get_running_loop().time()
        r = await other.request({"id": 2, "cmd": "cmdEcho", "data": "through"}, timeout=30)
        elapsed = asyncio.get_running_loop().time() - start
        check(r == {"id": 2, "success": True, "data": "through"}, f"echo: {r}")
        check(elapsed < 2, f"echo answered after {elapsed:.2f} s")
        heads = [raw_first_text(s) for s in listing]
        listed = sum(h.startswith('{"id":1,"success":true,"jobs":[{"id":1,"customData":"xxx') for h in heads)
        busy = heads.count('{"id":1,"success":false,"errCode":"ecServerBusy"}')
        check(listed >= 1 and busy >= 1 and listed + busy == len(heads), f"listing clients got {heads}")
    finally:
        for s in listing:
            s.close()
    await other.ws.close()


async def scenario_bigevent(url, cap):
    """An event larger than the bytes one client may have waiting closes the clients it goes to instead of
    waiting in their queues; the server serves on."""
    watcher = await connect(url)
    adder = await connect(url)
    await adder.ws.send(json.dumps({"id": 1, "cmd": "cmdAddJob", "input": {}, "customData": "x" * (2 * int(cap))}))
    try:
        await asyncio.wait_for(watcher.task, 10)
    except asyncio.TimeoutError:
        raise CheckFailed(f"the watcher is still open after {kinds(watcher.events)}")
    check(not any(e["event"] == "JobAdd" for e in watcher.events), "the JobAdd above the cap came")
    other = await connect(url)
    r = await other.request({"id": 2, "cmd": "cmdEcho", "data": 1})
    check(r == {"id": 2, "success": True, "data": 1}, f"other client: {r}")
    await other.ws.close()


SCENARIOS = {
    "flood": scenario_flood,
    "bigevent": scenario_bigevent,
    "queue": scenario_queue,
    "watch": scenario_watch,
    "idle": scenario_idle,
    "full": scenario_full,
    "stall": scenario_stall,
    "silent": scenario_silent,
    "many": scenario_many,
    "nextid": scenario_nextid,
    "crash": scenario_crash,
    "protocol": scenario_protocol,
    "job": scenario_job,
    "remove": scenario_remove,
    "tls": scenario_tls,
    "oversize": scenario_oversize,
}


def main():
    name, url, *args = sys.argv[1:]
    try:
        asyncio.run(asyncio.wait_for(SCENARIOS[name](url, *args), 120))
    except CheckFailed as e:
        print(f"check failed: {e}", file=sys.stderr)
        return 1
    except Exception as e:  # noqa: BLE001 - every other failure is a failed scenario too
        print(f"{type(e).__name__}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
