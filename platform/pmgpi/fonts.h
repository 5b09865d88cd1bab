// Fonts: the public fonts found through fontconfig (a monospace face at
// several em heights, fixed pitch, and a proportional face for the window
// chrome), rendered by FreeType, anti-aliased and cached.
#pragma once

#include "os2gpi.h"

struct FontFace;

// The public font list, in the order GpiQueryFonts reports it.
int FontCount();
const FontFace* FontAt(int index);
const FontFace* FontByMatch(LONG match);  // none for an unknown match number
const FontFace* FontByName(const char* facename, LONG maxBaselineExt);
// The proportional face the window chrome (title bars, menus, dialogs) uses.
const FontFace* SystemFont();
void FontMetrics(const FontFace* font, FONTMETRICS* metrics);
int FontAscent(const FontFace* font);
int FontHeight(const FontFace* font);  // lMaxBaselineExt
int FontTextWidth(const FontFace* font, const char* bytes, int count);
