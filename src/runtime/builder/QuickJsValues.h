#pragma once

#include <quickjs.h>

namespace vantrel::runtime {

// quickjs.h spells its constant values as C compound literals, which C++ takes as an extension
// (clang says so under -Wpedantic); they are made once here.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wc99-extensions"
#endif
inline const JSValue jsUndefined = JS_UNDEFINED;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

} // namespace vantrel::runtime
