# What a process of the tests is doing, read from /proc. Sourced, not run.

# True while process $1 sleeps in poll(2). For the program that means it has nothing left to do: every
# client that has ended left its bytes and its hang-up on descriptors it polls, and poll does not sleep
# while any of them is ready, so a sleeping program has taken all of them.
asleep_in_poll() {
  local state wchan syscall
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ "$state" = S ] || return 1
  wchan=$(cat "/proc/$1/wchan" 2>/dev/null)
  case "$wchan" in *poll*) return 0 ;; esac
  # Where the kernel hides wait channels: the system call it sleeps in
  # (poll or ppoll on x86-64).
  syscall=$(cut -d' ' -f1 "/proc/$1/syscall" 2>/dev/null)
  [ "$syscall" = 7 ] || [ "$syscall" = 271 ]
}
