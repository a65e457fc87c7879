#!/usr/bin/env bash
# Runs every command of the sysop's guide against the programs of a build,
# in a scratch board, and checks the files it shows.
#
#   guide_test.sh GUIDE BUILD_DIR SOURCE_DIR
#
# Blocks of the guide, by the words after their opening fence:
#   sh               run in the source folder; must end with exit code 0
#   sh exit=N        the same, ending with exit code N
#   sh keys=TEXT     the same, with TEXT (printf escapes) typed on standard input
#   sh build         the build command: this test runs in the build it made
#   sh root          commands for root: "systemctl enable" is run offline
#                    (systemctl --root) on the guide's unit files, "dpkg -i"
#                    is skipped with the reason; nothing else is allowed
#   ini file=NAME    a systemd unit, docs/examples/NAME as shipped, byte for
#                    byte: systemd-analyze verify, and a service's exposure
#                    (systemd-analyze security) at most 2.0; a oneshot
#                    service's command is run, a socket service's is run on
#                    a connection
#   text file=crontab, inetd.conf, services, MENUS.CTL, max.ctl
#                    their fields are checked and their commands run;
#                    MENUS.CTL and max.ctl also go into the board's etc/,
#                    where the fixture host (build/hshost, as the board's
#                    bin/max) reads them
# A socket service or inetd line that starts the telnet daemon is called by
# a caller who logs in by name and password, deposits 10 minutes in the
# door and logs off, then logs in again (telnet_login_call.py).
#   text             an example of output: not checked
# The guide's paths /usr/local/bin and /srv/bbs stand for the build folder
# and the scratch board in the files that name them.
set -euo pipefail

guide=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/horasafe-guide-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
work=$scratch/source   # the source folder as the guide's commands see it
blocks=$scratch/blocks
units=$scratch/units
root=$scratch/root     # a system tree for systemctl --root
mkdir -p "$work" "$blocks" "$units" "$root/etc/systemd/system"
ln -s "$source/samples" "$work/samples"
ln -s "$build" "$work/build"

export PREFIX=$scratch/prefix BBS=$scratch/bbs
export PATH="$build:$PATH"
# The sysop's console: no serial port has a carrier unless a command names one.
export HORASAFE_COM1=none

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The guide's paths in a file the test uses: the build and the scratch board.
localise() {
  sed -e "s#/usr/local/bin/#$build/#g" -e "s#/usr/bin/\(HoraSafe\|VEDIRA\|horasafe-testcall\)#$build/\1#g" \
    -e "s#/srv/bbs#$BBS#g" "$1"
}

# --- the blocks --------------------------------------------------------------
# Each block goes to blocks/NNN with its fence words in blocks/NNN.info; the
# indent of a block inside a list item is taken off.
count=0
in_block=false
indent=""
while IFS= read -r line || [ -n "$line" ]; do
  if ! $in_block; then
    if [[ $line =~ ^([[:space:]]*)\`\`\`([a-z].*)$ ]]; then
      in_block=true
      indent=${BASH_REMATCH[1]}
      count=$((count + 1))
      name=$(printf '%03d' "$count")
      printf '%s\n' "${BASH_REMATCH[2]}" > "$blocks/$name.info"
      : > "$blocks/$name"
    fi
  elif [[ $line =~ ^[[:space:]]*\`\`\`[[:space:]]*$ ]]; then
    in_block=false
  else
    printf '%s\n' "${line#"$indent"}" >> "$blocks/$name"
  fi
done < "$guide"
$in_block && fail "the guide ends inside a block"
[ "$count" -gt 0 ] || fail "no blocks found in $guide"

info_word() {  # the value of key=value among a block's fence words
  tr ' ' '\n' < "$1.info" | sed -n "s/^$2=//p" | head -n 1
}
kind_of() { cut -d' ' -f1 < "$1.info"; }
has_word() { tr ' ' '\n' < "$1.info" | grep -qx "$2"; }

# The unit files first: the root commands enable them. They are the files
# of docs/examples/, which the install puts in share/doc/horasafe/examples/;
# the guide shows each of them whole, byte for byte, and the test checks the
# shipped files.
examples=$source/docs/examples
: > "$scratch/shown-units"
for block in "$blocks"/[0-9][0-9][0-9]; do
  [ "$(kind_of "$block")" = ini ] || continue
  file=$(info_word "$block" file)
  [ -n "$file" ] || { fail "an ini block without file=: $(head -n 1 "$block")"; continue; }
  echo "$file" >> "$scratch/shown-units"
  if [ ! -f "$examples/$file" ]; then
    fail "the guide's unit $file is not shipped: there is no docs/examples/$file"
  elif ! cmp -s "$examples/$file" "$block"; then
    fail "the guide's $file is not docs/examples/$file (- the shipped file, + the guide):"
    diff -u "$examples/$file" "$block" | sed -n '3,$p' || true
  fi
done
for shipped in "$examples"/*; do
  [ -f "$shipped" ] || continue
  file=$(basename "$shipped")
  grep -qxF "$file" "$scratch/shown-units" || fail "docs/examples/$file is shipped but not shown in the guide"
  localise "$shipped" > "$units/$file"
  cp "$units/$file" "$root/etc/systemd/system/$file"
done

# --- the board ---------------------------------------------------------------
# What the host has made by the time the guide's commands run: its user file
# (the sysop first) and the callers' last-user files, and a bank of accounts
# seen today with minutes of the day for VEDIRA.
mkdir -p "$BBS"
today=$(LC_ALL=C date '+%d %b %y %H:%M:%S')
"$build/hsfixture" user "$BBS/USER.BBS" name="Sysop" + name="John Smith" time_on_today=30 \
  + name="Jane Doe" time_on_today=20
for task in LASTUSER LASTUS01 LASTUS02; do
  "$build/hsfixture" user "$BBS/$task.BBS" name="John Smith" time_remaining=45 video=0
done
"$build/hsfixture" bank "$BBS/Horasafe.Dat" + name="John Smith" balance=50 today_net=-10 last_visit="$today" \
  + name="Jane Doe" balance=20 today_net=5 last_visit="$today"
# The host as published runs in the same folder: its user file in etc/
# (460-byte records), its program bin/max, which is the fixture host here.
mkdir -p "$BBS/etc" "$BBS/bin"
"$build/hsfixture" user "$BBS/etc/user.bbs" size=460 name="Sysop" + size=460 name="John Smith" video=0 video_mode=1
printf '#!/bin/sh\nexec "%s/hshost" local "$@"\n' "$build" > "$BBS/bin/max"
chmod 755 "$BBS/bin/max"
: > "$BBS/etc/max.ctl"
: > "$BBS/etc/menus.ctl"

# The host's control files the guide shows go into the board's etc/, for the
# fixture host, before any command runs.
for block in "$blocks"/[0-9][0-9][0-9]; do
  [ "$(kind_of "$block")" = text ] || continue
  case $(info_word "$block" file) in
    max.ctl) localise "$block" >> "$BBS/etc/max.ctl" ;;
    MENUS.CTL) localise "$block" >> "$BBS/etc/menus.ctl" ;;
  esac
done

# --- the commands ------------------------------------------------------------
run_root_block() {
  local block=$1 command
  bash -n "$block" || fail "root block does not parse: $(head -n 1 "$block")"
  while IFS= read -r command; do
    case $command in
      "" | "#"*) ;;
      "dpkg -i "*)
        echo "skipped (needs root and a built package): $command" ;;
      "useradd "* | "chown "*)
        # The sysop's system user: checked for its form, not made here.
        if [[ $command =~ ^useradd\ .*--system.*--shell\ /usr/sbin/nologin\ bbs$ || $command =~ ^chown\ -R\ bbs:bbs\ /srv/bbs$ ]]; then
          echo "not run (makes a system user or changes owners): $command"
        else
          fail "a root command for the bbs user the test does not know: $command"
        fi ;;
      "systemctl enable "*)
        if ! command -v systemctl > /dev/null; then
          echo "skipped (no systemctl here): $command"
          continue
        fi
        local names
        names=$(sed -e 's/^systemctl enable //' -e 's/--now//' <<< "$command")
        # shellcheck disable=SC2086  # unit names, one word each
        if systemctl --root="$root" enable $names > "$scratch/systemctl.out" 2>&1; then
          echo "ran offline: systemctl --root=... enable $names"
        else
          fail "$command: $(cat "$scratch/systemctl.out")"
        fi ;;
      *) fail "a root command the test cannot run harmlessly: $command" ;;
    esac
  done < "$block"
}

for block in "$blocks"/[0-9][0-9][0-9]; do
  [ "$(kind_of "$block")" = sh ] || continue
  first=$(head -n 1 "$block")
  if has_word "$block" build; then
    [ -x "$build/HoraSafe" ] && [ -x "$build/VEDIRA" ] || fail "no programs in $build"
    echo "not run (this test runs in the build it made): $first"
    continue
  fi
  if has_word "$block" root; then
    run_root_block "$block"
    continue
  fi
  want=$(info_word "$block" exit)
  want=${want:-0}
  keys=$(info_word "$block" keys)
  set +e
  (cd "$work" && printf '%b' "$keys" | timeout 60 bash -euo pipefail "$block") > "$block.out" 2>&1
  code=$?
  set -e
  if [ "$code" -eq "$want" ]; then
    echo "ok (exit $code): $first"
  else
    fail "exit code $code, not $want: $first"
    tail -n 20 "$block.out"
  fi
done

# --- the telnet daemon's calls ----------------------------------------------
# telnet_call WHAT PROGRAM ARGV...: two calls of John Smith through the
# telnet daemon and the login program to the fixture host (see
# telnet_login_call.py). The DOS board's last-user files in capitals, which
# the other commands use, and the host's own lower-case ones are case
# variants of one name, which the programs refuse to choose between: each
# set is put aside while the other is in use.
telnet_call() {
  local what=$1
  shift
  if [ ! -x "$1" ]; then
    if [ "${CI:-}" = true ]; then
      fail "$what: $1 is not installed (the Debian package inetutils-telnetd)"
    else
      echo "skipped: $what: $1 is not installed"
    fi
    return
  fi
  mkdir -p "$scratch/dos-last-users" "$scratch/host-last-users"
  mv "$BBS"/LASTUS*.BBS "$scratch/dos-last-users/"
  if ls "$scratch/host-last-users"/* > /dev/null 2>&1; then mv "$scratch/host-last-users"/* "$BBS/"; fi
  if python3 "$here/telnet_login_call.py" "$BBS" "John Smith" "$@" > "$scratch/telnet.out" 2>&1; then
    echo "ok: $what: $(tail -n 1 "$scratch/telnet.out")"
  else
    fail "$what: $(cat "$scratch/telnet.out")"
    tail -n 20 "$BBS/VEDIRA.LOG" 2> /dev/null || true
  fi
  if ls "$BBS"/lastus*.bbs > /dev/null 2>&1; then mv "$BBS"/lastus*.bbs "$scratch/host-last-users/"; fi
  mv "$scratch/dos-last-users"/* "$BBS/"
}

# --- the unit files ----------------------------------------------------------
# A unit's command line split into words, with the unit file's $$ as $.
unit_value() { sed -n "s/^$2=//p" "$1" | head -n 1; }

if ls "$units"/* > /dev/null 2>&1; then
  if ! command -v systemd-analyze > /dev/null; then
    echo "skipped: systemd-analyze is not installed, the unit files are not verified"
  else
    set +e
    (cd "$units" && systemd-analyze verify ./*) > "$scratch/verify.out" 2>&1
    code=$?
    set -e
    if grep -qiE "not been booted|failed to (initialize|connect)|no such file or directory.*/run/" "$scratch/verify.out"; then
      echo "skipped: systemd-analyze cannot run here: $(head -n 1 "$scratch/verify.out")"
    elif [ "$code" -ne 0 ] || grep -qiE "unknown|ignoring|refusing|bad unit|not executable|invalid" "$scratch/verify.out"; then
      fail "systemd-analyze verify: $(cat "$scratch/verify.out")"
    else
      echo "ok: systemd-analyze verify $(cd "$units" && echo *)"
    fi
    # The services' hardening: the exposure systemd-analyze rates (0 to 10;
    # a service with no hardening at all is 9.2) stays at 2.0 or below.
    for unit in "$units"/*.service; do
      [ -e "$unit" ] || continue
      set +e
      systemd-analyze security --offline=yes --threshold=20 "$unit" > "$scratch/security.out" 2>&1
      code=$?
      set -e
      level=$(grep -o 'Overall exposure level.*' "$scratch/security.out" || true)
      if [ -z "$level" ]; then
        echo "skipped: systemd-analyze security --offline cannot rate $(basename "$unit") here: $(tail -n 1 "$scratch/security.out")"
      elif [ "$code" -ne 0 ]; then
        fail "$(basename "$unit"): an exposure above 2.0: $level"
        grep '✗' "$scratch/security.out" || true
      else
        echo "ok: $(basename "$unit"): $level"
      fi
    done
  fi
  for unit in "$units"/*.service; do
    [ -e "$unit" ] || continue
    read -ra command <<< "$(unit_value "$unit" ExecStart | sed 's/\$\$/$/g')"
    directory=$(unit_value "$unit" WorkingDirectory)
    if [ "$(unit_value "$unit" StandardInput)" = socket ] && [ "$(basename "${command[0]}")" = telnetd ]; then
      # systemd splits the command line as the shell does, quotes and all.
      mapfile -t command < <(python3 -c 'import shlex, sys; print("\n".join(shlex.split(sys.argv[1])))' \
        "$(unit_value "$unit" ExecStart)")
      telnet_call "$(basename "$unit")" "${command[0]}" "${command[@]}"
    elif [ "$(unit_value "$unit" StandardInput)" = socket ]; then
      if python3 "$here/socket_call.py" "Time Bank" "${command[0]}" "${command[@]}"; then
        echo "ok: $(basename "$unit") serves a caller on a connection"
      else
        fail "$(basename "$unit") on a connection"
      fi
    elif [ "$(unit_value "$unit" Type)" = oneshot ]; then
      if (cd "${directory:-/}" && "${command[@]}" < /dev/null > "$scratch/unit.out" 2>&1); then
        echo "ok: $(basename "$unit") runs"
      else
        fail "$(basename "$unit"): $(cat "$scratch/unit.out")"
      fi
    fi
  done
fi

# --- the other files ---------------------------------------------------------
# One crontab time field: *, numbers in range, ranges, lists and steps.
cron_field() {
  local field=$1 low=$2 high=$3 part range step a b
  IFS=, read -ra parts <<< "$field"
  [ "${#parts[@]}" -gt 0 ] || return 1
  for part in "${parts[@]}"; do
    range=${part%%/*}
    step=${part#"$range"}
    [ -z "$step" ] || [[ $step =~ ^/[0-9]+$ ]] || return 1
    [ "$range" = "*" ] && continue
    [[ $range =~ ^([0-9]+)(-([0-9]+))?$ ]] || return 1
    a=${BASH_REMATCH[1]}
    b=${BASH_REMATCH[3]:-$a}
    [ "$a" -ge "$low" ] && [ "$b" -le "$high" ] && [ "$a" -le "$b" ] || return 1
  done
}

services=""
for block in "$blocks"/[0-9][0-9][0-9]; do
  [ "$(kind_of "$block")" = text ] || continue
  file=$(info_word "$block" file)
  [ -n "$file" ] || continue
  while IFS= read -r entry; do
    [ -n "$entry" ] && [ "${entry#\#}" = "$entry" ] || continue
    read -ra f <<< "$entry"
    case $file in
      services)
        if [ "${#f[@]}" -ge 2 ] && [[ ${f[1]} =~ ^[0-9]+/(tcp|udp)$ ]]; then
          services="$services ${f[0]}"
          echo "ok: services line ${f[*]}"
        else
          fail "services line: $entry"
        fi ;;
      crontab)
        if [ "${#f[@]}" -ge 6 ] && cron_field "${f[0]}" 0 59 && cron_field "${f[1]}" 0 23 &&
          cron_field "${f[2]}" 1 31 && cron_field "${f[3]}" 1 12 && cron_field "${f[4]}" 0 7; then
          command=$(sed -E 's/^([^ ]+ +){5}//' <<< "$entry" | localise /dev/stdin)
          if sh -c "$command" < /dev/null > "$scratch/cron.out" 2>&1; then
            echo "ok: crontab line (its command runs): $entry"
          else
            fail "crontab command: $command: $(cat "$scratch/cron.out")"
          fi
        else
          fail "crontab line's time fields: $entry"
        fi ;;
      inetd.conf)
        service=${f[0]##*:}  # an address may stand before the service
        if [ "${#f[@]}" -ge 7 ] && [[ " $services " == *" $service "* || $service =~ ^[0-9]+$ ]] &&
          [ "${f[1]}" = stream ] && [[ ${f[2]} =~ ^tcp6?$ ]] && [[ ${f[3]} =~ ^(wait|nowait)(\.[0-9]+)?$ ]] &&
          [ -n "${f[4]}" ] && [ "${f[5]#/}" != "${f[5]}" ]; then
          program=$(sed -e "s#/usr/local/bin/#$build/#g" -e "s#/srv/bbs#$BBS#g" <<< "${f[5]}")
          arguments=()
          for word in "${f[@]:6}"; do arguments+=("$(sed -e "s#/srv/bbs#$BBS#g" <<< "$word")"); done
          if [ "$(basename "$program")" = telnetd ]; then
            telnet_call "inetd line $entry" "$program" "${arguments[@]}"
          elif python3 "$here/socket_call.py" "Time Bank" "$program" "${arguments[@]}"; then
            echo "ok: inetd line (its program serves a caller on a connection): $entry"
          else
            fail "inetd line's program on a connection: $entry"
          fi
        else
          fail "inetd line's fields (service, stream, tcp, nowait, user, /program, argv0): $entry"
        fi ;;
      MENUS.CTL)
        # ReRead Xtern_Run <program>_<argument>_... <privilege> "<key>)<text>":
        # the host writes the blanks of the command as underscores and puts
        # the node in place of %k.
        if [ "${#f[@]}" -ge 5 ] && [ "${f[0]}" = ReRead ] && [ "${f[1]}" = Xtern_Run ] &&
          [ "${f[2]#/}" != "${f[2]}" ] && [[ ${f[3]} =~ ^[A-Za-z]+$ ]] && [[ ${f[4]} =~ ^\".\) ]]; then
          read -ra command <<< "$(localise <(echo "${f[2]}") | sed -e 's/_/ /g' -e 's/%k/1/g')"
          if (cd "$BBS" && printf 'Q\r' | timeout 60 "${command[@]}" > "$scratch/menu.out" 2>&1); then
            echo "ok: MENUS.CTL line (its command serves the caller at the console): $entry"
          else
            fail "MENUS.CTL line's command: $entry: $(tail -n 5 "$scratch/menu.out")"
          fi
        else
          fail "MENUS.CTL line: $entry"
        fi ;;
      max.ctl)
        # The host's settings the fixture host reads, as max.ctl writes them.
        if [[ $entry =~ ^(Input\ Timeout\ +[0-9]+|Local\ Input\ Timeout|Path\ IPC\ +[^\ ]+|File\ Password\ +[^\ ]+)\ *$ ]]; then
          echo "ok: max.ctl line: $entry"
        else
          fail "max.ctl line the fixture host does not know: $entry"
        fi ;;
      *) fail "a file the test does not know how to check: $file" ;;
    esac
  done < "$block"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "every command of the guide ran"
