#!/usr/bin/env bash
# The program in its window under a flood: the line limit set through File >
# Set Lines Between Clears... (2,000 lines; 100,000 in make soak), then one
# client writes 48 MB of numbered lines (1 GB in make soak). While the flood
# runs, the File menu opened with the mouse is on the screen at most a second
# later than with nothing arriving, up to three times. Afterwards Save As writes what the console holds: the lines
# since the last clear at the limit, exactly the last lines sent, in order.
# The program's peak resident size is printed against the limit's worth of
# text, and must stay within a bound that does not grow with the flood.
source "$(dirname "$0")/lib/e2e.sh"
start_display
need_ocr

limit=$(full && echo 100000 || echo 2000)
flood_mb=$(full && echo 1024 || echo 48)
line_bytes=64  # each numbered line with its line feed
lines=$(( (flood_mb << 20) / line_bytes ))
format='%012.0f the quick brown fox jumps over the lazy dog 012345'

start_window
set_line_limit "$limit"
idle_menu_ms
timeout 1200 sh -c 'seq -f "$1" 1 "$2" > "$3"' sh "$format" "$lines" "$FIFO" &
flood=$!
E2E_PIDS+=("$flood")
started=$(date +%s%N)

worst=0
for round in 1 2 3; do
  # Each round once another megabyte of the flood has been taken.
  taken=$(bytes_read "$VELLIX_PID")
  wait_for 60 "more of the flood to be taken" eval 'read_more "$VELLIX_PID" $((1 << 20)) "$taken" || ! alive "$flood"'
  alive "$flood" || { note "the flood ended before menu round $round"; break; }
  menu_open_ms "during the flood"
  note "round $round: the File menu was on the screen ${MENU_MS} ms after the click"
  [ "$MENU_MS" -gt "$worst" ] && worst=$MENU_MS
  [ "$round" -eq 1 ] && save_artefact "$WORK/region.png" soak_menu_during_flood.png
done
menu_delay_within 1000 "$worst" "during the flood"

wait_for 1200 "the flood to be written" eval '! alive '"$flood"
# The writer is gone once its last bytes are in the pipe; the program may
# still be reading them.
wait_for 120 "the program to take the flood" relay_asleep
flood_ms=$(( ($(date +%s%N) - started) / 1000000 ))
rss=$(peak_rss_kb "$VELLIX_PID")
save_as "$WORK/saved.txt"
wait_for_screen 10 "saved to file"
xdotool key Return
wait_for 5 "the saved file" test -s "$WORK/saved.txt"

# The console holds the last lines of the flood, then the client's line
# break; at most the limit's worth.
held=$(grep -c '' "$WORK/saved.txt")
[ "$held" -le "$((limit + 2))" ] || fail "the console held $held lines with the limit at $limit"
perl -pe 's/\r\n$/\n/' "$WORK/saved.txt" | grep -v '^$' > "$WORK/saved_lines"
kept=$(grep -c '' "$WORK/saved_lines")
[ "$kept" -gt 0 ] || fail "the console held none of the flood"
# The console is cleared each time it passes the limit, so what is left is
# the lines since the last clear.
[ "$kept" -eq $((lines % limit)) ] ||
  fail "the console held $kept lines of the flood; clearing at $limit leaves $((lines % limit)) of $lines"
seq -f "$format" $((lines - kept + 1)) "$lines" > "$WORK/expected_lines"
same_bytes "$WORK/expected_lines" "$WORK/saved_lines" "the last $kept lines of the flood"

text_kb=$(( limit * line_bytes / 1024 ))
bound_kb=$(( 4 * text_kb + 96 * 1024 ))
note "flood of ${flood_mb} MB in ${flood_ms} ms; menu opened within ${worst} ms; console held ${kept} lines"
note "peak RSS ${rss} kB against ${text_kb} kB of text at the limit of ${limit} lines (bound ${bound_kb} kB)"
check_rss "$rss" "$bound_kb" "peak resident size ${rss} kB beyond ${bound_kb} kB"
note "ok"
