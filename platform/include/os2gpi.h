// PM graphics (PMGPI): fonts, colours and text output in presentation spaces.
// Fonts come from fontconfig and are rendered by FreeType (platform/pmgpi).
#pragma once

#include "os2def.h"

// Colour indexes.
#define CLR_FALSE (-5)
#define CLR_TRUE (-4)
// The negative indexes are special values and the ones from 0 up are palette entries, so a colour
// has to stay in a signed LONG: held in a ULONG, -3 becomes 4294967293.
#define CLR_DEFAULT (-3)
#define CLR_WHITE (-2)
#define CLR_BLACK (-1)
#define CLR_BACKGROUND 0
#define CLR_BLUE 1
#define CLR_RED 2
#define CLR_PINK 3
#define CLR_GREEN 4
#define CLR_CYAN 5
#define CLR_YELLOW 6
#define CLR_NEUTRAL 7
#define CLR_DARKGRAY 8
#define CLR_DARKBLUE 9
#define CLR_DARKRED 10
#define CLR_DARKPINK 11
#define CLR_DARKGREEN 12
#define CLR_DARKCYAN 13
#define CLR_BROWN 14
#define CLR_PALEGRAY 15

#define GPI_ERROR 0L
#define GPI_OK 1L

// The limit counts bytes and includes any terminating zero, so a face name of at most 31
// characters fits with its terminator.
#define FACESIZE 32

// Font types (FONTMETRICS fsType).
#define FM_TYPE_FIXED 0x0001
#define FM_TYPE_LICENSED 0x0002
#define FM_TYPE_KERNING 0x0004
#define FM_TYPE_DBCS 0x0010
// This value contains the FM_TYPE_DBCS bit (0x0018 & 0x0010 is 0x0010), so a test for DBCS alone
// also matches an MBCS font. Compare the masked value to tell them apart.
#define FM_TYPE_MBCS 0x0018
#define FM_TYPE_64K 0x8000
// A flag of fsDefn, not of fsType, where the same bit 0x0001 means FM_TYPE_FIXED.
#define FM_DEFN_OUTLINE 0x0001

typedef struct _FONTMETRICS {
  CHAR szFamilyname[FACESIZE];
  CHAR szFacename[FACESIZE];
  USHORT idRegistry;
  USHORT usCodePage;
  LONG lEmHeight;
  LONG lXHeight;
  LONG lMaxAscender;
  LONG lMaxDescender;
  LONG lLowerCaseAscent;
  LONG lLowerCaseDescent;
  LONG lInternalLeading;
  LONG lExternalLeading;
  LONG lAveCharWidth;
  LONG lMaxCharInc;
  LONG lEmInc;
  LONG lMaxBaselineExt;
  SHORT sCharSlope;
  SHORT sInlineDir;
  SHORT sCharRot;
  USHORT usWeightClass;
  USHORT usWidthClass;
  SHORT sXDeviceRes;
  SHORT sYDeviceRes;
  SHORT sFirstChar;
  SHORT sLastChar;
  SHORT sDefaultChar;
  SHORT sBreakChar;
  SHORT sNominalPointSize;
  SHORT sMinimumPointSize;
  SHORT sMaximumPointSize;
  USHORT fsType;
  USHORT fsDefn;
  USHORT fsSelection;
  USHORT fsCapabilities;
  LONG lSubscriptXSize;
  LONG lSubscriptYSize;
  LONG lSubscriptXOffset;
  LONG lSubscriptYOffset;
  LONG lSuperscriptXSize;
  LONG lSuperscriptYSize;
  LONG lSuperscriptXOffset;
  LONG lSuperscriptYOffset;
  LONG lUnderscoreSize;
  LONG lUnderscorePosition;
  LONG lStrikeoutSize;
  LONG lStrikeoutPosition;
  SHORT sKerningPairs;
  SHORT sFamilyClass;
  LONG lMatch;
  LONG FamilyNameAtom;
  LONG FaceNameAtom;
} FONTMETRICS, *PFONTMETRICS;

typedef struct _FATTRS {
  USHORT usRecordLength;
  USHORT fsSelection;
  LONG lMatch;
  CHAR szFacename[FACESIZE];
  USHORT idRegistry;
  USHORT usCodePage;
  LONG lMaxBaselineExt;
  LONG lAveCharWidth;
  USHORT fsType;
  USHORT fsFontUse;
} FATTRS, *PFATTRS;
static_assert(sizeof(FATTRS) == 56, "FATTRS is 56 bytes");

// FATTRS fsSelection: the face's variants and the lines drawn with it.
#define FATTR_SEL_ITALIC 0x0001
#define FATTR_SEL_UNDERSCORE 0x0002
#define FATTR_SEL_STRIKEOUT 0x0010
#define FATTR_SEL_BOLD 0x0020

// GpiCreateLogColorTable formats: LCOLF_RGB makes colours plain 0xRRGGBB
// values (the negative CLR_ indexes keep their meaning).
#define LCOL_RESET 0x0001
#define LCOLF_DEFAULT 0
#define LCOLF_RGB 3

#define QF_PUBLIC 0x0001
#define QF_PRIVATE 0x0002

#define FONT_DEFAULT 1
#define FONT_MATCH 2
#define LCID_DEFAULT 0

// Exactly eight bytes: an eight-character name leaves no room for a terminating zero, so the field
// must not be treated as a C string.
typedef struct _STR8 {
  CHAR str[8];
} STR8, *PSTR8;

// Fills up to *pcFonts records (pcFonts is in and out) and returns how many
// fonts remain unreturned; with *pcFonts 0 it returns how many there are.
LONG GpiQueryFonts(HPS hps, ULONG flOptions, PCSZ pszFacename, PLONG pcFonts, LONG lMetricsLength,
                   PFONTMETRICS afmMetrics);
LONG GpiCreateLogFont(HPS hps, const STR8* pName, LONG lLcid, const FATTRS* pfat);
BOOL GpiSetCharSet(HPS hps, LONG llcid);
BOOL GpiDeleteSetId(HPS hps, LONG lLcid);
BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics);
BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount, const LONG* alTable);
BOOL GpiSetColor(HPS hps, LONG lColor);
BOOL GpiSetBackColor(HPS hps, LONG lColor);
LONG GpiCharStringAt(HPS hps, const POINTL* pptlPoint, LONG lCount, PCSZ pchString);
LONG GpiCharString(HPS hps, LONG lCount, PCSZ pchString);
BOOL GpiMove(HPS hps, const POINTL* pptlPoint);
