/*
 * Checks the generic class factory over the test Counter object. CreateInstance must return the
 * requested interface. An outer object or an unknown interface must be refused with the output
 * nulled and no object leaked. LockServer must hold CanUnloadNow at S_FALSE until it is unlocked.
 */
#include <gtest/gtest.h>

#include "com/class_factory_impl.h"
#include "com/com_ptr.h"
#include "test_objects.h"

namespace {

TEST(ClassFactory, CreatesObjectsByInterfaceAndRefusesAggregation) {
  const long before = qm::com::LiveObjects();
  qm::com::ModuleCount module;
  {
    CComPtr<IClassFactory> factory(new qm::com::ClassFactory<qm::test::Counter>(module));
    CComPtr<qm::test::ITestValue> value;
    ASSERT_EQ(factory->CreateInstance(nullptr, qm::test::ITestValue::iid, reinterpret_cast<void**>(&value)),
              S_OK);
    EXPECT_EQ(value->Value(), 7);

    // The output starts non-null so the test can see each refusal clear it.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(value, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, qm::test::ITestMissing::iid, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(qm::com::LiveObjects(), before) << "a refused interface leaves no object behind";
}

TEST(ClassFactory, LockServerHoldsTheModule) {
  qm::com::ModuleCount module;
  CComPtr<IClassFactory> factory(new qm::com::ClassFactory<qm::test::Counter>(module));
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
  factory->LockServer(TRUE);
  EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
  factory->LockServer(FALSE);
  EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

}  // namespace
