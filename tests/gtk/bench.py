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

Prints the figures and the three ratios (shell / bare); fails only when a run
cannot start. Usage: tests/gtk/bench.py BUILD_DIR [--seconds N] [--rounds N]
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
import time

from bench_display import display_change_benchmark

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SPLASH_COLOUR = 0x070808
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--seconds", type=float, default=60.0, help="length of each idle measurement")
    parser.add_argument("--rounds", type=int, default=5, help="start runs of each side")
    parser.add_argument("--display-changes", type=int, metavar="ROUNDS",
                        help="only the display-change figures (tests/gtk/bench_display.py), ROUNDS of each change")
    args = parser.parse_args()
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

        def bare(url, y):
            return subprocess.Popen([f"{build}/orvex-bare-webview", url, "0", str(y), "2560", "720", port_script],
                                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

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
    finally:
        for process in reversed(running):
            end(process, 5)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
