#pragma once

// An event sink built from a function: an IDispatch object that answers
// queries for one outgoing interface and hands every Invoke to the function.

#include <functional>

#include "com/com_ptr.h"

namespace qm::com {

using SinkHandler = std::function<HRESULT(DISPID member, DISPPARAMS* params, VARIANT* result)>;

// A new sink with one reference, owned by the returned pointer.
CComPtr<IDispatch> CreateDispatchSink(REFIID eventInterface, SinkHandler handler);

}  // namespace qm::com
