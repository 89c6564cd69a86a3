#!/usr/bin/env bash
# The link to practice software under Wine: a GDT request in a folder on
# drive C:, from workstation A004 of a Windows practice system that writes
# Windows-1252 under 9206 3, answered by velumet-measure.exe --gdt through a
# COM port (the Linux simulated box). The answer is named for the
# workstation, gives the name back in the bytes it came in, its lines and
# its 8100 are exact, and its report is named by its Windows path.
#
# Usage: gdt.sh WINE_SH BOX MEASURE_EXE
set -euo pipefail
export LC_ALL=C
wine=$1
box=$2
measure=$3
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

folder=$WINEPREFIX/drive_c/velumet-gdt
store=$WINEPREFIX/drive_c/velumet-gdt-test.sqlite
rm -rf "$folder" "$store"
mkdir -p "$folder"
trap 'rm -rf "$folder" "$store"; stop_boxes' EXIT

# One line: its length (CR LF included) in three digits, the field, the
# content, in bytes.
line() { printf '%03d%s%s\r\n' $((${#2} + 9)) "$1" "$2"; }
rest=$(
  line 8315 VELU
  line 8316 EDV1
  line 9206 3
  line 3000 1001
  line 3101 $'\x8am\xedd'
  line 3102 $'J\xfcrgen'
  line 3103 20051961
  line 3110 1
  line 3622 180
  line 3623 82,5
  echo x
)
rest=${rest%x}
first=$(line 8000 6302; echo x)
first=${first%x}
total=$((${#first} + 14 + ${#rest}))
{
  printf '%s' "$first"
  line 8100 "$(printf '%05d' "$total")"
  printf '%s' "$rest"
} >"$folder/VELUA004.GDT"
[ "$(stat -c %s "$folder/VELUA004.GDT")" -eq "$total" ] || fail "the request's own 8100"

start_box "$box" 3
show_box 3 "$box_device"
"$wine" "$measure" --port 3 --gdt 'C:\velumet-gdt' --register 'C:\velumet-gdt-test.sqlite' \
  --format csv >"$box_dir/gdt" 2>"$box_dir/gdt.err" || fail "answering the request" "$box_dir/gdt.err"

answer=$folder/A004VELU.GDT
[ ! -e "$folder/VELUA004.GDT" ] || fail "the request is still there" "$box_dir/gdt.err"
[ -f "$answer" ] || fail "no answer" "$box_dir/gdt.err"
if [ -f "$answer" ]; then
  # Every line as long as it says, and 8100 the file's size.
  awk '{ if (length($0) + 1 != substr($0, 1, 3) + 0) bad = 1 } END { exit bad }' "$answer" ||
    fail "a line's length is not what it says" "$answer"
  size=$(grep -a '^0148100' "$answer" | cut -c8-12)
  [ "$((10#$size))" -eq "$(stat -c %s "$answer")" ] || fail "8100 is not the answer's size" "$answer"
  grep -aq $'^0133101\x8am\xedd\r$' "$answer" || fail "the name in Windows-1252" "$answer"
  grep -aq $'^0108410R\r$' "$answer" || fail "no test of the resistance" "$answer"
  report=$(grep -a '^...6305' "$answer" | cut -c8- | tr -d '\r')
  case $report in
    'C:\velumet-gdt\velumet-1001-'*.pdf) ;;
    *) fail "6305 is not the report's Windows path: $report" "$answer" ;;
  esac
  [ -s "$folder/${report##*\\}" ] || fail "the report is not in the folder" "$box_dir/gdt.err"
fi
[ "$failed" -eq 0 ] && echo "PASS: a Windows-1252 request answered under the workstation's name, with the report on drive C:"
exit "$failed"
