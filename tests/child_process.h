// Test support: runs a piece of a test in a forked child, so that process-wide
// state (the predefined streams, exit, signals) starts fresh and a call that
// ends the process can be watched from outside.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

struct ChildResult {
  bool exited = false;  // ended by exit (not by a signal or the time limit)
  int exitCode = -1;
  int signal = 0;
  std::string out;  // what the child wrote to handles 1 and 2
  std::string err;
};

inline std::string ReadWholeFile(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
  }
  return text;
}

// The process's address space now (VmSize), for a limit a little above it.
inline long AddressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kb = 0;
  while (status >> key) {
    if (key == "VmSize:") {
      status >> kb;
      break;
    }
  }
  return kb * 1024;
}

// Handles 1 and 2 of the child are files, read back when it has ended. The
// body may replace them (dup2) before it first writes. A body that returns
// ends the child with exit code 0; one still running after the time limit is
// killed.
inline ChildResult RunInChild(const std::function<void()>& body, int secondsLimit = 20) {
  std::string outPathTemplate = testing::TempDir() + "vellix-child-out-XXXXXX";
  char* outPath = outPathTemplate.data();
  std::string errPathTemplate = testing::TempDir() + "vellix-child-err-XXXXXX";
  char* errPath = errPathTemplate.data();
  const int out = mkstemp(outPath);
  const int err = mkstemp(errPath);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    body();
    _exit(0);
  }
  close(out);
  close(err);
  ChildResult result;
  int status = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(secondsLimit);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.exited = WIFEXITED(status);
  result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.out = ReadWholeFile(outPath);
  result.err = ReadWholeFile(errPath);
  unlink(outPath);
  unlink(errPath);
  return result;
}

// A marker written straight to handle 2, bypassing every stream.
inline void Mark(const std::string& text) { [[maybe_unused]] ssize_t n = write(2, text.data(), text.size()); }
