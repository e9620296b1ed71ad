#include "window_test_fixture.h"

#include "exported_cells.h"
#include "language_library.h"

namespace qm::test {

void UiTest::UseLanguage(int language) {
  language_ = language;
  __GetLanguageString = LoadGetString();
  __LanguageIndex = &language_;
}

}  // namespace qm::test

// The font library keeps a cache for the life of the process that leak
// checking reports as lost; it is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
