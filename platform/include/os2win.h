// The Presentation Manager window layer (PMWIN): anchor block, message queue,
// windows, frames and frame controls, menus, scroll bars, painting, cursor and
// pointer, dialogs, message boxes and the clipboard. Implemented in
// platform/pmwin over the display drivers of platform/display.
#pragma once

#include "os2def.h"

// This is a function type, not a pointer, so it can declare a window procedure ahead of its
// definition; PFNWP is the pointer that class registration and dialogs take.
typedef MRESULT(EXPENTRY FNWP)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
typedef FNWP* PFNWP;

// --- special windows ----------------------------------------------------------
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
// HWND_TOP and HWND_BOTTOM are places in the sibling order for hwndInsertBehind, not windows.
// These small values are reserved, so a real window handle must never equal one of them.
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

// --- messages -----------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_ENABLE 0x0004
#define WM_SHOW 0x0005
#define WM_MOVE 0x0006
#define WM_SIZE 0x0007
#define WM_ADJUSTWINDOWPOS 0x0008
#define WM_CALCVALIDRECTS 0x0009
#define WM_SETWINDOWPARAMS 0x000A
#define WM_QUERYWINDOWPARAMS 0x000B
#define WM_HITTEST 0x000C
#define WM_ACTIVATE 0x000D
#define WM_SETFOCUS 0x000F
#define WM_SETSELECTION 0x0010
#define WM_COMMAND 0x0020
#define WM_SYSCOMMAND 0x0021
#define WM_HELP 0x0022
#define WM_PAINT 0x0023
#define WM_TIMER 0x0024
#define WM_CLOSE 0x0029
#define WM_QUIT 0x002A
#define WM_CONTROL 0x0030
#define WM_VSCROLL 0x0031
#define WM_HSCROLL 0x0032
#define WM_INITMENU 0x0033
#define WM_MENUSELECT 0x0034
#define WM_MENUEND 0x0035
#define WM_INITDLG 0x003B
#define WM_FOCUSCHANGE 0x0045
#define WM_WINDOWPOSCHANGED 0x0055
#define WM_MOUSEMOVE 0x0070
#define WM_BUTTON1DOWN 0x0071
#define WM_BUTTON1UP 0x0072
#define WM_BUTTON1DBLCLK 0x0073
#define WM_BUTTON2DOWN 0x0074
#define WM_BUTTON2UP 0x0075
#define WM_BUTTON2DBLCLK 0x0076
#define WM_BUTTON3DOWN 0x0077
#define WM_BUTTON3UP 0x0078
#define WM_BUTTON3DBLCLK 0x0079
#define WM_CHAR 0x007A
#define WM_UPDATEFRAME 0x0042
#define WM_QUERYTRACKINFO 0x0047
#define WM_SETICON 0x0043
#define WM_QUERYICON 0x0044
// SHORT1FROMMP gives an unsigned value, so the receiver must cast it to SHORT to keep the
// direction: three lines down travels as 0xFFFD and would otherwise read as 65533 lines.
#define WM_MOUSEWHEEL 0x0080  // ours: mp2 low short = lines (+ up, - down)
#define WM_USER 0x1000

// --- WM_CHAR ------------------------------------------------------------------
// mp1: low 16 bits KC_ flags, then the repeat count (8 bits), then the scan code
// (top 8 bits). mp2: low 16 bits the character, high 16 bits the virtual key.
#define KC_CHAR 0x0001
// As an example of the packing, a character with a scan code (KC_CHAR | KC_SCANCODE = 0x0005),
// repeat count 1 and scan code 0x1E make mp1 0x1E010005. SHORT1FROMMP gives the flags, CHAR3FROMMP
// the count and CHAR4FROMMP the scan code.
#define KC_VIRTUALKEY 0x0002
#define KC_SCANCODE 0x0004
#define KC_SHIFT 0x0008
#define KC_CTRL 0x0010
#define KC_ALT 0x0020
// Press and release arrive as the same WM_CHAR message, so a handler that ignores this flag acts
// twice for one keystroke.
#define KC_KEYUP 0x0040
#define KC_PREVDOWN 0x0080
#define KC_LONEKEY 0x0100
#define KC_DEADKEY 0x0200
#define KC_COMPOSITE 0x0400
#define KC_INVALIDCOMP 0x0800
#define KC_TOGGLE 0x1000
#define KC_INVALIDCHAR 0x2000

// These codes are a numbering of their own, not ASCII: VK_TAB is 0x06 while a tab character is
// 0x09. They are meaningful in mp2 when KC_VIRTUALKEY is set in mp1.
#define VK_BUTTON1 0x01
#define VK_BUTTON2 0x02
#define VK_BUTTON3 0x03
#define VK_BREAK 0x04
#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_BACKTAB 0x07
#define VK_NEWLINE 0x08
#define VK_SHIFT 0x09
#define VK_CTRL 0x0A
#define VK_ALT 0x0B
#define VK_ALTGRAF 0x0C
#define VK_PAUSE 0x0D
#define VK_CAPSLOCK 0x0E
#define VK_ESC 0x0F
#define VK_SPACE 0x10
#define VK_PAGEUP 0x11
#define VK_PAGEDOWN 0x12
#define VK_END 0x13
#define VK_HOME 0x14
#define VK_LEFT 0x15
#define VK_UP 0x16
#define VK_RIGHT 0x17
#define VK_DOWN 0x18
#define VK_PRINTSCRN 0x19
#define VK_INSERT 0x1A
#define VK_DELETE 0x1B
#define VK_SCRLLOCK 0x1C
#define VK_NUMLOCK 0x1D
#define VK_ENTER 0x1E
#define VK_SYSRQ 0x1F
// The function keys are consecutive, so key n is VK_F1 + n - 1: F12 is 0x20 + 11 = 0x2B. Pressed
// without a character, F1 gives an mp2 of 0x00200000.
#define VK_F1 0x20
#define VK_F2 0x21
#define VK_F3 0x22
#define VK_F4 0x23
#define VK_F5 0x24
#define VK_F6 0x25
#define VK_F7 0x26
#define VK_F8 0x27
#define VK_F9 0x28
#define VK_F10 0x29
#define VK_F11 0x2A
#define VK_F12 0x2B

// --- mouse messages -----------------------------------------------------------
// mp1: x in the low short, y in the high short (window coordinates);
// mp2: low short the hit-test result, high short the KC_ flags.

// --- window styles ------------------------------------------------------------
#define WS_VISIBLE 0x80000000UL
#define WS_DISABLED 0x40000000UL
#define WS_CLIPCHILDREN 0x20000000UL
#define WS_CLIPSIBLINGS 0x10000000UL
#define WS_PARENTCLIP 0x08000000UL
#define WS_SAVEBITS 0x04000000UL
#define WS_SYNCPAINT 0x02000000UL
#define WS_MINIMIZED 0x01000000UL
#define WS_MAXIMIZED 0x00800000UL
#define WS_ANIMATE 0x00400000UL
// The generic window styles keep to the upper 16 bits. The lower 16 are left to the window's
// class, which is why BS_, ES_, SS_, LS_ and SBS_ values reuse the same small numbers and can be
// combined with WS_ bits in one style word.
#define WS_GROUP 0x00010000UL
#define WS_TABSTOP 0x00020000UL
#define WS_MULTISELECT 0x00040000UL

// Class styles
#define CS_MOVENOTIFY 0x00000001UL
#define CS_SIZEREDRAW 0x00000004UL
#define CS_HITTEST 0x00000008UL
#define CS_PUBLIC 0x00000010UL
#define CS_FRAME 0x00000020UL
// From here to CS_SYNCPAINT the class styles have the same bit values as the WS_ styles of those
// names, so they can be merged into a window's style without translation.
#define CS_CLIPCHILDREN 0x20000000UL
#define CS_CLIPSIBLINGS 0x10000000UL
#define CS_PARENTCLIP 0x08000000UL
#define CS_SAVEBITS 0x04000000UL
#define CS_SYNCPAINT 0x02000000UL

// Frame styles
#define FS_ICON 0x00000001UL
// FS_ and FCF_ names that look alike have different bits: FS_ACCELTABLE is 0x0002, which as a
// creation flag is FCF_SYSMENU. FS_ values go into a frame's style, FCF_ values into the creation
// flags of WinCreateStdWindow.
#define FS_ACCELTABLE 0x00000002UL
#define FS_SHELLPOSITION 0x00000004UL
#define FS_TASKLIST 0x00000008UL
#define FS_NOBYTEALIGN 0x00000010UL
#define FS_NOMOVEWITHOWNER 0x00000020UL
#define FS_SYSMODAL 0x00000040UL
#define FS_DLGBORDER 0x00000080UL
#define FS_BORDER 0x00000100UL
#define FS_SCREENALIGN 0x00000200UL
#define FS_MOUSEALIGN 0x00000400UL
#define FS_SIZEBORDER 0x00000800UL

// Frame creation flags
#define FCF_TITLEBAR 0x00000001UL
#define FCF_SYSMENU 0x00000002UL
#define FCF_MENU 0x00000004UL
#define FCF_SIZEBORDER 0x00000008UL
#define FCF_MINBUTTON 0x00000010UL
#define FCF_MAXBUTTON 0x00000020UL
// The union of FCF_MINBUTTON and FCF_MAXBUTTON (0x10 | 0x20). A non-zero result of masking with it
// means at least one button; both need the masked value to equal 0x30.
#define FCF_MINMAX 0x00000030UL
#define FCF_VERTSCROLL 0x00000040UL
#define FCF_HORZSCROLL 0x00000080UL
#define FCF_DLGBORDER 0x00000100UL
#define FCF_BORDER 0x00000200UL
#define FCF_SHELLPOSITION 0x00000400UL
#define FCF_TASKLIST 0x00000800UL
#define FCF_NOBYTEALIGN 0x00001000UL
#define FCF_NOMOVEWITHOWNER 0x00002000UL
#define FCF_ICON 0x00004000UL
#define FCF_ACCELTABLE 0x00008000UL
#define FCF_SYSMODAL 0x00010000UL
#define FCF_SCREENALIGN 0x00020000UL
#define FCF_MOUSEALIGN 0x00040000UL
// 0x003F is title bar, system menu, menu, sizing border and both buttons; 0x0C00 adds shell
// position and task list; 0xC000 adds icon and accelerator table. Scroll bars (0x40 and 0x80) are
// not included and have to be added by the caller.
#define FCF_STANDARD 0x0000CC3FUL

// Frame control ids
#define FID_SYSMENU 0x8002
// Ids for WinWindowFromID on a frame: WinWindowFromID(frame, FID_CLIENT) finds its client. An
// application's own child windows of a frame should keep clear of these values, or the lookup
// becomes ambiguous.
#define FID_TITLEBAR 0x8003
#define FID_MINMAX 0x8004
#define FID_MENU 0x8005
#define FID_VERTSCROLL 0x8006
#define FID_HORZSCROLL 0x8007
#define FID_CLIENT 0x8008

// Predefined window classes: the low 16 bits are the class index.
#define WC_FRAME ((PSZ)(uintptr_t)0xffff0001U)
// These are numbers dressed as string pointers and must not be dereferenced. A function taking a
// class name has to recognise the 0xffff upper half first; the index is then the low half, here 2.
// The U suffix keeps the value from being sign-extended on 64-bit systems.
#define WC_COMBOBOX ((PSZ)(uintptr_t)0xffff0002U)
#define WC_BUTTON ((PSZ)(uintptr_t)0xffff0003U)
#define WC_MENU ((PSZ)(uintptr_t)0xffff0004U)
#define WC_STATIC ((PSZ)(uintptr_t)0xffff0005U)
#define WC_ENTRYFIELD ((PSZ)(uintptr_t)0xffff0006U)
#define WC_LISTBOX ((PSZ)(uintptr_t)0xffff0007U)
#define WC_SCROLLBAR ((PSZ)(uintptr_t)0xffff0008U)
#define WC_TITLEBAR ((PSZ)(uintptr_t)0xffff0009U)

// --- window queries -----------------------------------------------------------
#define QW_NEXT 0
#define QW_PREV 1
#define QW_TOP 2
#define QW_BOTTOM 3
// Parent and owner are separate relations: the parent gives a window its place and clips it, while
// the owner receives its notifications. A menu or control may have different windows for the two.
#define QW_OWNER 4
#define QW_PARENT 5
#define QW_NEXTTOP 6
#define QW_PREVTOP 7
#define QW_FRAMEOWNER 8

// Indexes from 0 up are byte offsets into the extra storage asked for with cbWindowData at class
// registration, whereas negative ones name words that the window system itself keeps.
#define QWL_USER 0
#define QWL_STYLE (-2)
// The id is a 16-bit word, so this index belongs to WinQueryWindowUShort; its neighbours go with
// the ULong calls.
#define QWS_ID (-1)

// --- positions ----------------------------------------------------------------
#define SWP_SIZE 0x0001
// WinSetWindowPos uses an argument only when its flag is given: x and y with SWP_MOVE, cx and cy
// with SWP_SIZE, hwndInsertBehind with SWP_ZORDER. Passing zeros without the flag therefore does
// not move or shrink the window.
#define SWP_MOVE 0x0002
#define SWP_ZORDER 0x0004
#define SWP_SHOW 0x0008
#define SWP_HIDE 0x0010
#define SWP_NOREDRAW 0x0020
#define SWP_NOADJUST 0x0040
#define SWP_ACTIVATE 0x0080
#define SWP_DEACTIVATE 0x0100
#define SWP_EXTSTATECHANGE 0x0200
#define SWP_MINIMIZE 0x0400
#define SWP_MAXIMIZE 0x0800
#define SWP_RESTORE 0x1000
#define SWP_FOCUSACTIVATE 0x2000
#define SWP_FOCUSDEACTIVATE 0x4000
#define SWP_NOAUTOCLOSE 0x8000

// The members run cy, cx, y, x, the reverse of the x, y, cx, cy arguments of WinSetWindowPos. Fill
// them by name, since an initialiser list in argument order would swap position and size.
typedef struct _SWP {
  ULONG fl;
  LONG cy;
  LONG cx;
  LONG y;
  LONG x;
  HWND hwndInsertBehind;
  HWND hwnd;
  ULONG ulReserved1;
  ULONG ulReserved2;
} SWP, *PSWP;

// --- the queue ----------------------------------------------------------------
typedef struct _QMSG {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
  // A 32-bit millisecond count wraps after about 49.7 days. Compare two times by unsigned
  // subtraction, later minus earlier, which stays right across the wrap.
  ULONG time;
  POINTL ptl;
  ULONG reserved;
} QMSG, *PQMSG;

#define PM_REMOVE 0x0001
// This is zero, so it cannot be tested as a bit; the absence of PM_REMOVE is what leaves the
// message in the queue.
#define PM_NOREMOVE 0x0000

HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast, ULONG fl);
// Blocks (in the idle wait) until a message is there; FALSE for WM_QUIT.
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
// What the queue holds: the QS_ flags in both halves of the result.
#define QS_KEY 0x0001
#define QS_MOUSEBUTTON 0x0002
#define QS_MOUSEMOVE 0x0004
#define QS_MOUSE 0x0006
#define QS_TIMER 0x0008
#define QS_PAINT 0x0010
#define QS_POSTMSG 0x0020
ULONG WinQueryQueueStatus(HWND hwndDesktop);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
// Ours: a program that holds drawing back between frames gives the function
// that carries it out, TRUE when there was some. The window layer calls it
// before it looks for the paints of a frame, before WinGetMsg hands out a
// message, before WinQueryQueueStatus answers, before a frame is composed
// and before the idle wait sleeps, so that every frame, paint and message finds the drawing done; drawing carried out
// counts, as a paint would, as the program being busy. NULL takes it away.
typedef BOOL (*PFNHELDDRAWING)(void);
void WinSetHeldDrawingHook(PFNHELDDRAWING pfnHook);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// --- errors -------------------------------------------------------------------
// The reason the last failing Win* call gave, as severity << 16 | code; reading
// it clears it. Calls that succeed leave it as it was, so it says something
// only right after a failure. The codes are this platform's own.
typedef ULONG ERRORID;
#define SEVERITY_NOERROR 0x0000
#define SEVERITY_WARNING 0x0004
#define SEVERITY_ERROR 0x0008
#define ERRORIDERROR(id) ((USHORT)(id))
#define ERRORIDSEV(id) ((USHORT)((id) >> 16))
#define PMERR_INVALID_HWND 0x1001       // the handle is no window (or is the desktop where it may not be)
#define PMERR_NO_MSG_QUEUE 0x1002       // before WinCreateMsgQueue
#define PMERR_INVALID_PARAMETER 0x1003  // a null pointer, an empty name or an index there is not
#define PMERR_INVALID_CLASS 0x1004      // WinCreateWindow of a class not registered
#define PMERR_INSUFFICIENT_MEMORY 0x1005
#define PMERR_NO_DISPLAY 0x1006  // windows cannot be made: no display was opened
ERRORID WinGetLastError(HAB hab);

// --- windows ------------------------------------------------------------------
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData);
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams);
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle,
                        ULONG styleClient, HMODULE hmod, ULONG idResources, PHWND phwndClient);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prclDest);
HWND WinQueryWindow(HWND hwnd, LONG cmd);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner);
BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw);
BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask);
ULONG WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer);
LONG WinQueryWindowTextLength(HWND hwnd);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinUpdateWindow(HWND hwnd);
BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL WinValidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeChildren);
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndNewFocus);
HWND WinQueryFocus(HWND hwndDesktop);
BOOL WinSetActiveWindow(HWND hwndDesktop, HWND hwnd);
HWND WinQueryActiveWindow(HWND hwndDesktop);
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt);
HWND WinWindowFromPoint(HWND hwnd, PPOINTL pptl, BOOL fChildren);

#define SV_CXSCREEN 20
#define SV_CYSCREEN 21
#define SV_CXBORDER 22
#define SV_CYBORDER 23
#define SV_CXSIZEBORDER 4
#define SV_CYSIZEBORDER 5
#define SV_CYTITLEBAR 30
#define SV_CXVSCROLL 29
#define SV_CYMENU 31
#define SV_CXICON 38
#define SV_CYICON 39
#define SV_DBLCLKTIME 34  // milliseconds within which a second press is a double click
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);

// --- frames -------------------------------------------------------------------
// WM_SYSCOMMAND ids (the system menu's items).
#define SC_SIZE 0x8000
#define SC_MOVE 0x8001
#define SC_MINIMIZE 0x8002
#define SC_MAXIMIZE 0x8003
#define SC_CLOSE 0x8004
#define SC_NEXT 0x8005
#define SC_APPMENU 0x8006
#define SC_SYSMENU 0x8007
#define SC_RESTORE 0x8008

#define TBM_SETHILITE 0x01E3
#define TBM_QUERYHILITE 0x01E4

#define SPTR_ARROW 1
#define SPTR_TEXT 2
#define SPTR_WAIT 3
#define SPTR_APPICON 10
#define SPTR_ICONINFORMATION 11
#define SPTR_ICONQUESTION 12
#define SPTR_ICONERROR 13
#define SPTR_ICONWARNING 14
HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fLoad);
BOOL WinShowPointer(HWND hwndDesktop, BOOL fShow);
// The mouse capture: while a window holds it, every mouse message goes to it,
// wherever the pointer is. NULLHANDLE releases it.
BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd);
HWND WinQueryCapture(HWND hwndDesktop);
// The time, in milliseconds, of the message being dispatched.
ULONG WinQueryMsgTime(HAB hab);

// --- menus --------------------------------------------------------------------
#define MS_ACTIONBAR 0x00000001UL
#define MS_TITLEBUTTON 0x00000002UL
#define MS_VERTICALFLIP 0x00000004UL

#define MIS_TEXT 0x0001
#define MIS_BITMAP 0x0002
#define MIS_SEPARATOR 0x0004
#define MIS_OWNERDRAW 0x0008
#define MIS_SUBMENU 0x0010
#define MIS_MULTMENU 0x0020
#define MIS_SYSCOMMAND 0x0040
#define MIS_HELP 0x0080
#define MIS_STATIC 0x0100
#define MIS_BUTTONSEPARATOR 0x0200
#define MIS_BREAK 0x0400
#define MIS_BREAKSEPARATOR 0x0800

#define MIA_NODISMISS 0x0020
#define MIA_FRAMED 0x1000
#define MIA_CHECKED 0x2000
#define MIA_DISABLED 0x4000
#define MIA_HILITED 0x8000

#define MIT_END (-1)
#define MIT_NONE (-1)
#define MIT_MEMERROR (-1)
#define MIT_ERROR (-1)
#define MIT_FIRST (-2)
#define MIT_LAST (-3)

#define MM_INSERTITEM 0x0180
#define MM_DELETEITEM 0x0181
#define MM_QUERYITEM 0x0182
#define MM_SETITEM 0x0183
#define MM_QUERYITEMCOUNT 0x0184
#define MM_STARTMENUMODE 0x0185
#define MM_ENDMENUMODE 0x0186
#define MM_REMOVEITEM 0x0188
#define MM_SELECTITEM 0x0189
#define MM_QUERYSELITEMID 0x018A
#define MM_QUERYITEMTEXT 0x018B
#define MM_QUERYITEMTEXTLENGTH 0x018C
#define MM_SETITEMHANDLE 0x018D
#define MM_SETITEMTEXT 0x018E
#define MM_ITEMPOSITIONFROMID 0x018F
#define MM_ITEMIDFROMPOSITION 0x0190
#define MM_QUERYITEMATTR 0x0191
#define MM_SETITEMATTR 0x0192

// The record has no member for the item's text, which MM_INSERTITEM takes separately in mp2.
// hwndSubMenu is meaningful together with MIS_SUBMENU in afStyle.
typedef struct _MENUITEM {
  SHORT iPosition;
  USHORT afStyle;
  USHORT afAttribute;
  USHORT id;
  HWND hwndSubMenu;
  ULONG hItem;
} MENUITEM, *PMENUITEM;

HWND WinCreateMenu(HWND hwndParent, PVOID lpmt);

// --- scroll bars --------------------------------------------------------------
#define SBS_HORZ 0x0000
// SBS_HORZ is zero, so direction is decided by testing this bit; a test for SBS_HORZ would never
// succeed.
#define SBS_VERT 0x0001
#define SBS_THUMBSIZE 0x0002
#define SBS_AUTOTRACK 0x0004
#define SBS_AUTOSIZE 0x2000

#define SBM_SETSCROLLBAR 0x01A0
#define SBM_SETPOS 0x01A1
#define SBM_QUERYPOS 0x01A2
#define SBM_QUERYRANGE 0x01A3
// mp1 packs the visible amount and the total: 25 lines showing out of 100 is MPFROM2SHORT(25,
// 100), or 0x00640019. Both are 16-bit, as are slider positions, so a longer document must be
// scaled to fit.
#define SBM_SETTHUMBSIZE 0x01A6

// WM_VSCROLL: mp1 low short the scroll bar's id; mp2 low short the slider
// position, high short the command.
#define SB_LINEUP 1
#define SB_LINEDOWN 2
// The horizontal commands reuse the vertical numbers, and WM_HSCROLL or WM_VSCROLL tells the
// direction. One switch cannot list both SB_LINEUP and SB_LINELEFT, as the case labels would be
// duplicates.
#define SB_LINELEFT 1
#define SB_LINERIGHT 2
#define SB_PAGEUP 3
#define SB_PAGEDOWN 4
#define SB_PAGELEFT 3
#define SB_PAGERIGHT 4
// Reported repeatedly while the slider is dragged, with SB_SLIDERPOSITION coming at the release.
// Tracking at position 120 gives an mp2 of 0x00050078.
#define SB_SLIDERTRACK 5
#define SB_SLIDERPOSITION 6
#define SB_ENDSCROLL 7

// --- painting -----------------------------------------------------------------
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor);

#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATERGN 0x0002
LONG WinScrollWindow(HWND hwnd, LONG dx, LONG dy, const RECTL* prclScroll, const RECTL* prclClip, LHANDLE hrgnUpdate,
                     PRECTL prclUpdate, ULONG rgfsw);

// --- timers -------------------------------------------------------------------
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
// A timer repeats until stopped. It is identified by window and id together, so both must match
// those given to WinStartTimer.
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);

// --- cursor -------------------------------------------------------------------
#define CURSOR_SOLID 0x0000
#define CURSOR_HALFTONE 0x0001
#define CURSOR_FRAME 0x0002
#define CURSOR_FLASH 0x0004
// Moves the existing cursor to x, y and leaves its size and style alone, so it needs an earlier
// WinCreateCursor without this flag.
#define CURSOR_SETPOS 0x8000
BOOL WinCreateCursor(HWND hwnd, LONG x, LONG y, LONG cx, LONG cy, ULONG fs, const RECTL* prclClip);
BOOL WinShowCursor(HWND hwnd, BOOL fShow);
BOOL WinDestroyCursor(HWND hwnd);

// --- message boxes ------------------------------------------------------------
#define MB_OK 0x0000
// Each hexadecimal digit is its own field: buttons, icon, default button, then options. MB_YESNO |
// MB_ICONQUESTION | MB_DEFBUTTON2 is 0x0114. The two lowest digits hold numbers, not bits:
// MB_YESNOCANCEL (5) contains the bit of MB_YESNO (4), so mask with 0x000F and compare.
#define MB_OKCANCEL 0x0001
#define MB_RETRYCANCEL 0x0002
#define MB_ABORTRETRYIGNORE 0x0003
#define MB_YESNO 0x0004
#define MB_YESNOCANCEL 0x0005
#define MB_CANCEL 0x0006
#define MB_ENTER 0x0007
#define MB_ENTERCANCEL 0x0008
#define MB_NOICON 0x0000
#define MB_CUANOTIFICATION 0x0000
#define MB_ICONQUESTION 0x0010
#define MB_ICONEXCLAMATION 0x0020
#define MB_CUAWARNING 0x0020
#define MB_ICONASTERISK 0x0030
#define MB_ICONHAND 0x0040
#define MB_CUACRITICAL 0x0040
#define MB_QUERY MB_ICONQUESTION
#define MB_WARNING MB_CUAWARNING
#define MB_INFORMATION MB_ICONASTERISK
#define MB_CRITICAL MB_CUACRITICAL
#define MB_ERROR MB_CRITICAL
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
#define MB_HELP 0x2000
#define MB_MOVEABLE 0x4000

#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_ABORT 3
#define MBID_RETRY 4
#define MBID_IGNORE 5
#define MBID_YES 6
#define MBID_NO 7
#define MBID_HELP 8
#define MBID_ENTER 9
// The result is a ULONG, so an error is 65535 and not -1.
#define MBID_ERROR 0xffff

// Without a display the caption and text go to standard error and the result
// is MBID_OK.
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);

// --- dialogs ------------------------------------------------------------------
#define DID_OK 1
#define DID_CANCEL 2
#define DID_ERROR 0xffff

#pragma pack(push, 1)
typedef struct _DLGTITEM {
  USHORT fsItemStatus;
  USHORT cChildren;
  USHORT cchClassName;
  USHORT offClassName;
  USHORT cchText;
  USHORT offText;
  ULONG flStyle;
  SHORT x;
  SHORT y;
  SHORT cx;
  SHORT cy;
  USHORT id;
  USHORT offPresParams;
  USHORT offCtlData;
} DLGTITEM, *PDLGTITEM;

typedef struct _DLGTEMPLATE {
  USHORT cbTemplate;
  USHORT type;
  USHORT codepage;
  USHORT offadlgti;
  USHORT fsTemplateStatus;
  USHORT iItemFocus;
  USHORT coffPresParams;
  // Declared with one element but followed by as many as the template holds, so sizeof gives the
  // size for a single item; cbTemplate is the real length.
  DLGTITEM adlgti[1];
} DLGTEMPLATE, *PDLGTEMPLATE;
#pragma pack(pop)

#define DLGTEMPLATE_HEADER_SIZE 14
static_assert(sizeof(DLGTITEM) == 30, "DLGTITEM is 30 bytes");
static_assert(offsetof(DLGTEMPLATE, adlgti) == DLGTEMPLATE_HEADER_SIZE, "DLGTEMPLATE header is 14 bytes");

HWND WinCreateDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, PDLGTEMPLATE pdlgt, PVOID pCreateParams);
ULONG WinProcessDlg(HWND hwndDlg);
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText);
HWND WinWindowFromIDDlg(HWND hwndDlg, ULONG idItem);

// Static text
#define SS_TEXT 0x0001
#define SS_GROUPBOX 0x0002
#define SS_ICON 0x0003
#define SS_BITMAP 0x0004
#define SS_FGNDRECT 0x0005
#define DT_LEFT 0x0000
#define DT_CENTER 0x0100
#define DT_RIGHT 0x0200
#define DT_TOP 0x0000
#define DT_VCENTER 0x0400
#define DT_BOTTOM 0x0800
#define DT_WORDBREAK 0x4000
#define DT_MNEMONIC 0x2000

// Buttons
#define BS_PUSHBUTTON 0x0000
#define BS_CHECKBOX 0x0001
#define BS_AUTOCHECKBOX 0x0002
#define BS_RADIOBUTTON 0x0003
#define BS_AUTORADIOBUTTON 0x0004
#define BS_HELP 0x0100
#define BS_SYSCOMMAND 0x0200
#define BS_DEFAULT 0x0400
#define BS_NOPOINTERFOCUS 0x0800
#define BS_NOBORDER 0x1000
#define BS_NOCURSORSELECT 0x2000
#define BS_AUTOSIZE 0x4000
#define BM_CLICK 0x0120
#define BM_QUERYCHECK 0x0124
#define BM_SETCHECK 0x0125
#define BN_CLICKED 1
#define BM_SETDEFAULT 0x0126

// Entry fields
#define ES_LEFT 0x0000
#define ES_CENTER 0x0001
#define ES_RIGHT 0x0002
#define ES_AUTOSCROLL 0x0004
#define ES_MARGIN 0x0008
#define ES_AUTOTAB 0x0010
#define ES_READONLY 0x0020
#define ES_COMMAND 0x0040
#define ES_UNREADABLE 0x0080
#define EM_QUERYCHANGED 0x0140
#define EM_QUERYSEL 0x0141
#define EM_SETSEL 0x0142
#define EM_SETTEXTLIMIT 0x0143
#define EM_CUT 0x0144
#define EM_COPY 0x0145
#define EM_CLEAR 0x0146
#define EM_PASTE 0x0147
#define EN_SETFOCUS 0x0001
#define EN_KILLFOCUS 0x0002
#define EN_CHANGE 0x0004

// List boxes
#define LS_MULTIPLESEL 0x0001
#define LS_NOADJUSTPOS 0x0004
#define LIT_END (-1)
#define LIT_NONE (-1)
#define LIT_FIRST (-1)
#define LM_QUERYITEMCOUNT 0x0160
#define LM_INSERTITEM 0x0161
#define LM_DELETEITEM 0x0163
#define LM_SELECTITEM 0x0164
#define LM_QUERYSELECTION 0x0165
#define LM_QUERYITEMTEXT 0x0168
#define LM_DELETEALL 0x016E
#define LN_SELECT 1
#define LN_ENTER 5

// --- clipboard ----------------------------------------------------------------
#define CF_TEXT 1
#define CFI_OWNERFREE 0x0001
#define CFI_OWNERDISPLAY 0x0002
#define CFI_POINTER 0x0400
#define CFI_HANDLE 0x0200

BOOL WinOpenClipbrd(HAB hab);
// Call it between WinOpenClipbrd and WinSetClipbrdData, so that the old contents are gone before
// new data is set; WinCloseClipbrd then ends the sequence and lets others use the clipboard.
BOOL WinEmptyClipbrd(HAB hab);
// The data word is pointer-sized here (a ULONG on 32-bit OS/2): with
// CFI_POINTER it is the address of a giveable DosAllocSharedMem block, which
// belongs to the clipboard from then on.
BOOL WinSetClipbrdData(HAB hab, uintptr_t ulData, ULONG fmt, ULONG rgfFmtInfo);
// The result stays the clipboard's property: copy the text before WinCloseClipbrd and do not free
// it. Zero means that there is no data in that format.
uintptr_t WinQueryClipbrdData(HAB hab, ULONG fmt);
BOOL WinCloseClipbrd(HAB hab);
// Ours: the desktop's selection of the moment (the X PRIMARY selection, pasted by a
// middle click elsewhere): the text is copied and offered until another
// program selects something.
BOOL WinSetPrimarySelection(HAB hab, PCSZ pchText, ULONG cbText);

// --- the application's icon ---------------------------------------------------
// Ours: the icon the display shows for the application (the X window's
// _NET_WM_ICON), as PNG images of several sizes. The images are not copied:
// they must live as long as the process. Takes effect for windows the display
// opens afterwards; FALSE for an empty or malformed list.
BOOL WinSetApplicationIcon(const BYTE* const* ppbPng, const ULONG* pcbPng, ULONG cImages);
// Why no window could be made, once that has happened: PMSF_NONE (nothing
// known), PMSF_NO_DISPLAY (there is no display at all), PMSF_DISPLAY (it
// could not be opened), PMSF_MEMORY (memory ran out), PMSF_FONT (no usable
// font); the text (one line) says more. An addition of this layer.
enum : ULONG { PMSF_NONE = 0, PMSF_NO_DISPLAY = 1, PMSF_DISPLAY = 2, PMSF_MEMORY = 3, PMSF_FONT = 4 };
ULONG WinQueryStartFailure(PSZ pszText, ULONG cbText);
