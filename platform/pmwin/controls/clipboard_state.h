// The clipboard as the layer's own controls use it (the entry field's cut,
// copy and paste): plain text in and out, through the same store the program
// reaches with WinOpenClipbrd and friends.
#pragma once

#include <string>

// The CF_TEXT text on the clipboard; false when there is none.
bool ClipboardText(std::string* text);
// Replaces the clipboard's contents with a new CF_TEXT block holding `text`.
bool ClipboardSetText(const std::string& text);
// Empties the store and closes it, whoever had it open (between tests).
void ClipboardResetForTests();
