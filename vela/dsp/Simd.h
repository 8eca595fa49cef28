#pragma once

#include <cstring>
#include <utility>

// Helpers of the vectorised per-sample code: force-inlined, so that each one is compiled for
// the instruction set of the function that uses it (the baseline, or an AVX2 clone).
#define VELA_INLINE inline __attribute__ ((always_inline))

namespace vela::simd
{

// Float and int vectors of 4 lanes (SSE2, the x86-64 baseline) and 8 lanes (AVX2).
using v4f = float __attribute__ ((vector_size (16)));
using v4i = int __attribute__ ((vector_size (16)));
using v8f = float __attribute__ ((vector_size (32)));
using v8i = int __attribute__ ((vector_size (32)));

template <typename V> struct Lanes;
template <> struct Lanes<v4f> { using Int = v4i; static constexpr int width = 4; };
template <> struct Lanes<v8f> { using Int = v8i; static constexpr int width = 8; };

template <typename V>
VELA_INLINE V load (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V>
VELA_INLINE V loadInts (const int* p) noexcept
{
    typename Lanes<V>::Int v;
    std::memcpy (&v, p, sizeof (v));
    return __builtin_convertvector (v, V);
}

template <typename V>
VELA_INLINE void store (float* p, V v) noexcept { std::memcpy (p, &v, sizeof (v)); }

template <typename V>
VELA_INLINE float sum (V v) noexcept
{
    if constexpr (Lanes<V>::width == 8)
        return ((v[0] + v[4]) + (v[1] + v[5])) + ((v[2] + v[6]) + (v[3] + v[7]));
    else
        return (v[0] + v[1]) + (v[2] + v[3]);
}

/** Sine of an oscillator phase in [0, 2 pi]: sin(x) = sin(pi - x), and pi - x lies in [-pi, pi],
    where an odd degree-13 polynomial (least-squares fit, 1.5e-9 in exact arithmetic) gives about
    1e-7 absolute in float: within a few ulp of the library sine, at a fifth of its cost. */
template <typename V>
VELA_INLINE V sinOfPhase (V phase) noexcept
{
    const V x = 3.14159265358979f - phase;
    const V z = x * x;
    return x * (9.9999999306e-01f + z * (-1.6666664183e-01f + z * (8.3333072329e-03f + z * (-1.9840047567e-04f
                + z * (2.7527659963e-06f + z * (-2.4662593919e-08f + z * 1.3407088692e-10f))))));
}

/** One butterfly stage inside a vector: lane i becomes v[i] + v[i ^ s] where (i & s) == 0 and
    v[i ^ s] - v[i] otherwise, the same sums and differences as the scalar a + b, a - b. */
template <int s, typename V, int... lane>
VELA_INLINE V butterfly (V v, std::integer_sequence<int, lane...>) noexcept
{
    using Int = typename Lanes<V>::Int;
    const Int negate = { ((lane & s) != 0 ? (int) 0x80000000 : 0)... };
    return (V) ((Int) v ^ negate) + __builtin_shufflevector (v, v, (lane ^ s)...);
}

template <int s, typename V>
VELA_INLINE V butterfly (V v) noexcept
{
    return butterfly<s> (v, std::make_integer_sequence<int, Lanes<V>::width>());
}

/** Rows to columns of four 4-lane rows: afterwards a holds the first lanes of a, b, c, d, and so
    on. For 8 lanes the same happens in both 128-bit halves at once. */
template <typename V>
VELA_INLINE void transpose (V& a, V& b, V& c, V& d) noexcept
{
    if constexpr (Lanes<V>::width == 4)
    {
        const V t0 = __builtin_shufflevector (a, b, 0, 4, 1, 5), t1 = __builtin_shufflevector (c, d, 0, 4, 1, 5);
        const V t2 = __builtin_shufflevector (a, b, 2, 6, 3, 7), t3 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
        a = __builtin_shufflevector (t0, t1, 0, 1, 4, 5);
        b = __builtin_shufflevector (t0, t1, 2, 3, 6, 7);
        c = __builtin_shufflevector (t2, t3, 0, 1, 4, 5);
        d = __builtin_shufflevector (t2, t3, 2, 3, 6, 7);
    }
    else
    {
        const V t0 = __builtin_shufflevector (a, b, 0, 8, 1, 9, 4, 12, 5, 13), t1 = __builtin_shufflevector (c, d, 0, 8, 1, 9, 4, 12, 5, 13);
        const V t2 = __builtin_shufflevector (a, b, 2, 10, 3, 11, 6, 14, 7, 15), t3 = __builtin_shufflevector (c, d, 2, 10, 3, 11, 6, 14, 7, 15);
        a = __builtin_shufflevector (t0, t1, 0, 1, 8, 9, 4, 5, 12, 13);
        b = __builtin_shufflevector (t0, t1, 2, 3, 10, 11, 6, 7, 14, 15);
        c = __builtin_shufflevector (t2, t3, 0, 1, 8, 9, 4, 5, 12, 13);
        d = __builtin_shufflevector (t2, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    }
}

/** Joins two 4-lane vectors into one of 8 (used only inside AVX2 code, always inlined). */
VELA_INLINE v8f join (v4f low, v4f high) noexcept
{
    return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

} // namespace vela::simd
