#!/usr/bin/env bash
# The register under Wine: velumet-register.exe adds a person,
# velumet-measure.exe measures them twice with --person through a COM port
# (the Linux simulated box), and the history read back is the records the two
# runs wrote, byte for byte, CR LF and all. The register is a file on drive
# C:, made through Qt's SQLite driver for Windows.
#
# Usage: register.sh WINE_SH BOX MEASURE_EXE REGISTER_EXE
set -euo pipefail
wine=$1
box=$2
measure=$3
register=$4
source "$(dirname "$0")/boxes.sh"

failed=0
fail() {
  echo "FAIL: $1"
  shift
  local file
  for file in "$@"; do
    echo "--- $(basename "$file"):"
    cat -A "$file"
  done
  failed=1
}

store=$WINEPREFIX/drive_c/velumet-register-test.sqlite
rm -f "$store"
trap 'rm -f "$store"; stop_boxes' EXIT
windows_store='C:\velumet-register-test.sqlite'

"$wine" "$register" --register "$windows_store" add 1001 --sex female --born 1961-05-20 \
  --height 164 --name "Muster, Erika" >"$box_dir/add" 2>"$box_dir/add.err" ||
  fail "adding a person" "$box_dir/add.err"
[ -s "$store" ] || fail "the register is not on drive C:" "$box_dir/add.err"

start_box "$box" 3
show_box 3 "$box_device"
: >"$box_dir/measured"
for visit in 1 2; do
  if "$wine" "$measure" --port 3 --person 1001 --register "$windows_store" --weight 58.5 \
    --format csv >"$box_dir/visit$visit" 2>"$box_dir/visit$visit.err"; then
    # The header once, as the history writes it.
    if [ "$visit" -eq 1 ]; then cat "$box_dir/visit1"; else tail -n +2 "$box_dir/visit2"; fi \
      >>"$box_dir/measured"
  else
    fail "measuring visit $visit with --person" "$box_dir/visit$visit.err"
  fi
done
# The sex, the age on the day and the height from the register.
grep -Eq ',female,[0-9]+,164,58\.5,' "$box_dir/visit1" ||
  fail "the record carries the person from the register" "$box_dir/visit1"

"$wine" "$register" --register "$windows_store" history 1001 --format csv \
  >"$box_dir/history" 2>"$box_dir/history.err" || fail "reading the history" "$box_dir/history.err"
if cmp -s "$box_dir/measured" "$box_dir/history"; then
  echo "PASS: the history is what velumet-measure wrote"
else
  fail "the history differs from what velumet-measure wrote" "$box_dir/measured" "$box_dir/history"
fi

"$wine" "$register" --register "$windows_store" check >"$box_dir/check" 2>"$box_dir/check.err" ||
  fail "the register's check" "$box_dir/check" "$box_dir/check.err"
[ "$(tr -d '\r' <"$box_dir/check")" = "ok" ] || fail "the register's check" "$box_dir/check"
exit "$failed"
