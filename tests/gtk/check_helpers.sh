# Shared by the desktop scripts (sourced): counted checks and bounded waits.
failures=0
check() {  # check "what" command...
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
wait_for() {  # wait_for SECONDS command...
  local limit=$1; shift
  local end=$((SECONDS + limit))
  while ((SECONDS < end)); do "$@" && return 0; sleep 0.2; done
  "$@"
}

# Starts Xorg's dummy driver with a 1920x1080 primary and a 2560x720 screen to
# its right (the two-monitor desktop of the end-to-end runs) on a free display,
# exports DISPLAY and defines screen_on, which restores that layout. Needs
# $root, $work and the caller's pids array.
start_two_monitors() {
  Xorg -displayfd 5 -config "$root/tests/gtk/xorg-dummy-two-monitors.conf" -noreset -nolisten tcp \
    -logfile "$work/xorg.log" 5>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  wait_for 20 test -s "$work/display"
  export DISPLAY=":$(head -n1 "$work/display")"
  # The dummy driver refuses this mode from the configuration (no reduced
  # blanking); added at run time it is accepted.
  if ! xrandr | grep -q '^ *2560x720 '; then
    xrandr --newmode 2560x720 154.00 2560 2608 2640 2720 720 723 733 750 +hsync -vsync
  fi
  xrandr --addmode DUMMY1 2560x720
  screen_on
}
screen_on() { xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0 --primary --output DUMMY1 --mode 2560x720 --pos 1920x0; }
