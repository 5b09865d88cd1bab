// The layout report's file: opened once when the setting names one, each
// window's lines appended with one write.
#include "pmwin/core/layout_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// -1 until the setting is read; then the open file, or -2 for none.
int reportFd = -1;

}  // namespace

bool LayoutReporting() {
  if (reportFd == -1) {
    const char* path = getenv("OS2_LAYOUT_REPORT");
    reportFd = path && *path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -2;
    if (reportFd < 0) reportFd = -2;
  }
  return reportFd >= 0;
}

void AddLayoutLine(std::string* lines, const char* kind, const IRect& r, const std::string& label) {
  char head[96];
  snprintf(head, sizeof head, "%s\t%d\t%d\t%d\t%d\t", kind, r.x0, r.y0, r.width(), r.height());
  *lines += head;
  *lines += label;
  *lines += '\n';
}

void WriteLayoutReport(const std::string& lines) {
  if (!LayoutReporting() || lines.empty()) return;
  if (write(reportFd, lines.data(), lines.size()) < 0) reportFd = -2;
}
