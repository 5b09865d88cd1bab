#!/usr/bin/env bash
# Bad input in the window: random bytes with zeros, every byte value, runs of
# zeros, form feeds, tab storms, invalid and overlong UTF-8 and terminal
# escape sequences (8 MB, and a 10 MB line without a line feed; 100 MB and a
# 100 MB line in make soak): no crash, no hang, the File menu opens at most a
# second later than with nothing arriving while it pours in. Then, after Edit > Clear, a block of every byte
# value a line can hold, escapes and broken UTF-8: on the screen the control
# bytes are glyphs and the escape sequences take no cell (the text above them
# is not cleared, a screenshot is kept), and Save As writes exactly those
# bytes.
source "$(dirname "$0")/lib/e2e.sh"
start_display
need_ocr

flood_mb=$(full && echo 100 || echo 8)
line_mb=$(full && echo 100 || echo 10)

perl -e '
  srand(7);
  my @pieces = (
    join("", map { chr } 0 .. 255),
    "\0" x 5000, "\f" x 300, "\t" x 20000, "a\tb\t\tc\n" x 100,
    "\xC0\x80\xE0\x80\x80\xF8\x88\x80\x80\x80\xED\xA0\x80\x80\xBF\xFE\xFF\xC3\xE2\x82\n",
    "\e[2J\e[H\e[5;10r\e[31;1m\e]0;title\a\ec\e[6n\e[?1049h\e(0lqk\e(B\eP1\$r\e\\\n",
  );
  my $size = $ARGV[0] << 20;
  for (my $n = 0; $n < $size; ) {
    my $p = rand() < 0.5 ? $pieces[int rand @pieces] : join("", map { chr int rand 256 } 1 .. 4096);
    print $p; $n += length $p;
  }' "$flood_mb" > "$WORK/bad"

start_window
idle_menu_ms
taken=$(bytes_read "$VELLIX_PID")
timeout 600 sh -c 'cat "$1" > "$3"; head -c "$2" /dev/zero | tr "\000" "W" > "$3"' sh "$WORK/bad" "$((line_mb << 20))" "$FIFO" &
flood=$!
E2E_PIDS+=("$flood")
# A megabyte of it taken (or all of it written), the menu is tried while the rest pours in.
wait_for 20 "the bad input to be arriving" eval 'read_more "$VELLIX_PID" $((1 << 20)) "$taken" || ! alive "$flood"'
if alive "$flood"; then
  menu_open_ms "during the bad input"
  menu_delay_within 1000 "$MENU_MS" "during the bad input"
else
  note "the bad input was taken before the menu could be tried"
fi
wait_for 600 "the bad input to be written" eval '! alive '"$flood"
# The writer is gone once the last of it is in the pipe; a Clear before the program has taken that would
# leave the rest of the bad input above the block.
wait_for 120 "the program to take the bad input" relay_asleep
vellix_alive || fail "the program ended on bad input"

# Edit > Clear, then the block.
click_menu Edit
wait_for 5 "the Edit menu" menu_is_open Edit
click_menu Clear
perl -e '
  print "MARKER above the escapes\n";
  print "\e[2J\e[H\e[31mred\e[0m\e]0;title\a\ec end\n";
  my @bytes = grep { $_ != 0 && $_ != 9 && $_ != 10 && $_ != 12 && $_ != 13 } 1 .. 255;
  while (my @line = splice(@bytes, 0, 24)) { print map({ chr } @line), "\n" }
  print "\xC0\x80 \xE0\x80\x80 \xED\xA0\x80 \x80\xBF \xFE\xFF \xC3 \xE2\x82 ok \xC3\xA9\xE2\x82\xAC\n";
' > "$WORK/block"
client 10 sh -c 'cat "$1" > "$2"' sh "$WORK/block" "$FIFO"
# The escapes did not clear the screen nor move the cursor home: the marker
# line is still in the first row and the text after the escapes follows on.
# First the marker on the screen, however slow the build; then, once the
# program has taken the whole block, the same screen read once more.
# The console's rows start at the top of its scroll bar, on the left of the
# X window; a row of its font is 14 pixels.
layout_rect scrollbar "*" || fail "no scroll bar of the console in the layout report"
desktop_origin
ROW1_Y=$((RECT_Y + 1)) ROW_H=14
marker_in_first_row() {
  region_says "$WORK/glyphs.png" "$DESKTOP_X" "$ROW1_Y" 300 "$ROW_H" "MARKER above the escapes"
}
wait_for 15 "the marker line on the screen" eval 'screenshot "$WORK/glyphs.png" && marker_in_first_row'
wait_for 10 "the program to take the block" relay_asleep
screenshot "$WORK/glyphs.png"
save_artefact "$WORK/glyphs.png" soak_control_bytes_as_glyphs.png
marker_in_first_row || fail "the marker line is not in the first row after the escapes: they were interpreted"
# The sequences themselves take no cell and are not drawn: the second row
# reads the text around them.
region_says "$WORK/glyphs.png" "$DESKTOP_X" $((ROW1_Y + ROW_H)) 300 "$ROW_H" "red end" ||
  fail "the second row does not read 'red end': the escape sequences were drawn, or the text around them lost"

save_as "$WORK/saved.txt"
wait_for_screen 10 "saved to file"
xdotool key Return
as_printed_client "$WORK/block" > "$WORK/expected"
same_bytes "$WORK/expected" "$WORK/saved.txt" "Save As after the bad input"
vellix_alive || fail "the program ended"
note "ok: ${flood_mb} MB of bad input and a ${line_mb} MB line; the block saved byte for byte"
