// regsvr32: registers or unregisters an in-process COM server by calling its
// DllRegisterServer or DllUnregisterServer.
//
//   regsvr32 [/s] [/u] FILE
//
// /u calls DllUnregisterServer instead of DllRegisterServer; /s reports
// nothing. The result is reported in a message box (on a terminal without a
// message-box handler, on standard error). Exit status: 0 on success, 1 for
// a wrong command line, 3 when the module does not load, 4 when it lacks the
// entry point, 5 when the entry point reports a failure.

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "com/class_factory.h"
#include "win32/message_box.h"
#include "win32/module.h"

namespace {

constexpr int kBadArguments = 1;
constexpr int kLoadFailed = 3;
constexpr int kNoEntryPoint = 4;
constexpr int kCallFailed = 5;

constexpr const char* kUsage =
    "Usage: regsvr32 [/s] [/u] FILE\n"
    "/u - Unregister server\n"
    "/s - Silent; display no message boxes";

bool silent = false;

void Report(const std::string& text, UINT icon) {
  if (!silent) MessageBoxA(nullptr, text.c_str(), "RegSvr32", MB_OK | icon);
}

bool IsOption(std::string_view arg, char letter) {
  return arg.size() == 2 && (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == letter - 'a' + 'A');
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  std::string file;
  bool badArguments = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (IsOption(arg, 's')) {
      silent = true;
    } else if (IsOption(arg, 'u')) {
      unregister = true;
    } else if (arg.size() == 2 && (arg[0] == '/' || arg[0] == '-')) {
      badArguments = true;  // an option we do not know (a longer "/..." is a path)
    } else if (file.empty()) {
      file = arg;
    } else {
      badArguments = true;
    }
  }
  if (badArguments || file.empty()) {
    Report(kUsage, MB_ICONERROR);
    return kBadArguments;
  }

  // A bare file name means the file in the current folder, as the system's
  // loader would search it first.
  std::string path = file.find('/') == std::string::npos ? "./" + file : file;
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) {
    const char* reason = dlerror();
    Report("LoadLibrary(\"" + file + "\") failed - " + (reason ? reason : "the module could not be loaded."),
           MB_ICONERROR);
    return kLoadFailed;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto call = reinterpret_cast<DllRegisterServerFunction>(GetProcAddress(module, entry));
  if (!call) {
    Report("The module \"" + file + "\" was loaded, but the entry-point " + entry +
               " was not found.\n\nMake sure that \"" + file + "\" is a valid DLL or OCX file and then try again.",
           MB_ICONERROR);
    return kNoEntryPoint;
  }
  HRESULT hr = call();
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(hr));
    Report(std::string("The module \"") + file + "\" was loaded but the call to " + entry +
               " failed with error code " + code + ".",
           MB_ICONERROR);
    return kCallFailed;
  }
  Report(std::string(entry) + " in " + file + " succeeded.", MB_ICONINFORMATION);
  return 0;
}
