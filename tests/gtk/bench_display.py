#!/usr/bin/env python3
"""From a display change to the kiosk where it belongs, with and without the
display-change events (tests/gtk/bench.py --display-changes N).

Xorg's dummy driver with the end-to-end set-up: a 1920x1080 primary and a
2560x720 screen to its right. The shell runs in Screen mode on the 2560x720
screen, full screen, once with its display-change events and once with
ORVEX_DISPLAY_EVENTS=off (the 3-second poll alone), in the same run. Each
change is made with xrandr; the time counts from xrandr's return (the server
has made the change) until the kiosk's X window is where it belongs, read
from the server every 5 ms:

- output off: the kiosk's screen switched off -> the kiosk is hidden
- output on: switched on again -> it fills the screen again
- mode change: the screen goes to 1920x1080 -> it hides (an Edge's screen
  in another shape is no Edge: the kiosk waits for it), and back to
  2560x720 -> it fills the screen again
- screens swapped: the two screens change places -> it follows its screen
  (and back)

Prints the median of each change for both runs beside the 0.5 s goal.
"""
import ctypes
import os
import random
import statistics
import subprocess
import time

# Longer than one poll, so every change starts from a settled kiosk, and
# drawn at random so that the changes fall anywhere in the poll's beat.
SETTLE = (3.5, 6.5)
LIMIT = 8.0


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class Window:
    """The kiosk's X window as the server sees it (no window manager runs)."""

    def __init__(self, display, xid):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                                  ctypes.POINTER(XWindowAttributes)]
        self.display = self.x11.XOpenDisplay(display.encode())
        self.xid = xid

    def state(self):
        """"hidden" or "WxH+X+Y"."""
        a = XWindowAttributes()
        if not self.x11.XGetWindowAttributes(self.display, self.xid, ctypes.byref(a)):
            return None
        if a.map_state != 2:  # IsViewable
            return "hidden"
        return f"{a.width}x{a.height}+{a.x}+{a.y}"


def until(window, wanted, limit=LIMIT):
    started = time.monotonic()
    while time.monotonic() - started < limit:
        if window.state() == wanted:
            return time.monotonic() - started
        time.sleep(0.005)
    return None


LAYOUT = ["--output", "DUMMY0", "--mode", "1920x1080", "--pos", "0x0", "--primary",
          "--output", "DUMMY1", "--mode", "2560x720", "--pos", "1920x0"]
# Each change: its name, the xrandr arguments, and where the kiosk belongs then.
CHANGES = [
    ("output off -> hidden", ["--output", "DUMMY1", "--off"], "hidden"),
    ("output on -> filled", LAYOUT, "2560x720+1920+0"),
    # Its screen is no Edge in that mode: the kiosk waits hidden for the Edge.
    ("mode change -> hidden", ["--output", "DUMMY1", "--mode", "1920x1080", "--pos", "1920x0"], "hidden"),
    ("mode back -> filled", LAYOUT, "2560x720+1920+0"),
    ("screens swapped -> moved", ["--output", "DUMMY1", "--pos", "0x0", "--output", "DUMMY0", "--pos", "2560x0",
                                  "--primary"], "2560x720+0+0"),
    ("swapped back -> moved", LAYOUT, "2560x720+1920+0"),
]


def run_side(build, env, work, rounds, events):
    side_env = dict(env)
    if not events:
        side_env["ORVEX_DISPLAY_EVENTS"] = "off"
    prefs = f"{env['XDG_CONFIG_HOME']}/com.lanterbrook.orvex"
    os.makedirs(prefs, exist_ok=True)
    with open(f"{prefs}/display.json", "w") as f:
        f.write('{"placement": "screen", "monitor": "DUMMY1", "monitor_fingerprint": "2560x720@1", '
                '"fullscreen": true}\n')
    xr = lambda *a: subprocess.run(["xrandr", *a], env=env, check=False, capture_output=True)
    xr(*LAYOUT)
    shell = subprocess.Popen([f"{build}/orvex"], env=side_env, stdout=subprocess.DEVNULL,
                             stderr=open(f"{work}/orvex-display-bench.err", "a"))
    try:
        xid = None
        started = time.monotonic()
        while xid is None and time.monotonic() - started < 30:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Orvex$"], env=env,
                                   capture_output=True, text=True).stdout.split()
            xid = int(found[0]) if found else None
            time.sleep(0.1)
        if xid is None:
            raise SystemExit("bench: the kiosk never showed")
        window = Window(env["DISPLAY"], xid)
        if until(window, "2560x720+1920+0", 20) is None:
            raise SystemExit(f"bench: the kiosk never filled its screen ({window.state()})")
        pace = random.Random(26)
        times = {name: [] for name, _, _ in CHANGES}
        missed = {name: 0 for name, _, _ in CHANGES}
        for _ in range(rounds):
            for name, arguments, wanted in CHANGES:
                time.sleep(pace.uniform(*SETTLE))
                xr(*arguments)
                took = until(window, wanted)
                if took is None:
                    missed[name] += 1
                    print(f"bench: {name}: the kiosk is {window.state()}, not {wanted}")
                    until(window, wanted, 10)
                else:
                    times[name].append(took)
        return times, missed
    finally:
        shell.terminate()
        try:
            shell.wait(10)
        except subprocess.TimeoutExpired:
            shell.kill()
            shell.wait()
        xr(*LAYOUT)


def display_change_benchmark(build, env, work, rounds):
    """Sets up the two screens on the running X server of `env` and prints the figures."""
    xr = lambda *a: subprocess.run(["xrandr", *a], env=env, check=False, capture_output=True, text=True)
    if " 2560x720 " not in xr().stdout:
        xr("--newmode", "2560x720", "154.00", "2560", "2608", "2640", "2720", "720", "723", "733", "750",
           "+hsync", "-vsync")
    xr("--addmode", "DUMMY1", "2560x720")
    xr("--addmode", "DUMMY1", "1920x1080")
    xr("--addmode", "DUMMY0", "1920x1080")
    results = {}
    for events in (True, False):
        results[events] = run_side(build, env, work, rounds, events)
    print(f"display change to the kiosk where it belongs (median of {rounds}; goal <= 0.5 s):")
    all_events, all_poll = [], []
    for name, _, _ in CHANGES:
        line = f"  {name:26}"
        for events, label in ((True, "events"), (False, "poll only")):
            times, missed = results[events]
            figure = f"{statistics.median(times[name]):.3f} s" if times[name] else "-"
            extra = f" ({missed[name]} missed)" if missed[name] else ""
            line += f"  {label} {figure}{extra}"
            (all_events if events else all_poll).extend(times[name])
        print(line)
    if all_events and all_poll:
        print(f"  all changes: events {statistics.median(all_events):.3f} s (worst {max(all_events):.3f} s), "
              f"poll only {statistics.median(all_poll):.3f} s (worst {max(all_poll):.3f} s)")
