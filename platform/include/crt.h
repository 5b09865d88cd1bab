// The C run-time the program is written against: the five predefined streams
// with their buffering, text-mode and flush rules, formatted output, stream
// open/write/flush/close ending in the write, open and close routes, start-up
// order, exit, abort and the run-time's own signals.
#pragma once

#include <cstdarg>
#include <cstddef>

// --- streams ------------------------------------------------------------------
typedef struct CrtStream CrtStream;

// The five predefined streams, all in text mode: standard input (handle 0),
// standard output (1), standard error (2, unbuffered), and handle 3
// (read and write) and handle 4 (write).
extern CrtStream* const crtStdin;
extern CrtStream* const crtStdout;
extern CrtStream* const crtStderr;
extern CrtStream* const crtStdaux;
extern CrtStream* const crtStdprn;

enum : int { CRT_IOFBF = 0, CRT_IOLBF = 1, CRT_IONBF = 2 };

// Buffer sizes: line-buffered on a character device, unbuffered, otherwise.
enum : unsigned { CRT_LINE_BUFFER = 134, CRT_UNBUFFERED_BUFFER = 1, CRT_FULL_BUFFER = 4096 };

// Opening by name ends in the open route; modes are those of fopen ("w", "wb",
// "a", "r", "r+", ...). Text mode stores each LF written as CR LF.
CrtStream* CrtOpenStream(const char* name, const char* mode);
int CrtCloseStream(CrtStream* stream);  // 0, or -1 (EOF) on a failed flush or close
int CrtFlush(CrtStream* stream);        // 0, or -1 when the write route failed
int CrtFlushAll();                      // flushes every open stream; -1 if any failed
int CrtSetBuffering(CrtStream* stream, int mode, size_t size);
size_t CrtWriteStream(const void* bytes, size_t size, size_t count, CrtStream* stream);
int CrtPutc(int c, CrtStream* stream);
int CrtPuts(const char* text, CrtStream* stream);  // no line feed added
int CrtPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int CrtFprintf(CrtStream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int CrtVfprintf(CrtStream* stream, const char* format, va_list args);
int CrtStreamError(CrtStream* stream);  // non-zero after a failed write or flush
int CrtStreamHandle(CrtStream* stream);

// --- replacing a file whole ----------------------------------------------------
// A binary stream whose text replaces the file `name` only once all of it is
// safely written. The bytes go to a new file in the same directory (through
// symbolic links: the directory of the file they lead to), which takes the old
// file's permission bits; CrtCloseStream renames it over the old file only when
// every write, the flush to disk and the close succeeded, and otherwise removes
// it and gives -1, leaving the old file as it was. A stream still open at exit
// is removed, never put in place. Only a regular file (or a name not yet
// taken) can be replaced: for anything else the result is null and *notAFile
// says what it is. Null with *notAFile null (errno set) when the new file
// cannot be made.
// Where a rename cannot put the new text in the old file's place (a directory
// the user may not write, a file with more than one name), the old file itself
// is written: CrtReserveReplacement first makes room for the whole text, so a
// full disk is found before a byte of it changes, and the close cuts the file
// to the length written.
// A symbolic link in a directory that everyone may write to and that has the
// sticky bit is followed only when it belongs to this user or to the
// directory's owner (as the kernel follows links itself): any other such link
// gives null with *refused saying why (errno EACCES).
CrtStream* CrtOpenReplacement(const char* name, const char** notAFile, const char** refused = nullptr);
// Makes room for `bytes` bytes of text before any is written; 0, or -1 (errno
// set, the stream marked failed, the old file untouched) when the disk has
// not that much room. Call it before the first write.
int CrtReserveReplacement(CrtStream* stream, unsigned long long bytes);
// What `name`, followed through symbolic links, is when it exists and is not a
// regular file ("a directory", "a named pipe (FIFO)", "a socket", "a character
// device", "a block device"); null for a regular file or a name not taken.
const char* CrtNotARegularFile(const char* name);

// --- low-level handle I/O: the routes -----------------------------------------
// The write route: the console route first, then the system (DosWrite).
// Returns the bytes written or -1.
int CrtWrite(int handle, const void* bytes, unsigned count);
// The open route: skips leading blanks, DosOpen, then tells the console route.
// flags are POSIX O_ flags. Returns the handle or -1.
int CrtOpen(const char* name, int flags, int permissions);
// The close route: DosClose, then tells the console route. 0 or -1.
int CrtClose(int handle);

// The program's console layer joins the routes here. Every member may be null;
// while nothing is registered every route is plain system behaviour.
struct CrtConsoleRoutes {
  // Write route: returns 1 with *written set when a console took the bytes,
  // 0 to let the system write them.
  int (*write)(int handle, const void* bytes, unsigned count, int* written);
  // Called after a successful open with the name after its leading blanks.
  void (*opened)(const char* name, int handle);
  // Called after a successful close of the handle.
  void (*closed)(int handle);
  // The end-of-program hook, called by exit before the finalisers.
  void (*endOfProgram)();
  // Non-zero when a console owns the handle. A console is a character device
  // whatever the system's handle is, so a stream on such a handle is
  // line-buffered: its text reaches the window at each line end.
  int (*ownedByConsole)(int handle);
};
void CrtSetConsoleRoutes(const CrtConsoleRoutes* routes);  // null unregisters

// --- start-up and exit --------------------------------------------------------
typedef int (*CrtInitializer)();
typedef void (*CrtFinalizer)();
typedef int (*CrtMainFunction)(int argc, char** argv);

// Initialisers run by priority, lowest first; finalisers by the same number,
// highest first. Among equal numbers: the run-time's stream initialisers run
// before registered ones, registered ones in registration order; finalisers of
// equal number run with the run-time's stream shutdown first. The console
// layer registers at priority 32. Returns 1 (usable in static initialisers).
int CrtRegisterInitializer(int priority, CrtInitializer fn);
int CrtRegisterFinalizer(int priority, CrtFinalizer fn);

// The process entry: early initialisers, registered initialisers, the main
// function, then CrtExit with its result. Never returns.
[[noreturn]] void CrtStart(int argc, char** argv, CrtMainFunction mainFunction);

// Runs the end-of-program hook, the finalisers (streams flushed and closed,
// handles 0-4 kept open; then the registered finalisers), then DosExit.
[[noreturn]] void CrtExit(int code);
// Ends the program when what it shows itself on has gone: the finalisers, then
// DosExit, without the end-of-program hook (which would wait on that display).
[[noreturn]] void CrtExitNoWait(int code);
// "ABNORMAL TERMINATION" CR LF straight to handle 1, finalisers, exit code 255.
[[noreturn]] void CrtAbort();
// The program's name, for messages and for the window system: the setting
// OS2_APPNAME when given, else the name the process was started under, else
// "os2".
const char* CrtProgramName();
// From now on every exit but an abort ends the process with this code,
// whatever code it is given: once a failure has stopped the program, no later
// way out (the user closing the window, a signal) may report success.
void CrtKeepExitCode(int code);

// --- signals ------------------------------------------------------------------
// The run-time's own signals: ignored by default, handled once a handler is
// installed. Numbers as the program knows them.
enum : int { CRT_SIGINT = 4, CRT_SIGBREAK = 7 };
typedef void (*CrtSignalHandler)(int signal);
#define CRT_SIG_DFL ((CrtSignalHandler)0)
#define CRT_SIG_IGN ((CrtSignalHandler)1)
#define CRT_SIG_ERR ((CrtSignalHandler)-1)
// An installed handler stays installed: it is called on every raise.
CrtSignalHandler CrtSignal(int signal, CrtSignalHandler handler);  // previous handler
int CrtRaise(int signal);                                          // 0 on success

// A SIGTERM, SIGINT or SIGHUP from outside asks the program to close as Exit
// would: the window layer posts the close to the main frame when one exists,
// otherwise the process exits with code 0 after flushing. The window layer
// installs its part through this hook; returns true when it took the request.
void CrtSetCloseRequestHandler(bool (*handler)());
