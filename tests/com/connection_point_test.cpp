/*
 * Checks the connection point helper with a minimal event source whose container offers a single
 * point, for kEvents. Advising a dispatch sink returns a distinct cookie that is never reused, and
 * each cookie can be unadvised once. Firing calls each connected sink and returns how many it
 * reached. The fixture compares LiveObjects before and after each test, so every sink, source and
 * point must be released.
 */
#include <gtest/gtest.h>

#include <vector>

#include "com/com_ptr.h"
#include "com/connection_point_impl.h"
#include "com/dispatch_sink.h"
#include "com/object.h"

namespace {

// An outgoing interface and an event source with one connection point for it.
constexpr IID kEvents = {0x6D0AF1C2, 0x19E4, 0x4B80, {0x8E, 0x55, 0x27, 0x0C, 0x9B, 0x3A, 0x70, 0x01}};
constexpr IID kOtherEvents = {0x6D0AF1C2, 0x19E4, 0x4B80, {0x8E, 0x55, 0x27, 0x0C, 0x9B, 0x3A, 0x70, 0x02}};
constexpr DISPID kClick = 1;

// The container holds its point as a member built with this, so the point can hand the container
// back.
class Source : public qm::com::Object<IConnectionPointContainer> {
 public:
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid != kEvents) return CONNECT_E_NOCONNECTION;
    // The point is a member and not a separate object; this AddRef is balanced by the caller's
    // Release.
    point_.AddRef();
    *point = &point_;
    return S_OK;
  }
  // Returns what Fire returns, which these tests expect to be the number of sinks called.
  int Click(VARIANT* args, UINT count) { return point_.Fire(kClick, args, count); }
  qm::com::ConnectionPoint& point() { return point_; }

 private:
  qm::com::ConnectionPoint point_{this, kEvents};
};

struct Recorded {
  DISPID member;
  UINT count;
};

class ConnectionPoints : public testing::Test {
 protected:
  // Captured when the fixture is constructed, before the test body creates anything.
  long before_ = qm::com::LiveObjects();
  void TearDown() override { EXPECT_EQ(qm::com::LiveObjects(), before_) << "an object leaked"; }
};

TEST_F(ConnectionPoints, TwoAdvisesGetTwoCookiesAndUnadvisingOneKeepsTheOther) {
  CComPtr<IConnectionPointContainer> source(new Source());
  std::vector<int> calls;
  auto first = qm::com::CreateDispatchSink(kEvents, [&](DISPID, DISPPARAMS*, VARIANT*) {
    calls.push_back(1);
    return S_OK;
  });
  auto second = qm::com::CreateDispatchSink(kEvents, [&](DISPID, DISPPARAMS*, VARIANT*) {
    calls.push_back(2);
    return S_OK;
  });
  DWORD cookie1 = 0, cookie2 = 0;
  ASSERT_EQ(AtlAdvise(source, first, kEvents, &cookie1), S_OK);
  ASSERT_EQ(AtlAdvise(source, second, kEvents, &cookie2), S_OK);
  EXPECT_NE(cookie1, 0u);
  EXPECT_NE(cookie1, cookie2);

  ASSERT_EQ(AtlUnadvise(source, kEvents, cookie1), S_OK);
  // A second unadvise of the same cookie is refused, and firing then reaches only the second sink.
  EXPECT_EQ(AtlUnadvise(source, kEvents, cookie1), CONNECT_E_NOCONNECTION) << "a cookie unadvises once";
  EXPECT_EQ(static_cast<Source*>(source.p)->Click(nullptr, 0), 1);
  EXPECT_EQ(calls, std::vector<int>{2});

  // A new advise never reuses a cookie.
  DWORD cookie3 = 0;
  ASSERT_EQ(AtlAdvise(source, first, kEvents, &cookie3), S_OK);
  EXPECT_NE(cookie3, cookie1);
  EXPECT_NE(cookie3, cookie2);
  EXPECT_EQ(AtlUnadvise(source, kEvents, cookie2), S_OK);
  EXPECT_EQ(AtlUnadvise(source, kEvents, cookie3), S_OK);
}

TEST_F(ConnectionPoints, RefusesSinksWithoutTheInterfaceAndUnknownInterfaces) {
  CComPtr<IConnectionPointContainer> source(new Source());
  auto wrong = qm::com::CreateDispatchSink(kOtherEvents, nullptr);
  DWORD cookie = 99;
  EXPECT_EQ(AtlAdvise(source, wrong, kEvents, &cookie), CONNECT_E_CANNOTCONNECT);
  // A refused advise resets the cookie from 99 to 0.
  EXPECT_EQ(cookie, 0u);
  // The source has no point for kOtherEvents, so the lookup itself fails.
  EXPECT_EQ(AtlAdvise(source, wrong, kOtherEvents, &cookie), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(AtlUnadvise(source, kEvents, 12345), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(static_cast<Source*>(source.p)->point().SinkCount(), 0u);
}

TEST_F(ConnectionPoints, InvokeCarriesArgumentsLeftToRightWithOmittedOptionalAndByRefFlag) {
  CComPtr<IConnectionPointContainer> source(new Source());
  bool sawOmitted = false;
  LONG first = 0;
  auto sink = qm::com::CreateDispatchSink(kEvents, [&](DISPID member, DISPPARAMS* params, VARIANT*) {
    EXPECT_EQ(member, kClick);
    EXPECT_EQ(params->cArgs, 3u);
    // DispatchArgument takes indexes left to right. Index 0 is the 5 passed first, 1 is the
    // omitted value and 2 is the by-reference flag. Index 3 is past cArgs and gives nullptr.
    VARIANTARG* a = DispatchArgument(params, 0);
    VARIANTARG* optional = DispatchArgument(params, 1);
    VARIANTARG* cancel = DispatchArgument(params, 2);
    EXPECT_EQ(DispatchArgument(params, 3), nullptr);
    if (!a || !optional || !cancel) return E_INVALIDARG;
    VariantToLong(*a, &first);
    sawOmitted = IsOmitted(*optional);
    if (cancel->vt != (VT_BOOL | VT_BYREF)) return DISP_E_TYPEMISMATCH;
    *cancel->pboolVal = VARIANT_TRUE;
    return S_OK;
  });
  DWORD cookie = 0;
  ASSERT_EQ(AtlAdvise(source, sink, kEvents, &cookie), S_OK);
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT args[3];
  VariantInit(&args[0]);
  args[0].vt = VT_I4;
  args[0].lVal = 5;
  args[1] = VariantOmitted();
  VariantInit(&args[2]);
  // VT_BOOL|VT_BYREF points at the local cancel, so the caller sees the sink's write after Fire.
  args[2].vt = VT_BOOL | VT_BYREF;
  args[2].pboolVal = &cancel;
  EXPECT_EQ(static_cast<Source*>(source.p)->Click(args, 3), 1);
  EXPECT_EQ(first, 5);
  EXPECT_TRUE(sawOmitted);
  EXPECT_EQ(cancel, VARIANT_TRUE) << "the sink wrote through the reference";
  EXPECT_EQ(AtlUnadvise(source, kEvents, cookie), S_OK);
}

TEST_F(ConnectionPoints, ASinkMayUnadviseItselfWhileCalled) {
  CComPtr<IConnectionPointContainer> source(new Source());
  DWORD cookie = 0;
  int calls = 0;
  auto sink = qm::com::CreateDispatchSink(kEvents, [&](DISPID, DISPPARAMS*, VARIANT*) {
    ++calls;
    return AtlUnadvise(source, kEvents, cookie);
  });
  ASSERT_EQ(AtlAdvise(source, sink, kEvents, &cookie), S_OK);
  // Once the test's reference is dropped, the sink's unadvise during the call releases its last
  // holder while it runs. The second Click then reaches no sink.
  sink = nullptr;  // the connection point holds the only reference now
  auto* raw = static_cast<Source*>(source.p);
  EXPECT_EQ(raw->Click(nullptr, 0), 1);
  EXPECT_EQ(raw->Click(nullptr, 0), 0);
  EXPECT_EQ(calls, 1);
}

TEST_F(ConnectionPoints, PointSharesItsContainersLifetime) {
  CComPtr<IConnectionPoint> point;
  {
    CComPtr<IConnectionPointContainer> source(new Source());
    ASSERT_EQ(source->FindConnectionPoint(kEvents, &point), S_OK);
  }
  // The container is alive while its point is held.
  CComPtr<IConnectionPointContainer> back;
  // The source went out of scope with its block, yet the point still returns its container. The
  // fixture's leak check then shows both are freed once point and back are released.
  ASSERT_EQ(point->GetConnectionPointContainer(&back), S_OK);
  IID iid{};
  ASSERT_EQ(point->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, kEvents);
}

}  // namespace
