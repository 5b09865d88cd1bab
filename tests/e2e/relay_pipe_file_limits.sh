#!/usr/bin/env bash
# The pipe file's limits: a thousand clients from parallel shells each come
# whole with their own line break; past the bound of waiting clients an
# open fails with EBUSY ("Device or resource busy"), never a shared client.
source "$(dirname "$0")/lib/e2e.sh"
P=$FIFO

start_relay
need_pipe_file

# Eight shells start 125 clients each, all at once, behind one holding its turn.
exec 3> "$P"
shells=()
for shell in $(seq 1 8); do
  sh -c 'for i in $(seq 1 125); do echo "shell $1 client $i" > "$2" & done; wait' sh "$shell" "$P" 3>&- &
  shells+=($!)
done
exec 3>&-
for pid in "${shells[@]}"; do wait "$pid" || fail "a shell's clients did not all finish"; done

# The bound: one process opens until refused, and then closes them all.
refusal=$(ulimit -n 4096 && perl -e '
  use POSIX; my @fds; my $n = 0;
  while ($n < 5000) { my $fd = POSIX::open($ARGV[0], O_WRONLY); last unless defined $fd; push @fds, $fd; $n++; }
  print "$n ", ($! + 0 == EBUSY ? "EBUSY" : "errno " . ($! + 0)), "\n"; POSIX::close($_) for @fds;' "$P")
wait_relay_idle
stop_relay TERM

lines=$(grep -cE '^shell [1-8] client [0-9]+'$'\r''$' "$WORK/out")
[ "$lines" -eq 1000 ] || fail "$lines of 1000 clients came whole on a line of their own"
[ "$(grep -E '^shell' "$WORK/out" | sort -u | wc -l)" -eq 1000 ] || fail "a client came twice or not at all"
read -r opened why <<< "$refusal"
[ "$why" = EBUSY ] || fail "the open past the bound failed with $why after $opened opens"
[ "$opened" -ge 1000 ] || fail "only $opened clients could wait"
echo "relay_pipe_file_limits: ok ($opened clients waited, the next was refused with EBUSY)"
