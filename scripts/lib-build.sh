# shellcheck shell=bash
# Shared by the scripts that build: parallel builds on every core, and the compiler cache when
# it is installed (bootstrap installs it), keyed on paths relative to the checkout so that a
# fresh clone in another folder still hits the cache.
# Source it after setting `root` to the checkout.

: "${root:?set root to the checkout before sourcing lib-build.sh}"

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# Sets cacheArgs, the CMake arguments that put the compiler cache in front of the compilers.
useCompilerCache()
{
    cacheArgs=()
    if command -v ccache >/dev/null 2>&1; then
        export CCACHE_BASEDIR="$root"
        export CCACHE_NOHASHDIR=1
        export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
        cacheArgs=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
}

useCompilerCache

# Sets up the machine and configures the Release build tree `build` (extra arguments go to CMake).
configureRelease()
{
    bash "$root/scripts/bootstrap.sh"
    useCompilerCache # bootstrap may just have installed it
    build="$root/build"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "${cacheArgs[@]}" "$@" >/dev/null
}
