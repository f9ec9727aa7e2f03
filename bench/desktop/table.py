"""Turns the probes' lines into the benchmark's table (Markdown).

    python3 table.py RESULTS_FOLDER DATE COMMAND IDLE_MS

RESULTS_FOLDER holds virelo.txt, vmpk.txt and floor.txt (launch_probe's lines, launch after
launch), period-N.txt (Virelo at an audio period of N frames) and calibration.txt; and from
the PipeWire desktop pipewire-pulse.txt, pipewire-native.txt (where FluidSynth has the
driver) and pipewire-calibration.txt.
"""
import statistics
import sys
from pathlib import Path


def launches(path):
    """Each launch's figures: name -> list of values. A launch starts with mapped_ms."""
    found = []
    for line in path.read_text().splitlines():
        name, value = line.split()
        if name == "mapped_ms":
            found.append({})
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


def per_launch(runs, name, scale=1.0, offset=0.0):
    return [run[name][0] * scale - offset for run in runs if name in run]


def pooled(runs, name, offset):
    return [value - offset for run in runs for value in run.get(name, [])]


def ratio(ours, peer):
    if not ours or not peer or statistics.median(peer) == 0:
        return "-"
    return f"{statistics.median(ours) / statistics.median(peer):.2f}"


def biases(path):
    return [float(line.split()[1]) for line in path.read_text().splitlines() if line.startswith("bias_ms")]


def pipewire_table(folder, idle, virelo, vmpk, bias):
    """Virelo on PipeWire beside Virelo and VMPK on PulseAudio, each with its server's bias."""
    pipewire_bias = statistics.median(biases(folder / "pipewire-calibration.txt"))
    columns = [("Virelo, PulseAudio", virelo, bias)]
    for route, title in (("pulse", "Virelo, PipeWire via pipewire-pulse"),
                         ("native", "Virelo, PipeWire's own driver")):
        if (folder / f"pipewire-{route}.txt").exists():
            columns.append((title, launches(folder / f"pipewire-{route}.txt"), pipewire_bias))
    columns.append(("VMPK, PulseAudio", vmpk, bias))
    rows = [
        ("Click-to-sound median (ms)", lambda r, b: pooled(r, "click_ms", b), statistics.median),
        ("Click-to-sound p90 (ms)", lambda r, b: pooled(r, "click_ms", b), p90),
        (f"First note after {idle} idle, median (ms)", lambda r, b: per_launch(r, "first_note_ms", 1, b),
         statistics.median),
        (f"Idle CPU over {idle}, median (ms of CPU)", lambda r, b: per_launch(r, "idle_cpu_ms"),
         statistics.median),
    ]
    print("| Figure | " + " | ".join(title for title, _, _ in columns) + " |")
    print("|---|" + "---|" * len(columns))
    for title, take, summary in rows:
        cells = []
        for _, runs, offset in columns:
            values = take(runs, offset)
            cells.append(f"{summary(values):.1f}" if values else "-")
        print(f"| {title} | " + " | ".join(cells) + " |")
    presses = " / ".join(f"{title} {len(pooled(runs, 'click_ms', 0))}" for title, runs, _ in columns)
    print(f"\nPresses measured: {presses}. Recorder bias on PipeWire: {pipewire_bias:.2f} ms. "
          "Goal: click-to-sound on PipeWire within 1.5 ms of Virelo on PulseAudio; idle CPU about 0.\n")


def main():
    folder, date, command = Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    idle = f"{float(sys.argv[4]) / 1000:g} s"
    calibration = biases(folder / "calibration.txt")
    bias = statistics.median(calibration)
    programs = {name: launches(folder / f"{name}.txt") for name in ("virelo", "vmpk", "floor")}
    mib = 1 / 1024
    rows = [
        ("Start-up: exec to window mapped (ms)", lambda r: per_launch(r, "mapped_ms"), "<= 0.5"),
        ("Start-up: exec to first painting done (ms)", lambda r: per_launch(r, "painted_ms"), "<= 0.5"),
        ("Peak RSS 3 s after start-up (MiB)", lambda r: per_launch(r, "hwm_start_kib", mib), "<= 0.3"),
        ("Peak RSS after one note (MiB)", lambda r: per_launch(r, "hwm_note_kib", mib), "<= 0.3"),
        (f"Idle CPU over {idle} (ms of CPU)", lambda r: per_launch(r, "idle_cpu_ms"), "<= 1"),
        (f"First note after {idle} idle (ms)", lambda r: per_launch(r, "first_note_ms", 1, bias), ""),
        ("CPU while a chord is held (ms of CPU)", lambda r: per_launch(r, "chord_cpu_ms"), "<= 1"),
        ("CPU while sweeping over the keys (ms of CPU)", lambda r: per_launch(r, "sweep_cpu_ms"), "<= 1"),
    ]
    print(f"Run of {date}: `{command}`\n")
    print("| Figure: median (min-max) | Virelo | VMPK | Virelo / VMPK | goal | floor |")
    print("|---|---|---|---|---|---|")
    for title, take, goal in rows:
        values = {name: take(runs) for name, runs in programs.items()}
        print(f"| {title} | {spread(values['virelo'])} | {spread(values['vmpk'])} | "
              f"{ratio(values['virelo'], values['vmpk'])} | {goal} | {spread(values['floor'])} |")
    clicks = {name: pooled(runs, "click_ms", bias) for name, runs in programs.items()}
    missed = {name: sum(len(run.get("missed", [])) for run in runs) for name, runs in programs.items()}
    for title, take, goal in [("Click-to-sound median (ms)", statistics.median, "<= 10 ms"),
                              ("Click-to-sound p90 (ms)", p90, "")]:
        cells = {name: take(values) if values else None for name, values in clicks.items()}
        shown = {name: "-" if value is None else f"{value:.1f}" for name, value in cells.items()}
        quotient = f"{cells['virelo'] / cells['vmpk']:.2f}" if cells["virelo"] and cells["vmpk"] else "-"
        print(f"| {title} | {shown['virelo']} | {shown['vmpk']} | {quotient} | {goal} | {shown['floor']} |")
    ranges = {name: f"{min(v):.1f}-{max(v):.1f}" if v else "-" for name, v in clicks.items()}
    firsts = {name: per_launch(runs, "first_note_ms", 1, bias) for name, runs in programs.items()}
    if clicks["virelo"] and clicks["floor"] and firsts["virelo"] and firsts["floor"]:
        print(f"| Virelo − floor, click-to-sound median (ms) | "
              f"{statistics.median(clicks['virelo']) - statistics.median(clicks['floor']):.1f} | | | <= 1 ms | |")
        print(f"| Virelo − floor, first note after silence, median (ms) | "
              f"{statistics.median(firsts['virelo']) - statistics.median(firsts['floor']):.1f} | | | <= 1 ms | |")
    print(f"| Click-to-sound min-max (ms) | {ranges['virelo']} | {ranges['vmpk']} | | | {ranges['floor']} |")
    counts = " / ".join(f"{name} {len(clicks[name])} (missed {missed[name]})" for name in programs)
    print(f"\nPresses measured: {counts}. Recorder bias taken off every onset: {bias:.2f} ms "
          f"(calibration {min(calibration):.2f} to {max(calibration):.2f} ms over {len(calibration)} clicks).\n")

    print("| Virelo, VIRELO_AUDIO_PERIOD (frames) | click-to-sound median (ms) | p90 | min-max | presses "
          "| CPU, chord held (ms) | CPU, sweeping (ms) |")
    print("|---|---|---|---|---|---|---|")
    for period in (64, 128, 256, 512):
        runs = launches(folder / f"period-{period}.txt")
        values = pooled(runs, "click_ms", bias)
        cpu = {name: spread(per_launch(runs, name)) for name in ("chord_cpu_ms", "sweep_cpu_ms")}
        if values:
            print(f"| {period} | {statistics.median(values):.1f} | {p90(values):.1f} | "
                  f"{min(values):.1f}-{max(values):.1f} | {len(values)} | {cpu['chord_cpu_ms']} | "
                  f"{cpu['sweep_cpu_ms']} |")

    if (folder / "pipewire-calibration.txt").exists():
        print()
        pipewire_table(folder, idle, programs["virelo"], programs["vmpk"], bias)


if __name__ == "__main__":
    main()
