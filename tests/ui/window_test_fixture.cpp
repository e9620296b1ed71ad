/*
 * Switches the windows' text lookup to the language library, reading the language index from this
 * fixture.
 */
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
