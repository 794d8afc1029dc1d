# Shared by the scripts: package installation and building.
# shellcheck shell=bash

TARVEL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Everything needed to build, test and run on Debian 12.
TARVEL_PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-translations-l10n fonts-noto-cjk
  libgtest-dev libgmock-dev
  python3 python3-pyftpdlib
  libssl-dev python3-openssl
  dpkg-dev lintian ccache
  dante-server tinyproxy
  minisign
  clang libclang-rt-14-dev clang-format-14
)

tarvel_missing_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  printf '%s\n' "${missing[@]}"
}

tarvel_install_packages() {
  local missing
  mapfile -t missing < <(tarvel_missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  [ -z "${missing[0]}" ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "error: need root or sudo to install ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# The compiler launcher arguments for ccache where it is installed. The
# builds share its cache with paths taken relative to the source tree, so a
# second build of the same sources in another folder costs little.
export CCACHE_BASEDIR=$TARVEL_ROOT
tarvel_ccache_args() {
  command -v ccache >/dev/null || return 0
  printf '%s\n' -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
}

# tarvel_configure DIR [cmake args...]: configures the build folder DIR.
tarvel_configure() {
  local dir=$1; shift
  local ccache=()
  mapfile -t ccache < <(tarvel_ccache_args)
  cmake -S "$TARVEL_ROOT" -B "$TARVEL_ROOT/$dir" -G Ninja "${ccache[@]}" "$@" >/dev/null
}

# tarvel_build DIR [cmake args...]: configures DIR and builds every target of it.
tarvel_build() {
  tarvel_configure "$@"
  cmake --build "$TARVEL_ROOT/$1" --parallel "$(nproc)"
}
