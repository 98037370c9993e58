#!/usr/bin/env python3
"""The bots' figures in simulated time (knockoff --simulated), as bench/README.md's bot table has them.

    bench/bot_figures.py [--knockoff build/apps/knockoff/knockoff] [--seeds 20] [--jobs 4] [ROW ...]

A row is MODE:DRIVER:SKILL, e.g. royale:auto:normal (the local figure played by --bot DRIVER, the
other seats filled with bots of SKILL; the local driver plays at SKILL too). Without rows: the
table's rows. Each seed's match runs to its game_ended line (at most --limit simulated seconds);
per row it prints the match length (median and longest, from match_started to game_ended) and
how many matches the local figure won.
"""
import argparse
import json
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

TABLE = [
    "royale:auto:normal",
    "royale:idle:normal",
    "pvp:idle:normal",
    "fighting:idle:normal",
    "pvp:newbie:easy",
    "pvp:newbie:normal",
    "pvp:newbie:hard",
    "fighting:newbie:easy",
    "fighting:newbie:normal",
    "fighting:newbie:hard",
    "royale:newbie:easy",
    "royale:newbie:normal",
    "royale:newbie:hard",
]


def play(knockoff, mode, driver, skill, seed, limit):
    with tempfile.TemporaryDirectory() as data:
        command = [knockoff, "--headless", "--simulated", "--mode", mode, "--bots", "fill", "--bot", driver,
                   "--bot-skill", skill, "--seed", str(seed), "--events", "-", "--until", "game_ended",
                   "--seconds", str(limit), "--data-dir", data, "--log-level", "error"]
        out = subprocess.run(command, capture_output=True, text=True).stdout
    started = ended = None
    won = False
    for line in out.splitlines():
        if not line.startswith("{"):
            continue
        event = json.loads(line)
        if event["event"] == "match_started" and started is None:
            started = event["t"]
        elif event["event"] == "game_ended" and ended is None:
            ended = event["t"]
            won = bool(event.get("won"))
    length = ended - started if started is not None and ended is not None else None
    return length, won


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--knockoff", default="build/apps/knockoff/knockoff")
    parser.add_argument("--seeds", type=int, default=20)
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--limit", type=float, default=400)
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("rows", nargs="*")
    args = parser.parse_args()
    rows = args.rows or TABLE
    print("| mode | local figure | bots | seeds | median s | longest s | unended | local wins |")
    print("|---|---|---|---|---|---|---|---|")
    with ThreadPoolExecutor(args.jobs) as pool:
        for row in rows:
            mode, driver, skill = row.split(":")
            seeds = range(args.first_seed, args.first_seed + args.seeds)
            results = list(pool.map(lambda s: play(args.knockoff, mode, driver, skill, s, args.limit), seeds))
            if args.verbose:
                for s, (length, won) in zip(seeds, results):
                    print(f"  seed {s}: {length} {'won' if won else ''}", file=sys.stderr)
            lengths = [length for length, _ in results if length is not None]
            unended = len(results) - len(lengths)
            wins = sum(won for _, won in results)
            median = f"{statistics.median(lengths):.0f}" if lengths else "-"
            longest = f"{max(lengths):.0f}" if lengths else "-"
            print(f"| {mode} | {driver} | {len(bots_of(mode))} {skill} | {len(results)} | {median} | {longest} | "
                  f"{unended} | {wins} |", flush=True)


def bots_of(mode):
    return [None] * (4 if mode == "royale" else 1)


if __name__ == "__main__":
    main()
