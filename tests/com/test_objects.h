#pragma once

// Small COM objects for the tests of the COM subset.

#include "com/object.h"

namespace qm::test {

struct ITestValue : IUnknown {
  static constexpr IID iid = {0x2F1E0B6A, 0x44C1, 0x4D7E, {0x9A, 0x10, 0x61, 0x3B, 0x52, 0x08, 0xC4, 0x11}};
  virtual int Value() = 0;

 protected:
  ~ITestValue() = default;
};

// An interface no test object has.
struct ITestMissing : IUnknown {
  static constexpr IID iid = {0x2F1E0B6A, 0x44C1, 0x4D7E, {0x9A, 0x10, 0x61, 0x3B, 0x52, 0x08, 0xC4, 0x12}};
};

class Counter : public qm::com::Object<IDispatch, ITestValue> {
 public:
  QM_COM_NO_LATE_BINDING
  int Value() override { return 7; }
  // The current reference count.
  ULONG refs() {
    AddRef();
    return Release();
  }
};

}  // namespace qm::test
