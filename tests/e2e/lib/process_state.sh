# What a process of the tests is doing, read from /proc. Sourced, not run.

# True while process $1 sleeps in poll(2) on more than one descriptor: the program's idle wait. For the
# program that means it has nothing left to do: every client that has ended left its bytes and its hang-up
# on descriptors it polls, and poll does not sleep while any of them is ready, so a sleeping program has
# taken all of them. Xlib waits for a reply from the server in a poll of its one connection: not idle.
asleep_in_poll() {
  local state wchan call
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ "$state" = S ] || return 1
  # The system call it sleeps in and the number of descriptors it polls
  # (poll or ppoll on x86-64: numbers 7 and 271, the second argument).
  call=$(cut -d' ' -f1,3 "/proc/$1/syscall" 2>/dev/null)
  case "$call" in
    "7 "* | "271 "*) [ $((${call#* })) -ge 2 ]; return ;;
    [0-9]*) return 1 ;;
  esac
  # Without that file, the wait channel alone.
  wchan=$(cat "/proc/$1/wchan" 2>/dev/null)
  case "$wchan" in *poll*) return 0 ;; esac
  return 1
}
