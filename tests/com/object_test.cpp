#include <gtest/gtest.h>

#include <stdexcept>

#include "com/com_error.h"
#include "com/com_ptr.h"
#include "test_objects.h"

namespace {

using qm::test::Counter;
using qm::test::ITestMissing;
using qm::test::ITestValue;

class ComObject : public testing::Test {
 protected:
  long before_ = qm::com::LiveObjects();
  void TearDown() override { EXPECT_EQ(qm::com::LiveObjects(), before_) << "an object leaked"; }
};

TEST_F(ComObject, QueryInterfaceAnswersListedIdsWithOneIdentity) {
  CComPtr<IDispatch> object(new Counter());
  CComPtr<ITestValue> value;
  ASSERT_EQ(object.QueryInterface(&value), S_OK);
  EXPECT_EQ(value->Value(), 7);
  CComPtr<IUnknown> a, b;
  ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a)), S_OK);
  ASSERT_EQ(value->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b)), S_OK);
  EXPECT_EQ(a.p, b.p) << "IUnknown is the object's identity";
  CComPtr<IDispatch> again;
  ASSERT_EQ(value.QueryInterface(&again), S_OK);
  EXPECT_EQ(again.p, object.p);
}

TEST_F(ComObject, QueryInterfaceRefusesUnknownIdsAndNullOut) {
  CComPtr<IDispatch> object(new Counter());
  ITestMissing* missing = reinterpret_cast<ITestMissing*>(0x1);
  EXPECT_EQ(object->QueryInterface(ITestMissing::iid, reinterpret_cast<void**>(&missing)), E_NOINTERFACE);
  EXPECT_EQ(missing, nullptr) << "the out pointer is cleared on failure";
  EXPECT_EQ(object->QueryInterface(ITestValue::iid, nullptr), E_POINTER);
  CComQIPtr<ITestMissing> none(object.p);
  EXPECT_FALSE(none);
  CComQIPtr<ITestValue> some(object);
  ASSERT_TRUE(some);
  EXPECT_EQ(some->Value(), 7);
}

TEST_F(ComObject, LastReleaseDestroysTheObject) {
  Counter* raw = new Counter();
  EXPECT_EQ(qm::com::LiveObjects(), before_ + 1);
  EXPECT_EQ(raw->AddRef(), 1u);
  EXPECT_EQ(raw->AddRef(), 2u);
  EXPECT_EQ(raw->Release(), 1u);
  EXPECT_EQ(raw->Release(), 0u);
  EXPECT_EQ(qm::com::LiveObjects(), before_);
}

TEST_F(ComObject, SmartPointerCountsCopiesMovesAndOutParameters) {
  Counter* raw = new Counter();
  {
    CComPtr<IDispatch> a(raw);
    EXPECT_EQ(raw->refs(), 1u);
    CComPtr<IDispatch> b = a;
    EXPECT_EQ(raw->refs(), 2u);
    CComPtr<IDispatch> c = std::move(b);
    EXPECT_EQ(raw->refs(), 2u);
    EXPECT_FALSE(b);
    c = a;  // self-equal assignment keeps the count right
    EXPECT_EQ(raw->refs(), 2u);
    c = nullptr;
    EXPECT_EQ(raw->refs(), 1u);
    CComPtr<ITestValue> out;
    ASSERT_EQ(a->QueryInterface(ITestValue::iid, reinterpret_cast<void**>(&out)), S_OK);
    EXPECT_EQ(raw->refs(), 2u);
    // Taking the address of a filled pointer releases what it held first.
    EXPECT_EQ(a->QueryInterface(ITestValue::iid, reinterpret_cast<void**>(&out)), S_OK);
    EXPECT_EQ(raw->refs(), 2u);
  }
}

TEST_F(ComObject, EarlyExitThroughAnExceptionReleasesEverything) {
  auto work = [] {
    CComPtr<IDispatch> object(new Counter());
    CComPtr<ITestValue> value;
    qm::com::Check(object.QueryInterface(&value));
    qm::com::Check(E_ACCESSDENIED);
  };
  try {
    work();
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_ACCESSDENIED);
  }
  EXPECT_EQ(qm::com::Check(S_FALSE), S_FALSE) << "success codes pass through";
}

}  // namespace
