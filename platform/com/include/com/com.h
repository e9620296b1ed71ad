#pragma once

// The COM and automation subset of this product.

#include "com/automation_date.h"
#include "com/bstr.h"
#include "com/class_factory.h"
#include "com/class_factory_impl.h"
#include "com/com_error.h"
#include "com/com_ptr.h"
#include "com/connection_point.h"
#include "com/connection_point_impl.h"
#include "com/dispatch.h"
#include "com/dispatch_sink.h"
#include "com/hresult.h"
#include "com/object.h"
#include "com/unknown.h"
#include "com/variant.h"
