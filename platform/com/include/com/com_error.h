#pragma once

// A failed HRESULT raised as an exception, the way the automation wrappers
// report failed calls.

#include <exception>

#include "com/hresult.h"

class _com_error : public std::exception {
 public:
  explicit _com_error(HRESULT hr) : hr_(hr) {}
  HRESULT Error() const noexcept { return hr_; }
  const char* what() const noexcept override;

 private:
  HRESULT hr_;
};

[[noreturn]] void _com_issue_error(HRESULT hr);

namespace qm::com {
// Throws _com_error for a failed result and returns a successful one.
inline HRESULT Check(HRESULT hr) {
  if (FAILED(hr)) _com_issue_error(hr);
  return hr;
}
}  // namespace qm::com
