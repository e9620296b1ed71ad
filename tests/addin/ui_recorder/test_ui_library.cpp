/*
 * Loads the recording user-interface library by path and reads its record through the library's
 * exported functions. The TestUi constructor loads one of the two builds. Each accessor then looks
 * up its export by name at call time and calls it. Calls, Contacts and Report return copies of the
 * library's strings, so later activity in the library does not change a value already returned.
 */
#include "test_ui_library.h"

#include <stdexcept>

#include "temp_dir.h"
#include "win32/module.h"

namespace qm::test {
namespace {

template <class Function>
Function entry(void* library, const char* name) {
  auto found = reinterpret_cast<Function>(GetProcAddress(static_cast<HMODULE>(library), name));
  // A missing export throws with its name instead of returning null, so a wrong name fails the
  // test at once.
  if (found == nullptr) throw std::runtime_error(std::string("test UI library lacks ") + name);
  return found;
}

}  // namespace

std::filesystem::path TestUiLibrary(bool without_sync_bar) {
  return BinDir() / "testlib" / (without_sync_bar ? "qm_test_ui_no_syncbar.so" : "qm_test_ui.so");
}

TestUi::TestUi(bool without_sync_bar) : library_(LoadLibraryA(TestUiLibrary(without_sync_bar).c_str())) {
  if (library_ == nullptr) throw std::runtime_error("the test UI library does not load");
}

std::vector<std::string> TestUi::Calls() const {
  return *entry<const std::vector<std::string>* (*)()>(library_, "test_ui_calls")();
}
void TestUi::Clear() { entry<void (*)()>(library_, "test_ui_clear")(); }
ui_navigation* TestUi::Navigation() const { return entry<ui_navigation* (*)()>(library_, "test_ui_navigation")(); }
std::string TestUi::Contacts() const { return *entry<const std::string* (*)()>(library_, "test_ui_contacts")(); }
std::string TestUi::Report() const { return *entry<const std::string* (*)()>(library_, "test_ui_report")(); }
void TestUi::RefuseNavigation(bool refuse) { entry<void (*)(int)>(library_, "test_ui_refuse_navigation")(refuse); }

}  // namespace qm::test
