#!/usr/bin/python3
"""The command line's wall time against its time limit (-tl) on large inputs, with the default configuration.

Usage: cli_time_limit.py ENGINE [--limits 1,2,5,10] [--cases kinds,quantity,small] [--kinds 400000]

Generates the inputs in a temporary folder:
  kinds     400,000 piece kinds (random sizes 150..1200 x 100..800 mm, one of each) on ample stock;
  quantity  one 1 x 1 mm piece with quantity 9,999,990 on ten sheets;
  small     one 10 x 10 mm piece with quantity 15,000 on one sheet.
Runs ENGINE on each with each limit on the console (the program prints "Optimizing..." when the optimisation
starts, after the input is read) and prints per run: the wall time, the time until the optimisation started, the
time from then until the program ended, the output's "optimizationTimeMs", the pieces placed and left, and whether
the run ended within 10 % + 1 s of its limit after the input was read (the target).
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import threading
import time

DEVICE = {"id": 1, "title": "Saw", "materialKind": "2d", "fullCutsOnly": True, "firstCutDirection": "any"}


def material(kerf):
    return {"id": 10, "title": "Board", "kind": "2d", "thickness": 18, "deviceId": 1, "kerf": kerf, "canRotate": True}


def kinds_input(count):
    rng = random.Random(400000)
    pieces = [{"id": i + 1, "materialId": 10, "length": rng.randint(150, 1200), "width": rng.randint(100, 800),
               "quantity": 1} for i in range(count)]
    return {"defaultUnits": {"length": "mm"}, "devices": [DEVICE], "materials": [material(4)],
            "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": 100000}],
            "pieces": pieces}


def quantity_input(length, quantity, sheets):
    return {"defaultUnits": {"length": "mm"}, "devices": [DEVICE], "materials": [material(0)],
            "stock": [{"id": 100, "materialId": 10, "length": 2800, "width": 2070, "quantity": sheets}],
            "pieces": [{"id": 1, "materialId": 10, "length": length, "width": length, "quantity": quantity}]}


def run(engine, folder, name, limit):
    """One run on the console; the times in seconds from the start of the program."""
    output = os.path.join(folder, f"{name}-{limit}.out.json")
    env = dict(os.environ, XDG_DATA_HOME=folder, XDG_CONFIG_HOME=folder)
    args = [engine, "-c", os.path.join(folder, "config.json"), "-i", os.path.join(folder, f"{name}.json"),
            "-o", output, "-tl", str(limit)]
    started = time.monotonic()
    process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               env=env, cwd=folder)
    process.stdin.write(b"\n")  # the ENTER the console waits for at the end
    process.stdin.flush()
    optimizing = []

    def read():
        text = b""
        while True:
            chunk = process.stdout.read1(65536)
            if not chunk:
                return
            text += chunk
            if not optimizing and b"Optimizing..." in text:
                optimizing.append(time.monotonic() - started)
            text = text[-64:]

    reader = threading.Thread(target=read)
    reader.start()
    code = process.wait()
    ended = time.monotonic() - started
    reader.join()
    result = {"wall": ended, "start": optimizing[0] if optimizing else None, "code": code}
    try:
        with open(output, encoding="utf-8") as f:
            document = json.load(f)
        statistics = document.get("statistics", {})
        result.update(timeMs=document.get("optimizationTimeMs"), used=statistics.get("usedPieceCount"),
                      left=statistics.get("leftPieceCount"))
    except (OSError, ValueError):
        pass
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("engine")
    parser.add_argument("--limits", default="1,2,5,10")
    parser.add_argument("--cases", default="kinds")
    parser.add_argument("--kinds", type=int, default=400000)
    options = parser.parse_args()
    options.engine = os.path.abspath(options.engine)
    limits = [int(x) for x in options.limits.split(",")]
    inputs = {"kinds": lambda: kinds_input(options.kinds), "quantity": lambda: quantity_input(1, 9999990, 10),
              "small": lambda: quantity_input(10, 15000, 1)}
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"version": 3}, f)
        print(f"{'input':9} {'-tl':>4} {'wall s':>7} {'read s':>7} {'run s':>7} {'target s':>8} {'timeMs':>7} "
              f"{'placed':>8} {'left':>9}  within")
        for name in options.cases.split(","):
            with open(os.path.join(folder, f"{name}.json"), "w", encoding="utf-8") as f:
                json.dump(inputs[name](), f)
            for limit in limits:
                r = run(options.engine, folder, name, limit)
                target = 1.1 * limit + 1
                runtime = r["wall"] - r["start"] if r["start"] is not None else None
                within = "yes" if runtime is not None and runtime <= target and r["code"] == 0 else "NO"
                show = lambda value, fmt: format(value, fmt) if value is not None else "-"
                print(f"{name:9} {limit:>4} {r['wall']:>7.2f} {show(r['start'], '>7.2f')} {show(runtime, '>7.2f')} "
                      f"{target:>8.1f} {show(r.get('timeMs'), '>7')} {show(r.get('used'), '>8')} "
                      f"{show(r.get('left'), '>9')}  {within}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
