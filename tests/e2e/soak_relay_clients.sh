#!/usr/bin/env bash
# Many clients one after another: every client's text arrives whole and in
# order, followed by its own line break, whatever it sends (nothing at all, no
# final line feed, lines longer than a read, percent signs), and no client
# waits or is cut off. Separate processes (1,000 in make test, 10,000 in make
# soak), a shell loop of its built-in echo (the same), and that loop again
# with every core kept busy by spinning processes (300; 2,000).
#
# Each client's open of the pipe makes the program put a fresh FIFO at the
# path before the client can write, so clients one after another never share
# a FIFO or a line break, however busy the machine. The one exception is a
# client that writes nothing at all: it can be gone before its open has been
# seen, and the next client may then open the same FIFO, taking the empty
# client's line break as its own. Only those are let pass; any other missing,
# lost, added or reordered byte fails.
source "$(dirname "$0")/lib/e2e.sh"


clients=${SOAK_CLIENTS:-$(full && echo 10000 || echo 1000)}
long=$(printf '%0190d' 0)

spinners=()
start_spinners() {  # start_spinners N: N processes that spin until stopped
  local i
  for ((i = 0; i < $1; i++)); do
    timeout 300 sh -c 'while :; do :; done' &
    spinners+=($!)
    E2E_PIDS+=($!)
  done
}
stop_spinners() {
  local pid
  for pid in "${spinners[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${spinners[@]}"; do wait "$pid" 2>/dev/null; done
  spinners=()
}

# One client, as the phase has it: an external printf (the shell opens the
# FIFO in the child, as for any program whose output is redirected), or the
# shell's built-in echo (the shell opens it itself, and opens it again at once
# for the next client).
send() {  # send KIND I: sets text to what client I sent
  case $((i % 6)) in
    0) text="" ;;
    1) text="client $i"$'\n' ;;
    2) text="client $i without a line feed" ;;
    3) text="client $i a"$'\n'"client $i b"$'\n' ;;
    4) text="client $i $long"$'\n' ;;
    5) text="client $i 100% %s %n %%"$'\n' ;;
  esac
  if [ "$1" = process ]; then
    timeout 10 /usr/bin/printf '%s' "$text" > "$FIFO"
  else
    text="client $i"$'\n'
    echo "client $i" > "$FIFO"
  fi
}

run_phase() {  # run_phase KIND COUNT SPINNERS
  local kind=$1 count=$2 i rc text crlf
  start_relay "$WORK/out"
  : > "$WORK/clients"
  start_spinners "$3"
  local started=$(date +%s%N)
  for ((i = 1; i <= count; i++)); do
    send "$kind" "$i"
    rc=$?
    [ $rc -eq 0 ] || fail "$kind client $i could not write (exit status $rc, 124: timed out, 141: broken pipe)"
    crlf=${text//$'\n'/$'\r\n'}
    printf '%s\0' "$crlf" >> "$WORK/clients"
  done
  local elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
  stop_spinners
  # Every client has closed: the relay has printed them all once it sleeps.
  wait_for 20 "the relay to print every client" relay_asleep
  local rss=$(peak_rss_kb "$VELLIX_PID")
  stop_vellix TERM
  [ "$VELLIX_STATUS" -eq 0 ] || fail "exit status $VELLIX_STATUS after SIGTERM, expected 0"
  # Client by client: each one's text and its line break, where an empty
  # client's line break may be missing (it shared with the next client).
  local merged
  merged=$(perl -e '
    local $/;
    open my $e, "<", $ARGV[0] or die; my @clients = split /\0/, <$e>, -1; pop @clients;
    open my $o, "<", $ARGV[1] or die; my $out = <$o>;
    my ($at, $empty) = (0, 0);
    for my $i (0 .. $#clients) {
      my $want = $clients[$i] . "\r\n";
      if ($clients[$i] eq "" && substr($out, $at, 2) ne "\r\n") { $empty++; next; }
      if (substr($out, $at, length $want) ne $want) {
        printf "client %d: expected \"%s\", printed \"%s\"\n", $i + 1, substr($want, 0, 60) =~ s/\r/\\r/gr =~ s/\n/\\n/gr,
          substr($out, $at, 60) =~ s/\r/\\r/gr =~ s/\n/\\n/gr;
        exit 1;
      }
      $at += length $want;
    }
    if ($at != length $out) { printf "%d bytes printed after the last client\n", length($out) - $at; exit 1; }
    print "$empty\n";
  ' "$WORK/clients" "$WORK/out") || fail "$kind clients$([ "$3" -gt 0 ] && echo " beside $3 spinners"): $merged"
  note "ok: $count $kind clients$([ "$3" -gt 0 ] && echo " beside $3 spinning processes") in ${elapsed} ms," \
    "none shared ($merged empty ones gave their line break to the next), peak RSS ${rss} kB"
}

run_phase process "$clients" 0
run_phase builtin "$clients" 0
run_phase builtin "$(full && echo 2000 || echo 300)" "$(getconf _NPROCESSORS_ONLN)"
