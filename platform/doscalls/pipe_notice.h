// What the named pipes say about their place: a line on standard error, and
// for what cannot be repaired also a box, once a window layer with a display
// has offered to show one (nobody reads standard error in a window).
#pragma once

#include <string>

namespace doscalls {

void PipeSay(const std::string& line);

// The window layer's box: `show` is called with the text, outside any other
// pipe call, and returns when the user has dismissed it.
void SetPipeNoticeBox(void (*show)(const char* text));
// Queues `text` for a box; shown by ShowPipeNotices.
void QueuePipeNotice(const std::string& text);
// Shows the queued boxes one after another (a box shown meanwhile queues).
void ShowPipeNotices();
extern bool pipeNoticesQueued;

}  // namespace doscalls
