#pragma once

#include <cstring>

namespace vela::simd
{

// Four-lane float and int vectors (GCC/Clang vector extensions: SSE2 on x86-64, NEON on ARM).
using v4f = float __attribute__ ((vector_size (16)));
using v4i = int __attribute__ ((vector_size (16)));

inline v4f load (const float* p) noexcept
{
    v4f v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store (float* p, v4f v) noexcept { std::memcpy (p, &v, sizeof (v)); }

inline v4f splat (float x) noexcept { return v4f { x, x, x, x }; }

inline v4f shuffle (v4f v, v4i order) noexcept
{
   #if defined (__clang__)
    return v4f { v[order[0]], v[order[1]], v[order[2]], v[order[3]] };
   #else
    return __builtin_shuffle (v, order);
   #endif
}

inline float sum (v4f v) noexcept { return (v[0] + v[1]) + (v[2] + v[3]); }

/** Sine of four floats: Cephes' sinf (reduction by pi/4 in three parts, degree-7 sine and
    degree-8 cosine polynomials), about 1 ulp for |x| up to several thousand. */
inline v4f sin (v4f x) noexcept
{
    const v4i signBit = (v4i) x & (int) 0x80000000;
    x = (v4f) ((v4i) x & 0x7fffffff);

    v4i j = __builtin_convertvector (x * 1.27323954473516f, v4i); // x * 4/pi, truncated
    j = (j + 1) & ~1;
    const v4f y = __builtin_convertvector (j, v4f);
    const v4i flip = (j & 4) << 29;
    const v4i useSine = (j & 2) == 0;

    x = ((x - y * 0.78515625f) - y * 2.4187564849853515625e-4f) - y * 3.77489497744594108e-8f;
    const v4f z = x * x;

    const v4f cosine = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z
                       - 0.5f * z + 1.0f;
    const v4f sine = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * x + x;

    const v4f r = useSine ? sine : cosine;
    return (v4f) ((v4i) r ^ signBit ^ flip);
}

} // namespace vela::simd
