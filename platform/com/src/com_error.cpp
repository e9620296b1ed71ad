#include "com/com_error.h"

const char* _com_error::what() const noexcept { return "COM call failed"; }

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }
