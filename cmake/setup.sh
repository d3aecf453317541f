# Shared by ./run and ./test: installs what the build needs on Debian 12.
# Sourced, not run.
HALCYRA_PACKAGES="cmake ninja-build g++ pkg-config googletest libbenchmark-dev libsdl2-dev libinih-dev libepoxy-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libimgui-dev libpng-dev clang lld libclang-rt-14-dev ccache libode-dev librecast-dev libpolyclipping-dev libfreetype-dev fonts-dejavu-core libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev"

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

# halcyra_phase NAME COMMAND...: runs the command; when HALCYRA_PHASE_LOG
# names a file, appends the phase's name and wall time in seconds to it,
# whether the command succeeds or not.
halcyra_phase() {
    local name="$1" start=$SECONDS status=0
    shift
    "$@" || status=$?
    [ -n "${HALCYRA_PHASE_LOG:-}" ] && printf '%s\t%d\n' "$name" $((SECONDS - start)) >>"$HALCYRA_PHASE_LOG"
    return $status
}

# halcyra_print_phases FILE: the phases of FILE with their times and the total.
halcyra_print_phases() {
    [ -s "$1" ] || return 0
    awk -F '\t' '{ printf "  %-34s %4d:%02d\n", $1, $2 / 60, $2 % 60; total += $2 }
        END { printf "  %-34s %4d:%02d\n", "total", total / 60, total % 60 }' "$1"
}

# halcyra_build DIR [cmake options...]
halcyra_build() {
    local dir="$1" name="${1##*/}"
    shift
    halcyra_phase "configure $name" cmake -S "$HALCYRA_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    # HALCYRA_JOBS caps the build's parallel jobs on a shared machine.
    halcyra_phase "build $name" ninja -C "$dir" ${HALCYRA_JOBS:+-j "$HALCYRA_JOBS"}
}
