// The leak checker's suppressions for the programs that show Qt windows
// (used by sanitizer builds only): the font configuration library, which Qt
// loads for its fonts, keeps allocations for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
