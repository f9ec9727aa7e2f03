"""Turns the probes' lines into the benchmark's tables (Markdown), one per sound server.

    python3 table.py RESULTS_FOLDER DATE COMMAND IDLE_MS SOUNDING_MS REST_MS

RESULTS_FOLDER holds a folder per server that was measured (pulseaudio, pipewire, jack), each
with virelo.txt, vmpk.txt and floor.txt (launch_probe's lines, launch after launch) and,
on PulseAudio, where the recorder needs it, calibration.txt; pulseaudio/period-N.txt is Virelo at an
audio period of N frames, and pipewire/virelo-pulse.txt Virelo through pipewire-pulse.
"""
import statistics
import sys
from pathlib import Path

SERVERS = (("pulseaudio", "PulseAudio"), ("pipewire", "PipeWire (WirePlumber, pipewire-pulse)"),
           ("jack", "JACK (jackd, dummy driver, 64 frames at 48 kHz)"))


def launches(path):
    """Each launch's figures: name -> list of values. A launch starts with mapped_ms."""
    found = []
    if not path.exists():
        return found
    for line in path.read_text().splitlines():
        name, value = line.split()
        if name == "mapped_ms":
            found.append({})
        if found:
            found[-1].setdefault(name, []).append(float(value))
    return found


def p90(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, round(0.9 * (len(ordered) - 1)))]


def spread(values):
    """median (min-max)"""
    if not values:
        return "-"
    return f"{statistics.median(values):.1f} ({min(values):.1f}-{max(values):.1f})"


def per_launch(runs, name, offset=0.0, scale=1.0):
    return [run[name][0] * scale - offset for run in runs if name in run]


def pooled(runs, name, offset):
    return [value - offset for run in runs for value in run.get(name, [])]


def median(values):
    return statistics.median(values) if values else None


def quotient(ours, theirs):
    if ours is None or not theirs:
        return "-"
    return f"{ours / theirs:.2f}"


def difference(ours, theirs):
    if ours is None or theirs is None:
        return "-"
    return f"{ours - theirs:+.1f}"


def biases(path):
    if not path.exists():
        return []
    return [float(line.split()[1]) for line in path.read_text().splitlines() if line.startswith("bias_ms")]


def rows(idle, sounding, rest):
    """(title, figure of a program's launches given the bias, summary, comparison, goal)."""
    mib = 1 / 1024
    per = lambda name, scale=1.0: lambda runs, bias: per_launch(runs, name, 0.0, scale)
    onset = lambda name: lambda runs, bias: per_launch(runs, name, bias)
    clicks = lambda runs, bias: pooled(runs, "click_ms", bias)
    return [
        ("Start-up: exec to window mapped (ms)", per("mapped_ms"), median, quotient, "≤ 0.5 × VMPK"),
        ("Start-up: exec to first painting done (ms)", per("painted_ms"), median, quotient, "≤ 0.5 × VMPK"),
        ("Peak RSS 3 s after start-up (MiB)", per("hwm_start_kib", mib), median, quotient, "≤ 0.3 × VMPK"),
        ("Peak RSS after one note (MiB)", per("hwm_note_kib", mib), median, quotient, "≤ 0.3 × VMPK"),
        ("Click-to-sound median (ms)", clicks, median, difference, "≤ floor + 1 ms"),
        ("Click-to-sound p90 (ms)", clicks, lambda v: p90(v) if v else None, difference, ""),
        (f"First note after {idle} at rest (ms)", onset("first_note_ms"), median, difference, ""),
        (f"CPU, a chord held {sounding}: the program (ms)", per("chord_cpu_ms"), median, quotient, "≤ 1.2 × floor"),
        (f"CPU, a chord held {sounding}: the sound server (ms)", per("chord_server_cpu_ms"), median, quotient,
         "≤ 1.2 × floor"),
        (f"CPU, sweeping {sounding}: the program (ms)", per("sweep_cpu_ms"), median, quotient, "≤ 1.2 × floor"),
        (f"CPU, sweeping {sounding}: the sound server (ms)", per("sweep_server_cpu_ms"), median, quotient,
         "≤ 1.2 × floor"),
        (f"CPU at rest {idle} after start-up: the program (ms)", per("idle_cpu_ms"), median, difference,
         "≤ 10 ms"),
        (f"CPU at rest {idle} after start-up: the sound server (ms)", per("idle_server_cpu_ms"), median,
         difference, "≤ floor + 20 ms"),
        (f"CPU at rest {rest} after playing: the program (ms)", per("rest_cpu_ms"), median, difference,
         "≤ 10 ms"),
        (f"CPU at rest {rest} after playing: the sound server (ms)", per("rest_server_cpu_ms"), median,
         difference, "≤ floor + 20 ms"),
    ]


def cell(value):
    return "-" if value is None else f"{value:.1f}"


def pair_ratios(virelo, floor):
    """Virelo over the floor launch by launch: the two take turns, so a slow spell of the
    machine falls on both figures of a pair."""
    cells = []
    for name, title in (("chord_cpu_ms", "chord held, program"), ("chord_server_cpu_ms", "servers"),
                        ("sweep_cpu_ms", "sweeping, program"), ("sweep_server_cpu_ms", "servers")):
        ratios = [ours[name][0] / theirs[name][0] for ours, theirs in zip(virelo, floor)
                  if name in ours and theirs.get(name, [0])[0] > 0]
        if ratios:
            cells.append(f"{title} {statistics.median(ratios):.2f} ({min(ratios):.2f}-{max(ratios):.2f})")
    gone = sum(len(run[name]) for run in virelo + floor for name in run if name.endswith("_threads_gone"))
    note = f" A thread ended while measured {gone} times: those figures lack its time." if gone else ""
    return f"Virelo / floor, launch by launch, median (min-max): {'; '.join(cells)}.{note}\n" if cells else ""


def server_table(folder, title, idle, sounding, rest):
    """One server's table; returns Virelo's click-to-sound median there."""
    calibration = biases(folder / "calibration.txt")
    bias = statistics.median(calibration) if calibration else 0.0
    columns = [("Virelo", launches(folder / "virelo.txt"))]
    if (folder / "virelo-pulse.txt").exists():
        columns.append(("Virelo via pipewire-pulse", launches(folder / "virelo-pulse.txt")))
    columns += [("floor", launches(folder / "floor.txt")), ("VMPK", launches(folder / "vmpk.txt"))]
    programs = dict(columns)
    print(f"### {title}\n")
    print("| Figure: median | " + " | ".join(name for name, _ in columns) +
          " | Virelo vs floor | Virelo / VMPK | goal |")
    print("|---|" + "---|" * (len(columns) + 3))
    for name, take, summary, compare, goal in rows(idle, sounding, rest):
        values = {program: summary(take(runs, bias)) for program, runs in columns}
        if all(value is None for value in values.values()):
            continue
        versus_floor = compare(values["Virelo"], values["floor"])
        versus_vmpk = quotient(values["Virelo"], values["VMPK"])
        print(f"| {name} | " + " | ".join(cell(values[program]) for program, _ in columns) +
              f" | {versus_floor} | {versus_vmpk} | {goal} |")
    clicks = {program: pooled(runs, "click_ms", bias) for program, runs in columns}
    ranges = {program: f"{min(v):.1f}-{max(v):.1f}" if v else "-" for program, v in clicks.items()}
    print("| Click-to-sound min-max (ms) | " + " | ".join(ranges[program] for program, _ in columns) +
          " | | | |")
    missed = {program: sum(len(run.get("missed", [])) for run in runs) for program, runs in columns}
    counts = " / ".join(f"{program} {len(clicks[program])} (missed {missed[program]})"
                        for program, _ in columns)
    latency = per_launch(programs["Virelo"] + programs["floor"], "jack_playback_latency_ms")
    if calibration:
        timing = (f"Recorder bias taken off every onset: {bias:.2f} ms (calibration {min(calibration):.2f} "
                  f"to {max(calibration):.2f} ms over {len(calibration)} clicks).")
    elif latency:
        timing = ("Onsets on JACK's frame times, plus the system ports' playback latency "
                  f"({median(latency):.2f} ms); no bias taken off.")
    else:
        timing = "Onsets on the PipeWire graph's time reports (pw_stream_get_time_n); no bias taken off."
    print(f"\nLaunches: {len(programs['Virelo'])}. Presses measured: {counts}. {timing} "
          "\"Virelo vs floor\" is Virelo's figure less the floor's (ms) or over it (×).\n")
    print(pair_ratios(programs["Virelo"], programs["floor"]))
    return median(clicks["Virelo"])


def period_table(folder, bias):
    print("| Virelo on PulseAudio, VIRELO_AUDIO_PERIOD (frames) | click-to-sound median (ms) | p90 | "
          "min-max | presses | CPU, chord held: program / server (ms) | CPU, sweeping: program / server (ms) |")
    print("|---|---|---|---|---|---|---|")
    for path in sorted(folder.glob("period-*.txt"), key=lambda p: int(p.stem.split("-")[1])):
        runs = launches(path)
        values = pooled(runs, "click_ms", bias)
        cpu = {name: cell(median(per_launch(runs, name))) for name in
               ("chord_cpu_ms", "chord_server_cpu_ms", "sweep_cpu_ms", "sweep_server_cpu_ms")}
        if values:
            print(f"| {path.stem.split('-')[1]} | {statistics.median(values):.1f} | {p90(values):.1f} | "
                  f"{min(values):.1f}-{max(values):.1f} | {len(values)} | "
                  f"{cpu['chord_cpu_ms']} / {cpu['chord_server_cpu_ms']} | "
                  f"{cpu['sweep_cpu_ms']} / {cpu['sweep_server_cpu_ms']} |")
    print()


def main():
    folder, date, command = Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    idle = f"{float(sys.argv[4]) / 1000:g} s"
    sounding = f"{float(sys.argv[5]) / 1000:g} s"
    rest = f"{float(sys.argv[6]) / 1000:g} s"
    print(f"Run of {date}: `{command}`\n")
    medians = {}
    for server, title in SERVERS:
        if (folder / server).is_dir():
            medians[server] = server_table(folder / server, title, idle, sounding, rest)
    pulse = folder / "pulseaudio"
    if list(pulse.glob("period-*.txt")):
        calibration = biases(pulse / "calibration.txt")
        period_table(pulse, statistics.median(calibration) if calibration else 0.0)
    if medians.get("pipewire") is not None and medians.get("pulseaudio") is not None:
        print(f"Virelo's click-to-sound median on PipeWire less its median on PulseAudio: "
              f"{medians['pipewire'] - medians['pulseaudio']:+.1f} ms (goal ≤ 1.5 ms).\n")


if __name__ == "__main__":
    main()
