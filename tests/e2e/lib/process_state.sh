# What a process of the tests is doing, read from /proc: the system call it
# sleeps in, by name. The numbers in /proc/PID/syscall differ from machine to
# machine (x86-64, arm64, ...); syscall_names, built beside the program, says
# this machine's. Where the kernel hides that file, the wait channel
# (/proc/PID/wchan) tells instead. Sourced by lib/e2e.sh, not run.

# "number name" lines, read once.
E2E_SYSCALLS=""
syscall_table() {
  if [ -z "$E2E_SYSCALLS" ]; then
    local tool
    tool=$(dirname "$VELLIX")/syscall_names
    [ -x "$tool" ] || fail "no syscall_names beside the program at $tool (built with the tests)"
    E2E_SYSCALLS=$("$tool") || fail "syscall_names failed"
  fi
}

# The name of the system call process $1 is in, and its arguments, as
# "NAME ARG1 ARG2 ..."; empty when it is in none or the file is hidden.
current_call() {
  local fields number name
  fields=$(cat "/proc/$1/syscall" 2>/dev/null) || return 0
  number=${fields%% *}
  case "$number" in '' | *[!0-9]*) return 0 ;; esac
  name=$(awk -v n="$number" '$1 == n {print $2; exit}' <<<"$E2E_SYSCALLS")
  echo "${name:-#$number} ${fields#* }"
}

sleeping() { [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = S ]; }

# True while process $1 sleeps in poll(2) on more than one descriptor: the program's idle wait. For the
# program that means it has nothing left to do: every client that has ended left its bytes and its hang-up
# on descriptors it polls, and poll does not sleep while any of them is ready, so a sleeping program has
# taken all of them. Xlib waits for a reply from the server in a poll of its one connection: not idle.
asleep_in_poll() {
  sleeping "$1" || return 1
  syscall_table
  local call
  call=$(current_call "$1")
  if [ -n "$call" ]; then
    # poll(fds, nfds, timeout) and ppoll(fds, nfds, ...): nfds second.
    set -- $call
    case "$1" in poll | ppoll) [ $(($3)) -ge 2 ]; return ;; esac
    return 1
  fi
  case "$(cat "/proc/$1/wchan" 2>/dev/null)" in *poll*) return 0 ;; esac
  return 1
}

# True while process $1 sleeps in a write into a pipe that is full.
sleeps_in_write() {
  case "$(cat "/proc/$1/wchan" 2>/dev/null)" in *pipe_write* | *pipe_wait*) return 0 ;; esac
  sleeping "$1" || return 1
  syscall_table
  case "$(current_call "$1")" in "write "* | "writev "*) return 0 ;; esac
  return 1
}

# True while process $1 sleeps in its open of a FIFO that has no reader.
sleeps_in_fifo_open() {
  case "$(cat "/proc/$1/wchan" 2>/dev/null)" in *wait_for_partner* | *fifo_open*) return 0 ;; esac
  return 1
}

# Waits until process $1 sleeps in its open of a FIFO that has no reader (a
# client waiting for its turn); fails with $2 if it ends first.
wait_waiting_in_open() {
  local pid=$1 why=$2
  in_open_or_end() { sleeps_in_fifo_open "$pid" || gone "$pid"; }
  wait_for 10 "process $pid to come to wait in its open" in_open_or_end
  alive "$pid" || fail "$why"
}

# Waits until process $1 sleeps in a write into a full pipe (a client whose
# open went through, waiting for its turn); fails with $2 if it ends first.
wait_waiting_to_write() {
  local pid=$1 why=$2
  in_write_or_end() { sleeps_in_write "$pid" || gone "$pid"; }
  wait_for 10 "process $pid to come to wait in its write" in_write_or_end
  alive "$pid" || fail "$why"
}

# Waits until the relay has taken in the client holding descriptor $1 of
# this shell: the FIFO at the path is then no longer the one it holds.
wait_taken_in() {
  taken_in() { [ "$(stat -L -c %i "/proc/$$/fd/$1")" != "$(stat -c %i "$FIFO" 2>/dev/null)" ]; }
  wait_for 10 "the relay to take in the client on descriptor $1" taken_in "$1"
}

# The bytes process $1 has read so far (of any descriptor), and whether it
# has read at least $2 more since it had read $3: text under way.
bytes_read() { awk '/^rchar:/ {print $2}' "/proc/$1/io" 2>/dev/null; }
read_more() {
  local now
  now=$(bytes_read "$1")
  [ -n "$now" ] && [ "$now" -ge $(($3 + $2)) ]
}
