#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when they are missing.
# Idempotent: when everything is present it only runs dpkg-query once.
#   scripts/bootstrap.sh          packages for building, running the demo and every test
#                                 (7zip checks the archives the saving tests write and makes the
#                                 AES ones; zstd and xz make the Zstandard and XZ fixtures, at test time only;
#                                 libssl-dev is the native builds' cryptography, and Wine's
#                                 bcrypt.dll does AES through GnuTLS, only recommended there;
#                                 man-db and groff-base render kunzip's man page in its test;
#                                 llvm's llvm-symbolizer names the frames of ThreadSanitizer's
#                                 reports, which its suppressions match by name)
#   scripts/bootstrap.sh --bench  also the peer tools and libraries the benchmarks compare with
set -euo pipefail

packages=(
  cmake ninja-build g++ googletest libgtest-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-i686-dev
  wine wine32:i386 fonts-wine xvfb xauth xdotool x11-utils imagemagick zip unzip 7zip zstd xz-utils
  clang libclang-rt-14-dev llvm python3 procps man-db groff-base
  libssl-dev libgnutls30:i386
)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(libbenchmark-dev libdeflate-dev libarchive-tools time bzip2 lbzip2)
fi

missing=()
while read -r status name; do
  [[ "$status" == "installed" ]] || missing+=("$name")
done < <(for p in "${packages[@]}"; do
  s=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  echo "${s:-absent} $p"
done)

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "bootstrap: installing ${missing[*]}" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
