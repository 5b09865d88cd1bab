// Keyboard input: WM_CHAR handling of the main client, the key queue, the
// break keys and the console read operations with their line editor.
#pragma once

#include "console/console_record.h"

enum : int { KEY_QUEUE_SLOTS = 32 };

struct KeyQueueData {
  UCHAR keys[KEY_QUEUE_SLOTS];
  UCHAR scans[KEY_QUEUE_SLOTS];
  int writeIndex;
  int readIndex;
};
extern KeyQueueData KeyQueue;

// The key a WM_CHAR stands for: its virtual key (Space excepted), else the
// low byte of its character.
USHORT KeyFromCharMessage(MPARAM mp1, MPARAM mp2);
// The main client's WM_CHAR: Break and Ctrl+C raise their signals, a copy key
// copies the selection, scrolling keys move the view while no input is read,
// every other key goes into the key queue.
MRESULT MainClientChar(HWND window, MPARAM mp1, MPARAM mp2);
// Adds the key's low byte and its scan code to the queue; a full queue drops it.
void QueueKey(USHORT key, UCHAR scan);
// True when a key is queued, after running the message pump once if none was.
bool KeyReady();
// Takes the oldest queued key, its scan code into scan when given (the queue
// must not be empty).
int TakeKey(UCHAR* scan);

// The hook table's read operations; each makes the console active and gives
// 0 without a console.
// A line edited on the console: its bytes, then CR LF when they fit, and the
// terminator, into buffer; gives the count of bytes before the terminator.
int ReadLine(ConsoleRecord* console, char* buffer, int size);
// 1 when a key is waiting (after running the pump once), else 0.
int KeyWaiting(ConsoleRecord* console);
// Waits for a key and takes it; a key above 128 comes back less 128.
int GetKey(ConsoleRecord* console);
// GetKey, and the key written to the console (a carriage return as a line feed).
int GetKeyEcho(ConsoleRecord* console);
// Edits a line of at most size - 1 characters with echo (cursor keys, Insert,
// Delete, Backspace, Ctrl+V for a literal key) until Enter, then ends it on
// the console; the text, terminated, in buffer, and its length.
int EditInputLine(ConsoleRecord* console, char* buffer, int size);
