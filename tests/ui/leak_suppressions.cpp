// Under LeakSanitizer: Qt keeps fontconfig's font patterns for the life of
// the process, and the application object is never destroyed (the library
// keeps its windows until the process ends), so fontconfig's allocations
// are still held at exit. They are not ours and not leaks of a window.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so.1\n"; }
