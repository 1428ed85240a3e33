#!/usr/bin/env python3
"""The Linux shell against a bare WebKitGTK window on the same page at the same size.

Runs under Xorg's dummy driver with two 2560x720 monitors, one above the other:
the shell fills one (it is an Edge), the bare window (bench/gtk_bare_webview.cpp)
covers the other. Every figure counts all the processes of each side: the UI
process and its WebKit web and network processes.

1. Start to first paint: the time from starting the program until its window
   shows the splash page's colour, for each side alone, in alternating order.
2. The waiting splash (no backend), both sides showing it at the same time:
   idle CPU and proportional memory (PSS).
3. The dashboard of the reference backend, both sides at the same time, after
   the shell's splash handed over: idle CPU and PSS.

4. Start to dashboard, split (each side alone, a static one-colour dashboard
   served here): where the time goes from the start of the program to the
   dashboard's first paint, for the shell, for the bare window doing the same
   splash-to-dashboard flow, and for the bare window and Chromium (--kiosk
   --app) opening the dashboard at once.
5. At rest, each side alone on that dashboard: CPU of the whole process tree
   over --seconds (per-thread scheduler time, nanoseconds), PSS and private
   memory, and the UI process's wake-ups (voluntary context switches of its
   threads). The sides: the shell with its guards on and with both off, the
   bare window opening the dashboard at once and through the splash, and
   Chromium.

Prints the figures and the ratios; fails only when a run cannot start.
Usage: tests/gtk/bench.py BUILD_DIR [--seconds N] [--rounds N] [--split-rounds N]
                          [--rest-seconds N] [--rest-rounds N] [--before BUILD_DIR]
                          [--only-dashboard]
With --display-changes ROUNDS it measures only the time from a display change
to the kiosk where it belongs (see bench_display.py).
"""
import argparse
import ctypes
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from bench_display import display_change_benchmark

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SPLASH_COLOUR = 0x070808
# The static dashboard of steps 4 and 5: one colour, nothing moving.
DASHBOARD_COLOUR = 0x2A5CAA
HZ = os.sysconf("SC_CLK_TCK")


class Screen:
    """Reads single pixels of the X screen."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XGetPixel.restype = ctypes.c_ulong
        self.x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise SystemExit(f"bench: cannot open display {display}")
        self.root = self.x11.XDefaultRootWindow(self.display)

    def pixel(self, x, y):
        image = self.x11.XGetImage(self.display, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        return self.x11.XGetPixel(image, 0, 0) & 0xFFFFFF


def tree(pid):
    """The process and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def cpu_ticks(pids):
    ticks = {}
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks[p] = int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return ticks


def pss_kib(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def private_kib(pids):
    """Memory no other process shares (Private_Clean + Private_Dirty): unlike PSS, it does not
    shrink when other processes on the machine happen to map the same libraries."""
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Private_Clean:") or line.startswith("Private_Dirty:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def private_names(pids):
    """Each process's name with its private memory in MiB."""
    out = []
    for p in pids:
        try:
            with open(f"/proc/{p}/comm") as f:
                out.append(f"{f.read().strip()} {private_kib([p]) / 1024.0:.0f}")
        except OSError:
            pass
    return out


def names(pids):
    """Each process's name with its PSS in MiB."""
    out = []
    for p in pids:
        try:
            with open(f"/proc/{p}/comm") as f:
                out.append(f"{f.read().strip()} {pss_kib([p]) / 1024.0:.0f}")
        except OSError:
            pass
    return out


def thread_cpu_ns(pid, prefix):
    """CPU time (ns) of the process's threads whose name starts with the prefix."""
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                if not f.read().startswith(prefix):
                    continue
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def end(process, limit=10):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(limit)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def until_painted(screen, points, limit=30.0):
    """Seconds until one of the points shows the splash colour, or None."""
    started = time.monotonic()
    while time.monotonic() - started < limit:
        if any(screen.pixel(x, y) == SPLASH_COLOUR for x, y in points):
            return time.monotonic() - started
        time.sleep(0.005)
    return None


def idle(sides, seconds):
    """CPU (% of one core) and PSS (MiB) of each side's processes over the same seconds."""
    trees = {name: tree(p.pid) for name, p in sides.items()}
    before = {name: cpu_ticks(pids) for name, pids in trees.items()}
    time.sleep(seconds)
    out = {}
    for name, p in sides.items():
        pids = tree(p.pid)
        after = cpu_ticks(pids)
        used = sum(t - before[name].get(pid, 0) for pid, t in after.items())
        out[name] = (100.0 * used / HZ / seconds, pss_kib(pids) / 1024.0, names(pids))
    return out


def ratio(a, b):
    return f"{a / b:.2f}" if b > 0 else "-"


class StaticBackend:
    """A backend whose dashboard is one colour and nothing else; it notes when each request arrived."""

    PAGE = (b"<!doctype html><html><head><meta charset='utf-8'><title>Dashboard</title></head>"
            b"<body style='margin:0;background:#2a5caa'></body></html>")

    def __init__(self, port):
        events = self.events = []

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                events.append((time.monotonic(), self.path))
                body, status = (StaticBackend.PAGE, 200) if self.path == "/" else (b"ok", 200)
                if self.path not in ("/", "/ping"):
                    body, status = b"", 404
                self.send_response(status)
                self.send_header("Content-Type", "text/html" if self.path == "/" else "text/plain")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def times_of(self, path, since):
        return [t for t, p in list(self.events) if p == path and t >= since]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def tree_cpu_ns(pids):
    """Scheduler CPU time (ns) of every thread of the processes, by process and thread."""
    out = {}
    for p in pids:
        try:
            tasks = os.listdir(f"/proc/{p}/task")
        except OSError:
            continue
        for tid in tasks:
            try:
                with open(f"/proc/{p}/task/{tid}/schedstat") as f:
                    out[(p, int(tid))] = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    return out


def thread_wakeups(pid):
    """Voluntary context switches of each thread of the process (a thread that sleeps and wakes counts one)."""
    out = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return out
    for tid in tasks:
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        out[(int(tid), name)] = int(line.split()[1])
        except (OSError, ValueError):
            pass
    return out


def until_colour(screen, points, colours, started, limit=30.0):
    """The first moment (monotonic) each colour showed at one of the points, until the last of them showed."""
    seen = {}
    initial = {point: screen.pixel(*point) for point in points}
    window = None
    while time.monotonic() - started < limit:
        now = time.monotonic()
        pixels = [screen.pixel(x, y) for x, y in points]
        if window is None and any(px != initial[pt] for px, pt in zip(pixels, points)):
            window = now
        for colour in colours:
            if colour not in seen and colour in pixels:
                seen[colour] = now
        if colours[-1] in seen:
            return window, seen
        time.sleep(0.002)
    return window, seen


SPLIT_PHASES = (
    ("window", "start to its window"),
    ("splash", "window to the splash's first paint"),
    ("first answer", "splash painted to the first answer"),
    ("wait", "first to second answer (the deliberate wait)"),
    ("hand-over", "second answer to the dashboard's request"),
    ("page", "window to the dashboard's request (opened at once)"),
    ("dashboard", "request to the dashboard's first paint"),
)


def split_once(screen, launch, backend, points, through_splash):
    """One start of a side to the dashboard's first paint: the moment of each step (seconds from the start)."""
    started = time.monotonic()
    process = launch()
    colours = [SPLASH_COLOUR, DASHBOARD_COLOUR] if through_splash else [DASHBOARD_COLOUR]
    try:
        window, seen = until_colour(screen, points, colours, started)
    finally:
        end(process)
    if DASHBOARD_COLOUR not in seen:
        return None
    at = {"window": window, "painted": seen[DASHBOARD_COLOUR]}
    requested = backend.times_of("/", started)
    at["requested"] = requested[0] if requested else None
    if through_splash:
        pings = backend.times_of("/ping", started)
        at["splash"] = seen.get(SPLASH_COLOUR)
        at["ping1"], at["ping2"] = (pings[0], pings[1]) if len(pings) >= 2 else (None, None)
    return {k: (v - started if v is not None else None) for k, v in at.items()}


def split_phases(at):
    """Durations of the phases of one start (a phase whose moments are unknown is left out)."""
    def span(a, b):
        return at[b] - at[a] if at.get(a) is not None and at.get(b) is not None else None
    phases = {"window": at.get("window"), "total": at["painted"]}
    if "ping1" in at:
        phases["splash"] = span("window", "splash")
        # The first probe can answer before the splash has painted: then it costs nothing after it.
        phases["first answer"] = max(0.0, span("splash", "ping1")) if span("splash", "ping1") is not None else None
        phases["wait"] = span("ping1", "ping2")
        phases["hand-over"] = span("ping2", "requested")
    else:
        phases["page"] = span("window", "requested")
    phases["dashboard"] = span("requested", "painted")
    return phases


def median_phases(runs):
    out = {}
    for key in ("window", "splash", "first answer", "wait", "hand-over", "page", "dashboard", "total"):
        values = [r[key] for r in runs if r.get(key) is not None]
        if values:
            out[key] = statistics.median(values)
    return out


def start_to_dashboard(screen, sides, backend, points, rounds):
    """Step 4: each side alone, alternating, `rounds` starts each; prints the split and the shell's own part."""
    runs = {name: [] for name in sides}
    for round_number in range(rounds):
        names = list(sides) if round_number % 2 == 0 else list(reversed(sides))
        for name in names:
            launch, through_splash = sides[name]
            at = split_once(screen, launch, backend, points, through_splash)
            if at is None:
                raise SystemExit(f"bench: {name} never painted the dashboard")
            runs[name].append(split_phases(at))
            time.sleep(0.5)
    medians = {name: median_phases(r) for name, r in runs.items()}
    print(f"start to dashboard, medians of {rounds} starts each (seconds):")
    for name, m in medians.items():
        parts = ", ".join(f"{key} {m[key]:.3f}" for key, _ in SPLIT_PHASES if key in m)
        print(f"  {name}: total {m['total']:.3f} ({parts})")
    shell, flow = medians["shell"], medians["bare, same splash"]
    if "wait" in shell and "wait" in flow:
        own = (shell["total"] - shell["wait"]) - (flow["total"] - flow["wait"])
        print(f"  the shell's own part: {own:+.3f} s = {100.0 * own / shell['total']:+.1f} % of its total (goal < 5 %): "
              f"its total less its wait, less the bare window's same flow less its wait")
        for key, title in SPLIT_PHASES:
            if key in shell and key in flow and key != "wait":
                print(f"    {title}: shell {shell[key]:.3f}, bare {flow[key]:.3f} ({shell[key] - flow[key]:+.3f})")
    return medians


def rest_of_one(screen, name, launch, points, seconds):
    """One side alone on the dashboard for `seconds`: CPU, PSS, its parts, and its UI process's wake-ups."""
    started = time.monotonic()
    process = launch()
    try:
        _, seen = until_colour(screen, points, [DASHBOARD_COLOUR], started)
        if DASHBOARD_COLOUR not in seen:
            raise SystemExit(f"bench: {name} never painted the dashboard")
        # The page's load settles first; short smoke windows settle shorter.
        time.sleep(5 if seconds >= 30 else 2)
        pids = tree(process.pid)
        cpu_before = tree_cpu_ns(pids)
        wake_before = thread_wakeups(process.pid)
        time.sleep(seconds)
        pids = tree(process.pid)
        cpu_after = tree_cpu_ns(pids)
        wake_after = thread_wakeups(process.pid)
        used = sum(t - cpu_before.get(key, 0) for key, t in cpu_after.items())
        wakes = {key: n - wake_before.get(key, 0) for key, n in wake_after.items()}
        ui_threads = {tid: name for tid, name in wake_after}
        ui_cpu = sorted(((t - cpu_before.get((p, tid), 0), ui_threads.get(tid, "?"))
                         for (p, tid), t in cpu_after.items() if p == process.pid), reverse=True)[:4]
        return (100.0 * used / 1e9 / seconds, pss_kib(pids) / 1024.0,
                names(pids) + [f"private {private_kib(pids) / 1024.0:.0f} MiB:"] + private_names(pids),
                sum(wakes.values()) / seconds,
                sorted(((n / seconds, key[1]) for key, n in wakes.items()), reverse=True)[:4],
                [(ns / 1e3 / seconds, thread) for ns, thread in ui_cpu])
    finally:
        end(process)
        time.sleep(0.5)


def at_rest_alone(screen, sides, points, seconds, rounds=1):
    """Step 5: each side alone on the dashboard, `rounds` times, the order reversed every other round.

    WebKit's web process holds a different amount of memory from one start to
    the next (tens of MiB), so a single start of each side cannot settle a
    10 % memory goal: with several rounds the ratios are taken within each
    round and their median is the figure to read."""
    rounds_seen = []
    for number in range(rounds):
        order = list(sides.items()) if number % 2 == 0 else list(reversed(sides.items()))
        results = {name: rest_of_one(screen, name, launch, points, seconds) for name, launch in order}
        rounds_seen.append({name: results[name] for name in sides})
        title = f"round {number + 1} of {rounds}, " if rounds > 1 else ""
        print(f"at rest on the dashboard, {title}each alone over {seconds:.0f} s:")
        for name, (cpu, pss, parts, wakes, top, ui_cpu) in rounds_seen[-1].items():
            busiest = ", ".join(f"{thread} {rate:.1f}/s" for rate, thread in top)
            costliest = ", ".join(f"{thread} {us:.0f}" for us, thread in ui_cpu)
            print(f"  {name}: {cpu:.3f} % of a core, {pss:.0f} MiB PSS ({', '.join(parts)}); "
                  f"UI process {wakes:.1f} wake-ups/s ({busiest}); its threads' CPU in us/s ({costliest})")
        print_rest_ratios(rounds_seen[-1])
    if rounds > 1:
        print(f"at rest, medians of {rounds} rounds:")
        for name in sides:
            print(f"  {name}: {statistics.median(r[name][0] for r in rounds_seen):.3f} % of a core, "
                  f"{statistics.median(r[name][1] for r in rounds_seen):.0f} MiB PSS")
        for name in (n for n in sides if n.startswith("shell")):
            cpu_ratios = [r[name][0] / r["chromium"][0] for r in rounds_seen if r["chromium"][0] > 0]
            pss_ratios = [r[name][1] / r["bare"][1] for r in rounds_seen if r["bare"][1] > 0]
            print(f"  {name}: median of the rounds' ratios: memory (PSS) / bare {statistics.median(pss_ratios):.2f} "
                  f"(goal <= 1.10; rounds {', '.join(f'{x:.2f}' for x in pss_ratios)}), CPU / Chromium "
                  f"{statistics.median(cpu_ratios):.2f} (goal < 1; rounds {', '.join(f'{x:.2f}' for x in cpu_ratios)})")
    return rounds_seen


def print_rest_ratios(results):
    bare, chromium = results["bare"], results["chromium"]
    for name in (n for n in results if n.startswith("shell")):
        shell = results[name]
        print(f"  {name} / bare: CPU {ratio(shell[0], bare[0])}, memory (PSS) {ratio(shell[1], bare[1])} (goal <= 1.10); "
              f"{name} / Chromium: CPU {ratio(shell[0], chromium[0])} (goal < 1), memory {ratio(shell[1], chromium[1])}")


def chromium_launcher(env, work, url):
    """Chromium opening the dashboard as a kiosk app, with a profile of its own for each start."""
    program = shutil.which("chromium") or shutil.which("chromium-browser")

    def launch():
        profile = tempfile.mkdtemp(prefix="chromium-", dir=work)
        return subprocess.Popen([program, "--kiosk", f"--app={url}", f"--user-data-dir={profile}", "--no-sandbox",
                                 "--no-first-run", "--no-default-browser-check", "--window-position=0,0",
                                 "--window-size=2560,720"], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
    return launch if program else None


def dashboard_start_and_rest(screen, env, work, build, rounds, seconds, bare, before=None, rest_rounds=1):
    """Steps 4 and 5 on a static dashboard of a backend of their own, each side alone."""
    port = free_port()
    backend = StaticBackend(port)
    try:
        side_env = dict(env, ORVEX_PORT=str(port))
        dashboard = f"http://127.0.0.1:{port}/"
        splash = f"file://{ROOT}/splash/index.html"
        port_script = f"window.__ORVEX_PORT__ = {port};"
        points = [(20, 20), (20, 740)]

        def shell_of(folder):
            return lambda: subprocess.Popen([f"{folder}/orvex"], env=side_env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
        shell = shell_of(build)
        earlier = {"shell (before)": shell_of(os.path.abspath(before))} if before else {}
        settings = f"{env['XDG_CONFIG_HOME']}/com.lanterbrook.orvex/display.json"

        def with_guards(on, launch):
            """The shell with both guard switches set as asked in its settings file."""
            def start():
                os.makedirs(os.path.dirname(settings), exist_ok=True)
                with open(settings, "w") as f:
                    f.write(f'{{"fullscreen": false, "cursor_guard": {str(on).lower()}, "focus_guard": {str(on).lower()}}}')
                return launch()
            return start

        chromium = chromium_launcher(side_env, work, dashboard)
        if chromium is None:
            raise SystemExit("bench: no chromium to compare with")
        sides = {
            "shell": (shell, True),
            **{name: (launch, True) for name, launch in earlier.items()},
            "bare, same splash": (lambda: bare(splash, 0, port_script), True),
            "bare, dashboard at once": (lambda: bare(dashboard, 0, port_script), False),
            "Chromium, dashboard at once": (chromium, False),
        }
        if rounds > 0:
            start_to_dashboard(screen, sides, backend, points, rounds)
        at_rest_alone(screen, {"shell": with_guards(True, shell),
                               **{name: with_guards(True, launch) for name, launch in earlier.items()},
                               "shell, both guards off": with_guards(False, shell),
                               "bare": lambda: bare(dashboard, 0, port_script),
                               "bare, through the splash": lambda: bare(splash, 0, port_script), "chromium": chromium},
                      points, seconds, rest_rounds)
    finally:
        backend.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=60.0, help="length of each idle measurement")
    parser.add_argument("--rounds", type=int, default=5, help="start runs of each side")
    parser.add_argument("--split-rounds", type=int, help="starts of each side in step 4 (default: --rounds; 0: no step 4)")
    parser.add_argument("--rest-seconds", type=float, help="length of each measurement of step 5 (default: --seconds)")
    parser.add_argument("--rest-rounds", type=int, default=1,
                        help="rounds of step 5, the order reversed every other round; the medians of the ratios")
    parser.add_argument("--before", help="the build folder of an earlier shell, measured beside it in steps 4 and 5")
    parser.add_argument("--only-dashboard", action="store_true",
                        help="only the start-to-dashboard split and the rest of each side alone (steps 4 and 5)")
    parser.add_argument("--display-changes", type=int, metavar="ROUNDS",
                        help="only the display-change figures (tests/gtk/bench_display.py), ROUNDS of each change")
    args = parser.parse_args()
    split_rounds = args.rounds if args.split_rounds is None else args.split_rounds
    rest_seconds = args.rest_seconds or args.seconds
    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="orvex-bench-")
    env = dict(os.environ, HOME=f"{work}/home", XDG_STATE_HOME=f"{work}/state",
               XDG_CONFIG_HOME=f"{work}/config", XDG_RUNTIME_DIR=f"{work}/run", NO_AT_BRIDGE="1",
               GDK_SCALE="1")
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    os.makedirs(env["HOME"])
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    running = []
    try:
        # Two 2560x720 monitors, one above the other.
        with open(f"{ROOT}/tests/gtk/xorg-dummy-two-monitors.conf") as f:
            config = f.read()
        if not args.display_changes:
            config = config.replace("Virtual 4480 1080", "Virtual 2560 1440")
        with open(f"{work}/xorg.conf", "w") as f:
            f.write(config)
        read_end, write_end = os.pipe()
        xorg = subprocess.Popen(["Xorg", "-displayfd", str(write_end), "-config", f"{work}/xorg.conf",
                                 "-noreset", "-nolisten", "tcp", "-logfile", f"{work}/xorg.log"],
                                pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        running.append(xorg)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            raise SystemExit("bench: Xorg did not start")
        env["DISPLAY"] = f":{number}"
        # A session bus of its own, as every desktop session has: without one
        # the tray's connection makes GLib try to start a bus first, a cost no
        # user's start has (tens of milliseconds on the UI thread).
        read_end, write_end = os.pipe()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
                               pass_fds=[write_end], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        running.append(bus)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            address = f.readline().strip()
        if not address:
            raise SystemExit("bench: the session bus did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        if args.display_changes:
            display_change_benchmark(build, env, work, args.display_changes)
            return
        xr = lambda *a: subprocess.run(["xrandr", *a], env=env, check=False, capture_output=True, text=True)
        if " 2560x720 " not in xr().stdout:
            xr("--newmode", "2560x720", "154.00", "2560", "2608", "2640", "2720", "720", "723", "733", "750",
               "+hsync", "-vsync")
        xr("--addmode", "DUMMY0", "2560x720")
        xr("--addmode", "DUMMY1", "2560x720")
        xr("--fb", "2560x1440", "--output", "DUMMY0", "--mode", "2560x720", "--pos", "0x0", "--primary",
           "--output", "DUMMY1", "--mode", "2560x720", "--pos", "0x720")
        screen = Screen(env["DISPLAY"])

        port = free_port()  # nothing listens there until step 3
        env["ORVEX_PORT"] = str(port)
        splash = f"file://{ROOT}/splash/index.html"
        port_script = f"window.__ORVEX_PORT__ = {port};"
        corners = [(20, 20), (20, 740)]

        def shell():
            return subprocess.Popen([f"{build}/orvex"], env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)

        def bare(url, y, script=port_script):
            return subprocess.Popen([f"{build}/orvex-bare-webview", url, "0", str(y), "2560", "720", script],
                                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        if args.only_dashboard:
            dashboard_start_and_rest(screen, env, work, build, split_rounds, rest_seconds, bare, args.before,
                                     args.rest_rounds)
            load = os.getloadavg()
            print(f"load average at the end: {load[0]:.1f} {load[1]:.1f} {load[2]:.1f} on {os.cpu_count()} cores")
            return

        # 1. Start to first paint, each side alone, alternating which goes first.
        times = {"shell": [], "bare": []}
        for round_number in range(args.rounds):
            order = ["shell", "bare"] if round_number % 2 == 0 else ["bare", "shell"]
            for side in order:
                process = shell() if side == "shell" else bare(splash, 0)
                running.append(process)
                took = until_painted(screen, corners)
                end(process)
                if took is None:
                    raise SystemExit(f"bench: the {side} side never painted the splash")
                times[side].append(took)
                time.sleep(0.5)
        shell_start = statistics.median(times["shell"])
        bare_start = statistics.median(times["bare"])

        # 2. Both on the waiting splash at once, each on its own monitor.
        the_shell = shell()
        running.append(the_shell)
        if until_painted(screen, corners) is None:
            raise SystemExit("bench: the shell never painted the splash")
        shell_at_top = screen.pixel(20, 20) == SPLASH_COLOUR
        the_bare = bare(splash, 720 if shell_at_top else 0)
        running.append(the_bare)
        time.sleep(5)
        on_splash = idle({"shell": the_shell, "bare": the_bare}, args.seconds)

        # 3. The backend comes up: both splash pages hand over to the dashboard.
        backend = subprocess.Popen(["node", f"{ROOT}/tools/dev-backend/main.mjs", "--port", str(port)], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        running.append(backend)
        time.sleep(20)
        guards = ("orvex-cursor-gu", "orvex-focus-gua")
        guards_before = [thread_cpu_ns(the_shell.pid, g) for g in guards]
        on_dashboard = idle({"shell": the_shell, "bare": the_bare}, args.seconds)
        passes = args.seconds / 0.25
        guards_per_pass = [(thread_cpu_ns(the_shell.pid, g) - b) / passes / 1000.0
                           for g, b in zip(guards, guards_before)]
        load = os.getloadavg()

        print(f"start to first paint (median of {args.rounds}): shell {shell_start:.3f} s, "
              f"bare WebKitGTK window {bare_start:.3f} s: ratio {ratio(shell_start, bare_start)} (goal <= 1.05)")
        for title, figures in (("waiting splash", on_splash), ("dashboard", on_dashboard)):
            (s_cpu, s_pss, s_names), (b_cpu, b_pss, b_names) = figures["shell"], figures["bare"]
            print(f"{title}, idle over {args.seconds:.0f} s: shell {s_cpu:.2f} % of a core, {s_pss:.0f} MiB PSS "
                  f"({', '.join(s_names)}); bare {b_cpu:.2f} %, {b_pss:.0f} MiB ({', '.join(b_names)})")
        (s_cpu, s_pss, _), (b_cpu, b_pss, _) = on_dashboard["shell"], on_dashboard["bare"]
        print(f"ratios on the dashboard: idle CPU {ratio(s_cpu, b_cpu)} (goal <= 1.5), "
              f"memory {ratio(s_pss, b_pss)} (goal <= 1.10)")
        print(f"guard threads: {guards_per_pass[0]:.1f} us CPU per pass (cursor), "
              f"{guards_per_pass[1]:.1f} us (focus), four passes a second each")
        print(f"the splash's cost: shell {on_splash['shell'][0]:.2f} % of a core, "
              f"bare window on the same page {on_splash['bare'][0]:.2f} %")
        print(f"load average at the end: {load[0]:.1f} {load[1]:.1f} {load[2]:.1f} on {os.cpu_count()} cores")
        for process in (backend, the_bare, the_shell):
            end(process)
        dashboard_start_and_rest(screen, env, work, build, split_rounds, rest_seconds, bare, args.before,
                                     args.rest_rounds)
    finally:
        for process in reversed(running):
            end(process, 5)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
