# Sourced by the scripts beside it. sanitizer_build DIR FLAGS TARGET... configures DIR once as a
# Clang 14 build with FLAGS added to every compile and link (the framework included, so that its
# code is checked too), then builds only the named targets.
sanitizer_build()
{
    local dir="$1" flags="$2"
    shift 2
    if [ ! -f "$dir/build.ninja" ]; then
        CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
            -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimise" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimise" \
            -DVELA_BUILD_BENCH=OFF -DVELA_BUILD_FUZZER=ON > /dev/null
    fi
    cmake --build "$dir" --parallel "$(nproc)" --target "$@"
}

# Light optimisation and line tables only: the framework compiles in half the time, and reports
# still name file and line.
optimise="-O1 -gline-tables-only -DNDEBUG"

# AddressSanitizer, UndefinedBehaviorSanitizer (every finding fatal) and libFuzzer's coverage.
asan_flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
tsan_flags="-fsanitize=thread"
