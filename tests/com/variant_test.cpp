#include <gtest/gtest.h>

#include "com/com_ptr.h"
#include "com/object.h"
#include "test_objects.h"

namespace {

TEST(Variant, ClearFreesTheTextAndReleasesTheObject) {
  const long strings = qm::com::LiveStrings();
  const long objects = qm::com::LiveObjects();
  {
    CComPtr<IDispatch> object(new qm::test::Counter());
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"正文");
    VARIANT held;
    VariantInit(&held);
    held.vt = VT_DISPATCH;
    held.pdispVal = object.Detach();
    EXPECT_EQ(qm::com::LiveStrings(), strings + 1);
    EXPECT_EQ(VariantClear(&text), S_OK);
    EXPECT_EQ(text.vt, VT_EMPTY);
    EXPECT_EQ(qm::com::LiveObjects(), objects + 1);
    VariantClear(&held);
  }
  EXPECT_EQ(qm::com::LiveStrings(), strings);
  EXPECT_EQ(qm::com::LiveObjects(), objects);
}

TEST(Variant, CopyIsDeepForTextsAndCountsReferences) {
  const long objects = qm::com::LiveObjects();
  {
    CComVariant text(u"Acme");
    CComVariant copy(text);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(std::u16string(copy.bstrVal), u"Acme");
    auto* raw = new qm::test::Counter();
    CComVariant a(static_cast<IDispatch*>(raw));
    {
      CComVariant b(a);
      EXPECT_EQ(raw->refs(), 2u);
    }
    EXPECT_EQ(raw->refs(), 1u);
  }
  EXPECT_EQ(qm::com::LiveObjects(), objects);
}

TEST(Variant, IntegerArgumentsInEveryFormTheCallerMayPass) {
  VARIANT_BOOL flag = VARIANT_TRUE;
  LONG number = 42;
  struct Case {
    VARIANT v;
    bool ok;
    LONG expected;
  };
  VARIANT i2{}, i4{}, boolean{}, byRefBool{}, byRefLong{}, text{}, omitted = VariantOmitted();
  i2.vt = VT_I2, i2.iVal = -1;
  i4.vt = VT_I4, i4.lVal = 13;
  boolean.vt = VT_BOOL, boolean.boolVal = VARIANT_TRUE;
  byRefBool.vt = VT_BOOL | VT_BYREF, byRefBool.pboolVal = &flag;
  byRefLong.vt = VT_I4 | VT_BYREF, byRefLong.plVal = &number;
  text.vt = VT_BSTR, text.bstrVal = nullptr;
  const Case cases[] = {{i2, true, -1},        {i4, true, 13},       {boolean, true, -1},
                        {byRefBool, true, -1}, {byRefLong, true, 42}, {text, false, 0},
                        {omitted, false, 0}};
  for (const Case& c : cases) {
    LONG out = 0;
    EXPECT_EQ(VariantToLong(c.v, &out), c.ok) << c.v.vt;
    if (c.ok) {
      EXPECT_EQ(out, c.expected) << c.v.vt;
    }
  }
}

TEST(Variant, OmittedArgumentIsTheParamNotFoundError) {
  CComVariant omitted = CComVariant::Omitted();
  EXPECT_EQ(omitted.vt, VT_ERROR);
  EXPECT_EQ(omitted.scode, static_cast<SCODE>(0x80020004u));
  EXPECT_TRUE(IsOmitted(omitted));
  EXPECT_FALSE(IsOmitted(CComVariant(0)));
  CComVariant trueFlag(static_cast<SHORT>(-1));
  EXPECT_EQ(trueFlag.vt, VT_I2);
  EXPECT_EQ(trueFlag.iVal, VARIANT_TRUE);
}

}  // namespace
