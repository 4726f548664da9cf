#!/usr/bin/python3
"""Keeps the job server busy: adds one optimisation job of 200 random pieces (the server's default tries) and
waits until it has ended. Usage: server_busy_job.py URL"""
import asyncio
import json
import random
import sys

import websockets


def job_input():
    rng = random.Random(5)
    pieces = [{"id": i + 1, "materialId": 10, "length": rng.randint(150, 1200), "width": rng.randint(100, 600),
               "quantity": rng.randint(1, 4)} for i in range(200)]
    return {"defaultUnits": {"length": "mm"},
            "devices": [{"id": 1, "title": "Panel saw", "materialKind": "2d", "minCutSize": 5}],
            "materials": [{"id": 10, "title": "Chipboard", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": 4,
                           "canRotate": True}],
            "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 200}],
            "pieces": pieces}


async def main(url):
    async with websockets.connect(url, max_size=2**26) as ws:
        await ws.send(json.dumps({"id": 1, "cmd": "cmdAddJob", "input": job_input()}))
        while True:
            message = json.loads(await ws.recv())
            if message.get("event") == "JobState" and message.get("state") in ("sDone", "sError"):
                print("job ended:", message["state"])
                return


asyncio.run(main(sys.argv[1]))
