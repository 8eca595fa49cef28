#include "vela/dsp/Simd.h"

namespace vela::simd
{

Isa widest (Isa allowed) noexcept
{
   #if VELA_X86_KERNELS
    __builtin_cpu_init();
    if (allowed == Isa::avx512 && __builtin_cpu_supports ("avx512f"))
        return Isa::avx512;
    if (allowed != Isa::portable && __builtin_cpu_supports ("avx2"))
        return Isa::avx2;
   #endif
    (void) allowed;
    return Isa::portable;
}

} // namespace vela::simd
