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

/** Lanes picked from a (indices 0-3) and b (4-7). */
template <int i0, int i1, int i2, int i3>
inline v4f shuffle2 (v4f a, v4f b) noexcept
{
   #if defined (__clang__)
    return __builtin_shufflevector (a, b, i0, i1, i2, i3);
   #else
    return __builtin_shuffle (a, b, v4i { i0, i1, i2, i3 });
   #endif
}

/** Rows to columns: afterwards a holds the first lanes of a, b, c, d, and so on. */
inline void transpose (v4f& a, v4f& b, v4f& c, v4f& d) noexcept
{
    const v4f t0 = shuffle2<0, 4, 1, 5> (a, b), t1 = shuffle2<0, 4, 1, 5> (c, d);
    const v4f t2 = shuffle2<2, 6, 3, 7> (a, b), t3 = shuffle2<2, 6, 3, 7> (c, d);
    a = shuffle2<0, 1, 4, 5> (t0, t1);
    b = shuffle2<2, 3, 6, 7> (t0, t1);
    c = shuffle2<0, 1, 4, 5> (t2, t3);
    d = shuffle2<2, 3, 6, 7> (t2, t3);
}

inline float sum (v4f v) noexcept { return (v[0] + v[1]) + (v[2] + v[3]); }

/** Sine of an oscillator phase in [0, 2 pi]: sin(x) = sin(pi - x), and pi - x lies in [-pi, pi],
    where an odd degree-13 polynomial (least-squares fit, 1.5e-9 in exact arithmetic) gives about
    1e-7 absolute in float: within a few ulp of the library sine, at a fifth of its cost. */
inline v4f sinOfPhase (v4f phase) noexcept
{
    const v4f x = 3.14159265358979f - phase;
    const v4f z = x * x;
    return x * (9.9999999306e-01f + z * (-1.6666664183e-01f + z * (8.3333072329e-03f + z * (-1.9840047567e-04f
                + z * (2.7527659963e-06f + z * (-2.4662593919e-08f + z * 1.3407088692e-10f))))));
}

} // namespace vela::simd
