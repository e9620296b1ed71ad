// The UI test programs that build windows themselves start a QApplication
// before the first test, as a host with Qt of its own would.

#include <gtest/gtest.h>

#include <QApplication>

namespace {

class QtApplication : public testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "qm_ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
  }
};

const testing::Environment* const kApplication = testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace
