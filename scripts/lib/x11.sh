# X tools for the scripts that drive windows (sourced). Every call runs under a time limit: a tool
# that waits on a window which goes away meanwhile (the installer closes its window when it has
# finished) would otherwise block its caller for good.

x_tool_seconds=${X_TOOL_SECONDS:-20}

# xtool COMMAND ARGS...: runs one X tool with the time limit; its status is the tool's, or 124
# when the limit ended it.
xtool() {
  timeout -k 2 "$x_tool_seconds" "$@"
}

# screenshot WINDOW|root OUT_PNG: saves what the screen shows of the window. The window's area is
# cut from a picture of the root window, so the grab never waits on the window itself. A picture
# that cannot be taken is a warning on standard error and status 1, never a wait.
screenshot() {
  local window=$1 out=$2 geometry X Y WIDTH HEIGHT
  if [ "$window" != root ]; then
    if ! geometry=$(xtool xdotool getwindowgeometry --shell "$window" 2>/dev/null); then
      echo "warning: no screenshot $out: window $window is gone" >&2
      return 1
    fi
    eval "$(printf '%s\n' "$geometry" | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9-]+$')"
    if xtool import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out" 2>/dev/null; then
      return 0
    fi
  elif xtool import -window root "$out" 2>/dev/null; then
    return 0
  fi
  echo "warning: no screenshot $out: the screen could not be read" >&2
  return 1
}

# program_windows TITLE CLASS: the visible windows whose title matches TITLE (xdotool's pattern)
# and whose WM_CLASS is CLASS (Wine names a program's windows' class after its file name, in
# lower case). xdotool matches one pattern per search, so the class is read from each window.
program_windows() {
  local w
  for w in $(xtool xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    xtool xprop -id "$w" WM_CLASS 2>/dev/null | grep -qiF "\"$2\"" && echo "$w"
  done
  return 0
}
