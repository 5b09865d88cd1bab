// Notices of the named pipes.
#include "doscalls/pipe_notice.h"

#include <unistd.h>

#include <deque>

namespace doscalls {

namespace {

void (*noticeBox)(const char*) = nullptr;
std::deque<std::string>& Queued() {
  static std::deque<std::string> queued;
  return queued;
}
// Set while the loop in ShowPipeNotices runs, so a nested call made from inside a box returns at
// once.
bool showing = false;

}  // namespace

void PipeSay(const std::string& line) {
  const std::string text = line + "\n";
  for (size_t at = 0; at < text.size();) {
    // A write may take only part of the text; the next pass resumes at the first unwritten byte.
    const ssize_t n = write(STDERR_FILENO, text.data() + at, text.size() - at);
    if (n <= 0) break;  // nowhere else to say it
    at += static_cast<size_t>(n);
  }
}

void SetPipeNoticeBox(void (*show)(const char* text)) { noticeBox = show; }

bool pipeNoticesQueued = false;

void QueuePipeNotice(const std::string& text) {
  // With no box set the text is dropped, not kept for one set later.
  if (!noticeBox) return;
  Queued().push_back(text);
  pipeNoticesQueued = true;
}

void ShowPipeNotices() {
  if (showing || !noticeBox) return;
  showing = true;
  while (!Queued().empty()) {
    // Copied and popped before the call; a notice queued meanwhile is shown by this same loop.
    const std::string text = Queued().front();
    Queued().pop_front();
    noticeBox(text.c_str());
  }
  pipeNoticesQueued = false;
  showing = false;
}

}  // namespace doscalls
