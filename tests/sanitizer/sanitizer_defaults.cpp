// Built into every executable of the sanitizer build (make sanitize), so the
// tests, the program they start and its children all run with the same
// settings without any environment.
//
// fontconfig loses 288 bytes while it parses its configuration files on its
// first use (inside FcInitLoadConfigAndFonts, in the XML parser's callbacks):
// unreachable before the program holds anything of it. The stacks LeakSanitizer
// records for it end inside libfontconfig, which keeps no frame pointers, so
// the library is named rather than the function.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// Undefined behaviour is built to stop the program; this says where it was.
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }
