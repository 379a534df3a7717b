#!/usr/bin/env python3
"""Runs builds of bench_app_scale side by side on the same cores.

Each round runs every build's benchmark in turn (the order reversed every
other round, so that none always follows another), all under `taskset` on
the same cores, with the same steps and drawings. The line of medians each
writes to stderr is read back; at the end every figure asked for is printed
for every build: the median over the rounds of each round's median, the
spread (largest less smallest of the rounds' medians) and the ratio to the
first build's median.

  bench/app_scale_side_by_side.py old=OLD/bench_app_scale new=NEW/bench_app_scale \
      --rounds 3 --cores 0,1 --filter 'BM_Grid/elements:(100000|1000000)/' \
      --steps duplicate,cut --figures duplicate_ms,duplicate_first_ms,cut_ms

TWDRAW_BENCH_MILLION=1 is set for both; other TWDRAW_BENCH_* variables in
the environment are passed on as they are.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys

LINE = re.compile(r"^(\w+) (\d+): (.*) digest ")
FIGURE = re.compile(r"(\w+) (-?[0-9.]+)(?: \[(-?[0-9.]+)-(-?[0-9.]+)\])?")


def run(bench, args, label):
    env = dict(os.environ)
    env.setdefault("TWDRAW_BENCH_MILLION", "1")
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    if args.steps:
        env["TWDRAW_BENCH_STEPS"] = args.steps
    command = ["taskset", "-c", args.cores, bench, "--benchmark_filter=" + args.filter]
    done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    figures = {}
    for line in done.stderr.splitlines():
        match = LINE.match(line)
        if not match:
            continue
        drawing = match.group(1) + " " + match.group(2)
        for figure in FIGURE.finditer(match.group(3)):
            figures[(drawing, figure.group(1))] = float(figure.group(2))
        print(f"  {label}: {line[:400]}", flush=True)
    if done.returncode != 0 or not figures:
        print(f"  {label}: exit {done.returncode}\n{done.stderr[-2000:]}", file=sys.stderr, flush=True)
    return figures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("builds", nargs="+", help="label=path of a bench_app_scale, the first the reference")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--cores", default="0,1")
    parser.add_argument("--filter", default="BM_Grid/elements:(100000|1000000)/")
    parser.add_argument("--steps", default="duplicate,cut")
    parser.add_argument("--figures", default="duplicate_ms,duplicate_first_ms,cut_ms")
    args = parser.parse_args()
    wanted = args.figures.split(",")
    builds = [tuple(build.split("=", 1)) if "=" in build else (build, build) for build in args.builds]
    samples = {label: {} for label, _ in builds}
    for round_ in range(args.rounds):
        order = list(builds)
        if round_ % 2:
            order.reverse()
        print(f"round {round_ + 1}", flush=True)
        for label, bench in order:
            for key, value in run(bench, args, label).items():
                samples[label].setdefault(key, []).append(value)
    labels = [label for label, _ in builds]
    print("\ndrawing figure: " + " | ".join(f"{label} median [spread]" for label in labels) +
          " | " + " ".join(f"{label}/{labels[0]}" for label in labels[1:]))
    keys = sorted(set().union(*(samples[label].keys() for label in labels)))
    for key in keys:
        if key[1] not in wanted:
            continue
        parts = []
        medians = []
        for label in labels:
            values = samples[label].get(key, [])
            if not values:
                parts.append("-")
                medians.append(None)
                continue
            median = statistics.median(values)
            medians.append(median)
            parts.append(f"{median:.1f} [{max(values) - min(values):.1f}] n={len(values)}")
        ratios = [f"{m / medians[0]:.2f}" if m is not None and medians[0] else "-" for m in medians[1:]]
        print(f"{key[0]} {key[1]}: " + " | ".join(parts) + " | " + " ".join(ratios), flush=True)

if __name__ == "__main__":
    main()
