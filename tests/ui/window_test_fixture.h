#pragma once

// A fixture for tests that build the library's windows in their own
// process (qt_application.cpp makes the QApplication): the language
// library's texts in the language a test asks for.

#include <QApplication>

#include <gtest/gtest.h>

namespace qm::test {

class UiTest : public ::testing::Test {
 protected:
  // Hands the language library's string function to the windows made
  // after this call: 0 Chinese, 1 English.
  void UseLanguage(int language);

 private:
  int language_ = 1;
};

}  // namespace qm::test
