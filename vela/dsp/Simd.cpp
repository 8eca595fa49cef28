#include "vela/dsp/Simd.h"

namespace vela::simd
{

bool hasAvx2() noexcept
{
   #if VELA_AVX2_PATH
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
   #else
    return false;
   #endif
}

} // namespace vela::simd
