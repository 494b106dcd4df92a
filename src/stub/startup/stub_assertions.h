// Forced into every C++ source of the stub. Its library bounds checks stay
// on, but a failed one only ends the process (small_runtime_win32.cpp's
// handler ignores what it is told): the file, function and condition texts
// each check would pass along are left out, a long text per check and source.
#pragma once

#include <bits/c++config.h>

#if defined(_GLIBCXX_ASSERTIONS)
#undef __glibcxx_assert_impl
#define __glibcxx_assert_impl(_Condition)             \
    if (__builtin_expect(!bool(_Condition), false)) { \
        __glibcxx_constexpr_assert(false);            \
        __builtin_abort();                            \
    }
#endif
