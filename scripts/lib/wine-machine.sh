# A Windows machine under Wine for the end-to-end scripts (sourced after x11.sh and
# wine-for-build.sh, once wine_for_build has run; the caller defines note(), and build= names
# the Linux build whose settings give the database password):
#   wine_machine_new OUT   a fresh machine in OUT: the prefix OUT/prefix (code page 936) with a
#                          fixed drive D: in OUT/drive_d, a home of its own (OUT/home), the host's
#                          MySQL ports claimed, a private Xvfb display; then wine_machine_up
#   wine_machine_up        starts the machine's service manager and keeps it up
#   wine_machine_down      stops the product's service, ends every Wine process of the prefix
#                          and a database server that outlived its service (the machine can then
#                          be copied or restored)
#   wine_machine_stop      wine_machine_down and the display; runs on EXIT
# After wine_machine_new: install_host (D:\Kanvio on the host), user, profile, downloads, and
# db_password, db_port, db_query (the installation's database), wine_text (GBK console text).

wine_machine_keeper=
wine_machine_xvfb=

wine_machine_up() {
  # Wine ends its service manager, and with it every service, once its last program ends; on
  # Windows the service manager runs as long as the machine. A program that waits on a pipe keeps
  # the machine up.
  rm -f "$wine_machine_dir/keeper"
  mkfifo "$wine_machine_dir/keeper"
  wine cmd.exe /c pause <"$wine_machine_dir/keeper" >/dev/null 2>&1 &
  wine_machine_keeper=$!
  exec 8>"$wine_machine_dir/keeper"
}

wine_machine_down() {
  set +e
  if [ -n "$wine_machine_keeper" ]; then
    # The database service stops cleanly through the service manager first.
    timeout 90 wine net stop Kanvio >/dev/null 2>&1
    exec 8>&-
    wine_machine_keeper=
  fi
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  # A database server that outlived its service (its pid file is still there) is ended by its pid.
  local pidfile=$install_host/VelmoraMySQL/run/mysqld.pid
  if [ -f "$pidfile" ]; then
    local pid
    pid=$(cat "$pidfile")
    if [ -n "$pid" ] && grep -qa -- "--pid-file=" "/proc/$pid/cmdline" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      for _ in $(seq 1 100); do [ -d "/proc/$pid" ] || break; sleep 0.2; done
      kill -9 "$pid" 2>/dev/null
    fi
  fi
  set -e
  return 0
}

wine_machine_stop() {
  wine_machine_down
  [ -n "$wine_machine_xvfb" ] && kill "$wine_machine_xvfb" 2>/dev/null && wait "$wine_machine_xvfb" 2>/dev/null
  wine_machine_xvfb=
  return 0
}

wine_machine_new() {
  wine_machine_dir=$1
  export WINEPREFIX=$wine_machine_dir/prefix
  export WINEDEBUG=-all
  # No prompts for .NET or Gecko; no menu entries or file associations written into the host's home.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
  # Wine links the profile's Desktop, Documents and Downloads to folders of the home: a home of
  # the run's own keeps the host's untouched.
  export HOME=$wine_machine_dir/home
  mkdir -p "$HOME"
  unset DISPLAY
  install_host=$wine_machine_dir/drive_d/Kanvio
  trap wine_machine_stop EXIT
  trap "exit 130" INT TERM

  new_wine_prefix
  # The Wine server program starts the database before it answers the service manager (see
  # tools/winedbserver): the manager waits for that as long as this Windows setting says.
  wine reg add 'HKLM\System\CurrentControlSet\Control' /v ServicesPipeTimeout /t REG_DWORD /d 60000 /f >/dev/null 2>&1
  wineserver -w
  "$top/scripts/wine-chinese-fonts"
  user=$(id -un)
  profile=$WINEPREFIX/drive_c/users/$user
  # The profile's shell folders are real folders, as on Windows.
  for link in "$profile"/*; do
    if [ -L "$link" ]; then rm "$link" && mkdir -p "$link"; fi
  done
  mkdir -p "$wine_machine_dir/drive_d"
  # The installer's default folder is D:\Kanvio\ only while D: has more than 2.00 GB free (else
  # C:\Kanvio\), and D: is a folder of this host's disk: a host that short of space would send
  # every run of these scripts to another folder than the one they check.
  local free_kib
  free_kib=$(df --output=avail -k "$wine_machine_dir/drive_d" | tail -n 1 | tr -d ' ')
  if [ "$free_kib" -lt $((3 * 1024 * 1024)) ]; then
    echo "wine-machine: only $((free_kib / 1024)) MiB free on the disk of $wine_machine_dir;" \
      "the installer uses D: only above 2 GB free and the runs need room: free 3 GiB" >&2
    exit 1
  fi
  ln -s "$wine_machine_dir/drive_d" "$WINEPREFIX/dosdevices/d:"
  wine_machine_up
  # The installer picks the first port from 3306 that no registered MySQL service of the machine
  # claims; it does not look at the network. The ports that servers of this host hold already
  # are given to the machine as such services (stopped, with an option file naming the port), so
  # the installation's server gets a port of its own.
  local port
  for port in $(seq 3306 3400); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
    mkdir -p "$WINEPREFIX/drive_c/HostMySQL$port/bin"
    printf '[mysqld]\r\nport=%s\r\n' "$port" >"$WINEPREFIX/drive_c/HostMySQL$port/my.ini"
    wine sc create "HostMySQL$port" binPath= "\"C:\\HostMySQL$port\\bin\\mysqld.exe\" HostMySQL$port" start= demand >/dev/null 2>&1
    note "port $port is in use on this host: a stopped service HostMySQL$port claims it"
  done
  local acp
  acp=$(wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2>/dev/null | tr -d '\r' | awk '/ACP/ {print $3}')
  note "ANSI code page $acp; D: is $wine_machine_dir/drive_d"

  local n display=
  for n in $(seq 100 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  wine_machine_xvfb=$!
  export DISPLAY=$display
  for _ in $(seq 50); do X_TOOL_SECONDS=2 xtool xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

  db_password=$(sed -n 's/^KANVIO_DB_PASSWORD:[A-Z]*=//p' "$build/CMakeCache.txt")
  downloads=$profile/Downloads
}

db_port() { sed -n 's/^port=\([0-9]*\).*/\1/p' "$install_host/VelmoraMySQL/my.ini" | head -n 1; }
db_query() { MYSQL_PWD=$db_password mariadb --no-defaults -h 127.0.0.1 -P "$(db_port)" -u root Kanvio "$@"; }
wine_text() { "$@" 2>/dev/null | iconv -f GBK -t UTF-8 | tr -d '\r'; }  # Wine's console programs write GBK
