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

USHORT KeyFromCharMessage(MPARAM mp1, MPARAM mp2);
MRESULT MainClientChar(HWND window, MPARAM mp1, MPARAM mp2);
void QueueKey(USHORT key, UCHAR scan);
bool KeyReady();
int TakeKey(UCHAR* scan);

int ReadLine(ConsoleRecord* console, char* buffer, int size);
int KeyWaiting(ConsoleRecord* console);
int GetKey(ConsoleRecord* console);
int GetKeyEcho(ConsoleRecord* console);
int EditInputLine(ConsoleRecord* console, char* buffer, int size);
