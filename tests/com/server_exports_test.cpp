#include <gtest/gtest.h>

#include "com/class_factory.h"
#include "com/com_ptr.h"
#include "temp_dir.h"
#include "test_objects.h"
#include "win32/module.h"

namespace {

constexpr CLSID kTestClass = {0x5B0E5C8E, 0x1D2A, 0x4F43, {0x8C, 0x55, 0x0A, 0x9E, 0x7D, 0x6B, 0x2C, 0x01}};

TEST(ServerExports, ClassObjectsComeFromTheLoadedModuleAndHoldIt) {
  const std::string path = (qm::test::BinDir() / "testlib" / "qm_test_com_server.so").string();
  HMODULE server = LoadLibraryA(path.c_str());
  ASSERT_NE(server, nullptr);
  auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(server, "DllGetClassObject"));
  auto canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddress(server, "DllCanUnloadNow"));
  ASSERT_NE(getClassObject, nullptr);
  ASSERT_NE(canUnloadNow, nullptr);
  const long before = qm::com::LiveObjects();
  {
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(getClassObject(IID_NULL, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);
    ASSERT_EQ(getClassObject(kTestClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(canUnloadNow(), S_OK) << "a factory alone does not hold the module";
    CComPtr<qm::test::ITestValue> value;
    ASSERT_EQ(factory->CreateInstance(nullptr, qm::test::ITestValue::iid, reinterpret_cast<void**>(&value)),
              S_OK);
    EXPECT_EQ(value->Value(), 7);
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "an object is alive";
    value = nullptr;
    EXPECT_EQ(canUnloadNow(), S_OK);
    factory->LockServer(TRUE);
    EXPECT_EQ(canUnloadNow(), S_FALSE) << "a server lock";
    factory->LockServer(FALSE);
    EXPECT_EQ(canUnloadNow(), S_OK);
  }
  EXPECT_EQ(qm::com::LiveObjects(), before) << "objects of the module count in the one shared tally";
  FreeLibrary(server);
}

}  // namespace
