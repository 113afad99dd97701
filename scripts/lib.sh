# Shared by the scripts in this folder: what the project needs installed, and how it is built.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

build_packages=(
    ca-certificates ccache clang-19 cmake esbuild git mold ninja-build pkg-config
    libargon2-dev libboost1.81-dev libboost-program-options1.81-dev libfmt-dev libjemalloc-dev libpq-dev libsodium-dev
    libssl-dev nlohmann-json3-dev
)
test_packages=(
    chromium curl fonts-dejavu-core iproute2 libgmock-dev libgtest-dev mosquitto mosquitto-clients openssl postgresql-15
)
sanitizer_packages=(libclang-rt-19-dev llvm-19)

symbolizer=external_symbolizer_path=/usr/bin/llvm-symbolizer-19
export ASAN_OPTIONS="$symbolizer ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="$symbolizer print_stacktrace=1 ${UBSAN_OPTIONS:-}"
export TSAN_OPTIONS="$symbolizer halt_on_error=1 ${TSAN_OPTIONS:-}"

say() {
    echo "== $*" >&2
}

as_root() {
    if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

# Installs those of the Debian packages that are missing.
need_packages() {
    local installed missing=() package
    installed=$(dpkg-query --show --showformat '${db:Status-Status}:${Package} ' "$@" 2>/dev/null || true)
    for package; do
        [[ " $installed" == *" installed:$package "* ]] || missing+=("$package")
    done
    ((${#missing[@]} > 0)) || return 0
    say "Installing ${missing[*]}"
    as_root apt-get update -qq </dev/null >&2
    as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -qq --yes --no-install-recommends "${missing[@]}" </dev/null >/dev/null
}

# The build gets llama.cpp through npm. A Node that the machine brings is left as it is.
need_build_tools() {
    local packages=("${build_packages[@]}")
    command -v node >/dev/null || packages+=(nodejs)
    command -v npm >/dev/null || packages+=(npm)
    need_packages "${packages[@]}" "$@"
}

need_node_modules() {
    [[ $root/node_modules/.package-lock.json -nt $root/package-lock.json ]] && return
    say "Installing the tests' npm packages"
    (cd "$root" && npm ci --no-audit --no-fund --loglevel error </dev/null >&2)
}

# configure PRESET [CMAKE_OPTION...]: does nothing when that was done before and there is no option to set.
configure() {
    [[ -f $root/build/$1/build.ninja && $# == 1 ]] && return
    (cd "$root" && cmake --log-level WARNING --preset "$@" </dev/null >&2)
}

# build PRESET [TARGET...]: silent when there is nothing to do.
build() {
    local preset=$1
    shift
    configure "$preset"
    # Two scripts started side by side must not build into one folder at once.
    flock "$root/build/$preset" ninja -C "$root/build/$preset" "$@" </dev/null 2>&1 |
        sed -uE '/^ninja: (Entering directory|no work to do)|Re-checking globbed directories/d' >&2
}
