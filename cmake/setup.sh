# Shared by ./run and ./test: installs what the build needs on Debian 12.
# Sourced, not run.
HALCYRA_PACKAGES="cmake ninja-build g++ pkg-config googletest libbenchmark-dev libsdl2-dev libinih-dev libepoxy-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libimgui-dev libpng-dev clang lld libclang-rt-14-dev ccache libode-dev"

halcyra_install_packages() {
    local missing=""
    for p in $HALCYRA_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing:$missing"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
}

# halcyra_build DIR [cmake options...]
halcyra_build() {
    local dir="$1"
    shift
    cmake -S "$HALCYRA_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    # HALCYRA_JOBS caps the build's parallel jobs on a shared machine.
    ninja -C "$dir" ${HALCYRA_JOBS:+-j "$HALCYRA_JOBS"}
}
