// The About box's caption and text: built in, until the program sets its own.
#pragma once

// The texts the About box shows.
extern const char* AboutCaption;
extern const char* AboutText;

// Replaces the caption and, when given, the text with copies (a text may be
// set from itself); a null caption keeps the caption. Gives 1.
int SetAboutText(const char* caption, const char* text);
