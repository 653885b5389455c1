#!/usr/bin/env bash
# The README's commands, run as printed. Every ```sh block and every crontab
# job of the sections a new sysop follows (Quick start, Installing, First
# setup, Nightly run, Choosing an archiver) runs in one shell session, in the
# README's order, on a copy of the sample board at /srv/bbs/c and with
# make install's files under /usr/local, both inside a scratch root: the
# paths /srv/bbs, /usr/local and /etc/systemd of the blocks are moved into
# it. What cannot run in a test stands in for itself: sudo runs the command
# as is, apt-get install checks the package is there, systemctl and
# journalctl carry out the units' settings by hand (systemd-analyze verify
# checks the units where it exists). Afterwards the cron job is run with the
# board broken in the two ways the README describes, and make uninstall must
# leave no file behind.
#
#   tests/install/readme_commands_test.sh SOURCE_DIR BUILD_DIR
set -eu
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
# Run from make check, whose job server this test's make calls must not use.
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEOVERRIDES
export LC_ALL=C.UTF-8

root=$(mktemp -d "${TMPDIR:-/tmp}/tallix-readme.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/srv/bbs/c" "$root/etc/systemd/system" "$root/home" "$root/tmp" "$root/cron"
cp -R "$src/demo/board/." "$root/srv/bbs/c/"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# --- The blocks ---------------------------------------------------------
# Sections by their headings' first words, so sections added elsewhere (or
# text added inside these) change nothing here.
sections='Quick start|Installing|First setup|Nightly run|Choosing an archiver|Counts that follow uploads'
awk -v sections="^($sections)" -v cron="$root/cron" '
  /^## / { in_section = (substr($0, 4) ~ sections); heading = substr($0, 4); blank = 1; next }
  !in_section { next }
  fence == "" && /^ *```/ {
    indent = match($0, /[^ ]/) - 1
    fence = substr($0, indent + 4)
    sub(/ .*/, "", fence)
    if (fence == "") fence = "none"
    ++block
    if (fence == "sh") printf "echo \"--- README %s, block %d\" >&2\n", heading, block
    next
  }
  fence != "" && /^ *```$/ { fence = ""; blank = 0; next }
  fence == "sh" { print substr($0, indent + 1); next }
  fence == "crontab" {
    line = substr($0, indent + 1)
    if (line ~ /^[0-9*]/) {
      job = cron "/job" (++jobs) ".sh"
      # A crontab job is the line after its five time fields.
      sub(/^[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +[^ ]+ +/, "", line)
      print line > job
      printf "echo \"--- README %s, crontab job %d\" >&2\nrun_cron_job %s\n", heading, jobs, job
    }
    next
  }
  fence != "" { next }
  # An indented code block would not be run: every command block is fenced.
  blank && /^    / { printf "README_UNFENCED_CODE %s: %s\n", heading, $0; exit }
  { blank = ($0 ~ /^ *$/) }
' "$src/README.md" >"$root/session.raw"
if grep -q '^README_UNFENCED_CODE' "$root/session.raw"; then
  fail "an indented code block in a README section this test runs; fence it as \`\`\`sh or \`\`\`text: $(grep '^README_UNFENCED_CODE' "$root/session.raw")"
fi
for section in 'Quick start' 'Installing' 'First setup' 'Nightly run' 'Choosing an archiver' 'Counts that follow uploads'; do
  grep -q "^echo \"--- README $section" "$root/session.raw" || fail "no command block found under \"## $section\""
done
grep -q 'run_cron_job' "$root/session.raw" || fail "no crontab job found under \"## Nightly run\""

# The scratch root stands in for the host's folders.
move_paths() {
  sed -e "s#/srv/bbs#$root/srv/bbs#g" -e "s#/usr/local#$root/usr/local#g" \
    -e "s#/etc/systemd#$root/etc/systemd#g" "$@"
}
move_paths "$root/session.raw" >"$root/session.sh"
for job in "$root"/cron/job*.sh; do
  move_paths -i "$job"
done

# --- What stands in for root's tools -------------------------------------
cat >"$root/helpers.sh" <<'EOF'
sudo() { "$@"; }
make() {
  if [ "${1:-}" = check ]; then
    echo "make check: this test runs under it" >&2
    return 0
  fi
  command make "$@"
}
apt-get() {
  [ "$1" = install ] || { echo "apt-get $1: not run by this test" >&2; return 1; }
  shift
  local package
  for package in "$@"; do
    case "$package" in -*) continue ;; esac
    dpkg -s "$package" >/dev/null 2>&1 ||
      { echo "apt-get install $package: not installed here (./ensure-deps installs it)" >&2; return 1; }
  done
}
# cron: the job's line through /bin/sh, in cron's own small environment;
# what it prints is what the mail would hold.
run_cron_job() {
  env -i HOME="$HOME" LOGNAME=bbs SHELL=/bin/sh PATH=/usr/bin:/bin \
    /bin/sh "$1" >"$1.mail" 2>&1 </dev/null || true
  cat "$1.mail"
}
unit_dir=$TEST_ROOT/etc/systemd/system
# The instance's template file and its path (systemd-escape --path undone).
unit_file() { echo "$unit_dir/${1%%@*}@.${1##*.}"; }
instance_path() { local i=${1#*@}; i=${i%.*}; echo "${i//-//}"; }
# A oneshot run of tallix@INSTANCE.service as systemd starts it: the unit's
# WorkingDirectory, Environment and ExecStart, no terminal, the default
# executable search path, the output to its journal.
run_service() {
  local unit=$1 file path key value dir="" env=() command=""
  file=$(unit_file "$unit")
  [ -f "$file" ] || { echo "Unit $unit not found." >&2; return 5; }
  path=$(instance_path "$unit")
  while IFS='=' read -r key value; do
    value=${value//%I/$path}
    value=$(printf '%s' "$value" | sed "s#^/srv/bbs#$TEST_ROOT/srv/bbs#; s#=/srv/bbs#=$TEST_ROOT/srv/bbs#g")
    case "$key" in
      WorkingDirectory) dir=$value ;;
      Environment) env+=("$value") ;;
      ExecStart) command=$value ;;
    esac
  done <"$file"
  [ -n "$dir" ] && [ -n "$command" ] || { echo "$unit: no WorkingDirectory or ExecStart" >&2; return 1; }
  local status=0
  if grep -qx 'Type=simple' "$file"; then
    # A service that stays: started in the background, its pid kept for the
    # end of the test, which stops it as systemctl stop would.
    (cd "$dir" && exec env -i "${env[@]}" \
        PATH="$TEST_ROOT/usr/local/sbin:$TEST_ROOT/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" \
        $command) </dev/null >>"$TEST_ROOT/journal.${unit%.service}" 2>&1 &
    local pid=$!
    echo $pid >"$TEST_ROOT/pid.${unit%.service}"
    echo 0 >"$TEST_ROOT/status.${unit%.service}"
    # The sysop's next command comes once it follows the board: an upload
    # made while its first run still reads the board is counted by that run,
    # and the walk-through means the watch's own update. Up to 60 s.
    local tries=0
    while ! grep -q '; watching ' "$TEST_ROOT/journal.${unit%.service}" 2>/dev/null &&
        kill -0 "$pid" 2>/dev/null && [ $tries -lt 600 ]; do
      sleep 0.1
      tries=$((tries + 1))
    done
    return 0
  fi
  (cd "$dir" && exec env -i "${env[@]}" \
      PATH="$TEST_ROOT/usr/local/sbin:$TEST_ROOT/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" \
      $command) </dev/null >>"$TEST_ROOT/journal.${unit%.service}" 2>&1 || status=$?
  echo "$status" >"$TEST_ROOT/status.${unit%.service}"
}
systemctl() {
  case "$1" in
    daemon-reload)
      if command -v systemd-analyze >/dev/null 2>&1 && [ -d /usr/lib/systemd/system ]; then
        # The units against the scratch root: its /usr/local/bin/tallix and
        # the system's own targets.
        mkdir -p "$TEST_ROOT/usr/lib/systemd"
        [ -d "$TEST_ROOT/usr/lib/systemd/system" ] || cp -R /usr/lib/systemd/system "$TEST_ROOT/usr/lib/systemd/"
        systemd-analyze verify --man=no --root="$TEST_ROOT" tallix@srv-bbs-c.service tallix@srv-bbs-c.timer \
          $(ls "$TEST_ROOT/etc/systemd/system" | grep -q '^tallix-watch@' && echo tallix-watch@srv-bbs-c.service) &&
          echo "systemd-analyze verify: the units are sound" >&2
      else
        echo "systemd-analyze is not installed: the units are not verified" >&2
      fi ;;
    enable)
      shift
      local unit
      for unit in "$@"; do
        case "$unit" in
          --now) ;;
          *.timer)
            [ -f "$(unit_file "$unit")" ] || { echo "Unit $unit not found." >&2; return 5; }
            grep -q '^WantedBy=timers.target' "$(unit_file "$unit")" || return 1
            echo "$unit" >>"$TEST_ROOT/timers" ;;
          *.service)
            grep -q '^WantedBy=multi-user.target' "$(unit_file "$unit")" || return 1
            run_service "$unit" ;;
          *) echo "systemctl enable $unit: not a timer" >&2; return 1 ;;
        esac
      done
      ;;
    start)
      run_service "$2"
      [ "$(cat "$TEST_ROOT/status.${2%.service}")" = 0 ] ;;
    list-timers) cat "$TEST_ROOT/timers" ;;
    *) echo "systemctl $1: not carried out by this test" >&2; return 1 ;;
  esac
}
journalctl() {
  [ "$1" = -u ] || { echo "journalctl $1: not carried out by this test" >&2; return 1; }
  cat "$TEST_ROOT/journal.${2%.service}"
}
EOF

# --- The session -----------------------------------------------------------
# As the sysop's shell: make install's bin on PATH, make's build folder and
# install destination given as make variables from the environment.
cd "$src"
status=0
env -i HOME="$root/home" TMPDIR="$root/tmp" LC_ALL=C.UTF-8 TERM= \
  PATH="$root/usr/local/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin" \
  BUILD="$build" DESTDIR="$root" TEST_ROOT="$root" \
  bash -e -c '. "$1"; . "$2"' session "$root/helpers.sh" "$root/session.sh" \
  >"$root/session.out" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$root/session.out" >&2
  fail "the README's commands ended with $status (the last block shown above)"
fi

# --- The watch the README started ------------------------------------------
# Stopped as systemctl stop stops it (SIGTERM), waited for on its pid.
watch_pid=$(cat "$root/pid.tallix-watch@srv-bbs-c" 2>/dev/null || true)
[ -n "$watch_pid" ] || fail "the README did not start tallix-watch@srv-bbs-c.service"
kill -TERM "$watch_pid" 2>/dev/null || true
timeout 60 tail --pid="$watch_pid" -f /dev/null || fail "tallix --watch did not end on SIGTERM"
watch_journal=$(cat "$root/journal.tallix-watch@srv-bbs-c")
echo "$watch_journal" | grep -q 'C:\\PCB\\MAIN\\DIR1 changed: C:\\PCB\\MAIN\\DIR1.HDR, ' ||
  fail "the upload of the README was not counted by tallix --watch: $watch_journal"
grep -aq 'HELLO.ZIP' "$root/srv/bbs/c/PCB/WEB/conf0.html" || fail "the upload is not on the web page"
[ -z "$(find "$root/srv/bbs/c" -name '.~*')" ] || fail "tallix --watch left temporary files"

# --- What the session must have left -------------------------------------
board=$root/srv/bbs/c/PCB
check_file() { [ -f "$1" ] || { cat "$root/session.out" >&2; fail "missing after the README's commands: ${1#$root}"; }; }
for file in TALLIX.CFG PKZIP MAIN/DIRMENU PROG/DIRMENU HAM/DIRMENU MAIN/DIR1.HDR MAIN/DIR1.OLD \
  ALLFILES.LST ALLFILES.ZIP ALLFILES.7Z; do
  check_file "$board/$file"
done
[ ! -e "$board/MAIN/DIR1.TLX" ] || fail "a companion was left after prepix --install"
head -c 21 "$board/MAIN/DIR1" | grep -q '^%C:\\PCB\\MAIN\\DIR1.HDR' || fail "MAIN/DIR1 does not start with its include line"
grep -q 'The Night Owl BBS File Library' "$board/MAIN/DIRMENU" || fail "the menu does not carry the title set in the first setup"
mail=$(cat "$root"/cron/job1.sh.mail)
echo "$mail" | grep -Eq '^(updating|  adding): ALLFILES.LST \(deflated [0-9]+%\)$' ||
  fail "the cron job's mail holds more than the archiver's line: $mail"
[ "$(cat "$root/status.tallix@srv-bbs-c")" = 0 ] || fail "the systemd service's run failed: $(cat "$root/journal.tallix@srv-bbs-c")"

# --- The cron job's mail after the failures the README describes ---------
run_job() { env -i HOME="$root/home" PATH=/usr/bin:/bin /bin/sh "$root/cron/job1.sh" 2>&1 </dev/null || true; }
mv "$board" "$board.away"
mail=$(run_job)
mv "$board.away" "$board"
echo "$mail" | grep -qx "cannot cd to $root/srv/bbs/c/PCB" || fail "a failed cd is not reported: $mail"
echo "$mail" | grep -q 'tallix ended' && fail "a failed cd reads as a tallix exit code: $mail"
mv "$board/MAIN/DIR2" "$board/MAIN/DIR2.away"
mail=$(run_job)
mv "$board/MAIN/DIR2.away" "$board/MAIN/DIR2"
echo "$mail" | grep -qx 'Error Opening DIRn File!' || fail "no error message for a missing DIR file: $mail"
echo "$mail" | grep -qx 'tallix ended with exit code 14' || fail "no exit code for a missing DIR file: $mail"

# --- make uninstall -----------------------------------------------------
(cd "$src" && env BUILD="$build" DESTDIR="$root" make --no-print-directory uninstall >/dev/null)
left=$(find "$root/usr/local" \( -type f -o -type l \) -print 2>/dev/null || true)
[ -z "$left" ] || fail "make uninstall left: $left"
[ ! -e "$root/usr/local/share/tallix" ] || fail "make uninstall left share/tallix"
# The folders make install made go too, when empty: all of /usr/local here.
[ ! -e "$root/usr/local" ] || fail "make uninstall left folders: $(find "$root/usr/local")"
# Elsewhere the same: nothing of /opt/tallix stays, and a folder that was
# there before (with a file of the sysop's) stays as it was.
mkdir -p "$root/other/share/man/man1" && echo mine >"$root/other/share/man/man1/mine.1"
for prefix in /opt/tallix /other; do
  (cd "$src" && env BUILD="$build" DESTDIR="$root" PREFIX="$prefix" make --no-print-directory install >/dev/null &&
    env BUILD="$build" DESTDIR="$root" PREFIX="$prefix" make --no-print-directory uninstall >/dev/null) ||
    fail "make install and uninstall with PREFIX=$prefix"
done
[ ! -e "$root/opt" ] || fail "make uninstall with PREFIX=/opt/tallix left: $(find "$root/opt")"
[ "$(find "$root/other" | sort | tr '\n' ' ')" = "$root/other $root/other/share $root/other/share/man $root/other/share/man/man1 $root/other/share/man/man1/mine.1 " ] ||
  fail "make uninstall with PREFIX=/other changed what was there: $(find "$root/other")"
echo "The README's commands work as printed."
