// The Control Program (DOSCALLS): file handles, named pipes, process exit,
// shared memory and priority, implemented on Linux in platform/doscalls.
#pragma once

#include "os2def.h"

// --- error codes -------------------------------------------------------------
#define NO_ERROR 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_WRITE_FAULT 29
#define ERROR_INTERRUPT 95
#define ERROR_DISK_FULL 112
#define ERROR_BUFFER_OVERFLOW 111
#define ERROR_INVALID_PARAMETER 87
#define ERROR_OPEN_FAILED 110
#define ERROR_BROKEN_PIPE 109
#define ERROR_BAD_PIPE 230
#define ERROR_PIPE_BUSY 231
#define ERROR_NO_DATA 232
#define ERROR_PIPE_NOT_CONNECTED 233
#define ERROR_INVALID_NAME 123
#define ERROR_INVALID_ADDRESS 487

// --- DosOpen -----------------------------------------------------------------
// Actions reported in *pulAction.
#define FILE_EXISTED 0x0001
#define FILE_CREATED 0x0002
#define FILE_TRUNCATED 0x0003

// fsOpenFlags
#define OPEN_ACTION_FAIL_IF_NEW 0x0000
#define OPEN_ACTION_CREATE_IF_NEW 0x0010
#define OPEN_ACTION_FAIL_IF_EXISTS 0x0000
#define OPEN_ACTION_OPEN_IF_EXISTS 0x0001
#define OPEN_ACTION_REPLACE_IF_EXISTS 0x0002

// fsOpenMode
#define OPEN_ACCESS_READONLY 0x0000
#define OPEN_ACCESS_WRITEONLY 0x0001
#define OPEN_ACCESS_READWRITE 0x0002
#define OPEN_SHARE_DENYNONE 0x0040
#define OPEN_FLAGS_NOINHERIT 0x0080

#define FILE_NORMAL 0x0000

// DosQueryHType types (low byte); the network bit is 0x8000.
#define HANDTYPE_FILE 0x0000
#define HANDTYPE_DEVICE 0x0001
#define HANDTYPE_PIPE 0x0002
#define HANDTYPE_NETWORK 0x8000

APIRET DosOpen(PCSZ pszFileName, PHFILE phf, PULONG pulAction, ULONG cbFile, ULONG ulAttribute, ULONG fsOpenFlags,
               ULONG fsOpenMode, PVOID peaop2);
APIRET DosClose(HFILE hFile);
APIRET DosRead(HFILE hFile, PVOID pBuffer, ULONG cbRead, PULONG pcbActual);
APIRET DosWrite(HFILE hFile, const void* pBuffer, ULONG cbWrite, PULONG pcbActual);
APIRET DosQueryHType(HFILE hFile, PULONG pType, PULONG pAttr);

// --- process -----------------------------------------------------------------
#define EXIT_THREAD 0
#define EXIT_PROCESS 1

// Ends the process with the low 8 bits of the result code (so -1 is 255).
[[noreturn]] VOID DosExit(ULONG action, ULONG result);

#define PRTYS_PROCESS 0
#define PRTYS_PROCESSTREE 1
#define PRTYS_THREAD 2
#define PRTYC_NOCHANGE 0
#define PRTYC_IDLETIME 1
#define PRTYC_REGULAR 2
#define PRTYC_TIMECRITICAL 3
#define PRTYC_FOREGROUNDSERVER 4

APIRET DosSetPriority(ULONG scope, ULONG ulClass, LONG delta, ULONG PorTid);

// --- named pipes -------------------------------------------------------------
#define NP_ACCESS_INBOUND 0x0000
#define NP_ACCESS_OUTBOUND 0x0001
#define NP_ACCESS_DUPLEX 0x0002
#define NP_INHERIT 0x0000
#define NP_NOINHERIT 0x0080
#define NP_WRITEBEHIND 0x0000
#define NP_NOWRITEBEHIND 0x4000

#define NP_WAIT 0x0000
#define NP_NOWAIT 0x8000
#define NP_TYPE_BYTE 0x0000
#define NP_TYPE_MESSAGE 0x0400
#define NP_READMODE_BYTE 0x0000
#define NP_READMODE_MESSAGE 0x0100
#define NP_UNLIMITED_INSTANCES 0x00FF

#define NP_STATE_DISCONNECTED 1
#define NP_STATE_LISTENING 2
#define NP_STATE_CONNECTED 3
#define NP_STATE_CLOSING 4

typedef struct _AVAILDATA {
  USHORT cbpipe;     // bytes in the pipe
  USHORT cbmessage;  // bytes in the current message
} AVAILDATA, *PAVAILDATA;

// \PIPE\NAME (any case) is the FIFO NAME, upper-cased, in the pipe directory:
// $OS2_PIPE_DIR, else $XDG_RUNTIME_DIR/pipe, else /tmp/pipe-<uid>.
APIRET DosCreateNPipe(PCSZ pszName, PHPIPE pHpipe, ULONG openmode, ULONG pipemode, ULONG cbOutbuf, ULONG cbInbuf,
                      ULONG msec);
APIRET DosPeekNPipe(HPIPE hpipe, PVOID pBuf, ULONG cbBuf, PULONG pcbActual, PAVAILDATA pAvail, PULONG pState);
APIRET DosConnectNPipe(HPIPE hpipe);
APIRET DosDisConnectNPipe(HPIPE hpipe);
// Ours: the Linux path of the FIFO behind a pipe name, for messages to the user.
APIRET DosQueryNPipePath(PCSZ pszName, PSZ pszPath, ULONG cbPath);
// Ours: why the last DosCreateNPipe failed to make the place of the pipe
// pszName, as one line for the user: the path at fault and the reason.
// ERROR_FILE_NOT_FOUND while none has failed.
APIRET DosQueryNPipeFailure(PCSZ pszName, PSZ pszText, ULONG cbText);

// --- memory ------------------------------------------------------------------
#define PAG_READ 0x0001
#define PAG_WRITE 0x0002
#define PAG_EXECUTE 0x0004
#define PAG_COMMIT 0x0010
#define OBJ_GIVEABLE 0x0200
#define OBJ_GETTABLE 0x0100

APIRET DosAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag);
APIRET DosFreeMem(PVOID pb);
// The block that starts at pb: *pcb its size, *pFlag its state (PAG_COMMIT,
// PAG_READ, PAG_WRITE, PAG_SHARED, PAG_BASE, and OBJ_GIVEABLE for a giveable
// shared block). ERROR_INVALID_ADDRESS when no block of ours starts there.
#define PAG_SHARED 0x2000
#define PAG_FREE 0x4000
#define PAG_BASE 0x10000
APIRET DosQueryMem(PVOID pb, PULONG pcb, PULONG pFlag);
