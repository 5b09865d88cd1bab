// Latency from a client's write into the FIFO to the text on the relay's
// output: the relay (no display) runs with its standard output on a terminal,
// so each line is passed on at its end; one client writes a short line every
// few milliseconds and the time until the line is read from the terminal is
// taken. Prints the median and the 99th percentile.
//
//   relay_latency [SAMPLES]     (default 2000; the binary is $VELLIX_BUILD_DIR/vellix)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool ReadLine(int fd, int timeoutMillis) {
  char c;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMillis) <= 0) return false;
    if (read(fd, &c, 1) != 1) return false;
    if (c == '\n') return true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int samples = argc > 1 ? std::atoi(argv[1]) : 2000;
  const char* build = std::getenv("VELLIX_BUILD_DIR");
  const std::string vellix = std::string(build ? build : "build") + "/vellix";
  char dir[] = "/tmp/vellix-bench-XXXXXX";
  const std::string work = mkdtemp(dir);
  const std::string fifo = work + "/pipe/VELLIX";
  setenv("OS2_PIPE_DIR", (work + "/pipe").c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("OS2_DISPLAY");

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  grantpt(master);
  unlockpt(master);
  const std::string slave = ptsname(master);
  const pid_t relay = fork();
  if (relay == 0) {
    const int terminal = open(slave.c_str(), O_RDWR);
    const int null = open("/dev/null", O_WRONLY);
    dup2(terminal, 1);
    dup2(null, 2);
    execl(vellix.c_str(), "vellix", nullptr);
    _exit(127);
  }
  struct stat st;
  for (int i = 0; i < 500 && stat(fifo.c_str(), &st) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int client = open(fifo.c_str(), O_WRONLY);
  if (client < 0) {
    std::printf("relay_latency: could not open %s\n", fifo.c_str());
    kill(relay, SIGKILL);
    return 1;
  }
  std::vector<double> micros;
  micros.reserve(samples);
  int lost = 0;
  for (int i = 0; i < samples; ++i) {
    // Long enough apart that the relay has gone back to sleep in between.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::string line = "sample " + std::to_string(i) + "\n";
    const auto start = Clock::now();
    if (write(client, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    if (!ReadLine(master, 2000)) {
      ++lost;
      continue;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  close(client);
  kill(relay, SIGTERM);
  waitpid(relay, nullptr, 0);
  std::string command = "rm -rf '" + work + "'";
  if (std::system(command.c_str()) != 0) std::printf("relay_latency: could not remove %s\n", work.c_str());
  if (micros.empty()) {
    std::printf("relay_latency: no line came back\n");
    return 1;
  }
  std::sort(micros.begin(), micros.end());
  const double median = micros[micros.size() / 2];
  const double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  std::printf(
      "relay_latency: client write to relay output over %zu lines: median %.0f us, p99 %.0f us, max %.0f us%s\n",
      micros.size(), median, p99, micros.back(), lost ? (" (" + std::to_string(lost) + " lost)").c_str() : "");
  return 0;
}
