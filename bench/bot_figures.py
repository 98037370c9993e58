#!/usr/bin/env python3
"""The bots' figures in simulated time (knockoff --simulated), as bench/README.md's bot table has them.

    bench/bot_figures.py [--knockoff build/apps/knockoff/knockoff] [--seeds 20] [--jobs 4] [ROW ...]

A row is MODE:DRIVER:SKILL[:BOTS], e.g. royale:auto:normal (the local figure played by --bot
DRIVER, the other seats filled with bots of SKILL; the local driver plays at SKILL too); with BOTS,
only that many bots join and the match starts with them (royale:idle:normal:1 is a duel of one bot
and an idle figure). Without rows: the table's rows. --content measures another content directory. Each seed's match runs to its game_ended line (at most --limit simulated seconds);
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


def play(knockoff, mode, driver, skill, bots, seed, limit, content=None):
    with tempfile.TemporaryDirectory() as data:
        seats = ["--bots", str(bots), "--start-with", str(bots + 1)] if bots else ["--bots", "fill"]
        command = [knockoff, "--headless", "--simulated", "--mode", mode, *seats, "--bot", driver,
                   "--bot-skill", skill, "--seed", str(seed), "--events", "-", "--until", "game_ended",
                   "--seconds", str(limit), "--data-dir", data, "--log-level", "error"]
        if content:
            command += ["--content", content]
        out = subprocess.run(command, capture_output=True, text=True).stdout
    started = ended = None
    won = False
    deaths = []
    for line in out.splitlines():
        if not line.startswith("{"):
            continue
        event = json.loads(line)
        if event["event"] == "match_started" and started is None:
            started = event["t"]
        elif event["event"] == "player_death" and started is not None:
            deaths.append(f'{event["player"]}@{event["t"] - started:.0f}')
        elif event["event"] == "game_ended" and ended is None:
            ended = event["t"]
            won = bool(event.get("won"))
    length = ended - started if started is not None and ended is not None else None
    return length, won, deaths


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--knockoff", default="build/apps/knockoff/knockoff")
    parser.add_argument("--seeds", type=int, default=20)
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--limit", type=float, default=400)
    parser.add_argument("--content", help="another content directory (scenes, templates, settings)")
    parser.add_argument("--verbose", action="store_true", help="each seed's length, result and deaths")
    parser.add_argument("rows", nargs="*")
    args = parser.parse_args()
    rows = args.rows or TABLE
    print("| mode | local figure | bots | seeds | median s | longest s | unended | local wins |")
    print("|---|---|---|---|---|---|---|---|")
    with ThreadPoolExecutor(args.jobs) as pool:
        for row in rows:
            mode, driver, skill, *count = row.split(":")
            bots = int(count[0]) if count else 0
            seeds = range(args.first_seed, args.first_seed + args.seeds)
            results = list(pool.map(
                lambda s: play(args.knockoff, mode, driver, skill, bots, s, args.limit, args.content), seeds))
            if args.verbose:
                for s, (length, won, deaths) in zip(seeds, results):
                    shown = f"{length:.0f} s" if length is not None else "unended"
                    print(f"  seed {s}: {shown}{' won' if won else ''}, deaths {' '.join(deaths)}", file=sys.stderr)
            lengths = [length for length, _, _ in results if length is not None]
            unended = len(results) - len(lengths)
            wins = sum(won for _, won, _ in results)
            median = f"{statistics.median(lengths):.0f}" if lengths else "-"
            longest = f"{max(lengths):.0f}" if lengths else "-"
            print(f"| {mode} | {driver} | {bots or len(bots_of(mode))} {skill} | {len(results)} | {median} | {longest} | "
                  f"{unended} | {wins} |", flush=True)


def bots_of(mode):
    return [None] * (4 if mode == "royale" else 1)


if __name__ == "__main__":
    main()
