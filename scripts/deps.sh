#!/usr/bin/env bash
# The one list of Debian 12 packages the scripts need. Every script that configures or builds runs
# this first: as root it installs what is missing; otherwise it prints the apt-get line and fails.
#   scripts/deps.sh           build, tests and fuzz targets
#   scripts/deps.sh --bench   the same, plus the peers the benchmarks compare against
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-pdf-dev qt6-svg-dev libgl-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  fonts-dejavu-core libcap2-bin iproute2 python3 python3-impacket
  libxcb1-dev xvfb xdotool x11-apps x11-utils openbox metacity
  # GNOME's and KDE Plasma's window managers for the display tests: kwin with the frames and the
  # shortcut service of a Plasma desktop, each started on a session bus of the test's own.
  mutter kwin-x11 kwin-style-breeze libkf5globalaccel-bin dbus-daemon
  # GNOME's Wayland session for the display tests: mutter with Xwayland, and Qt's wayland plugin so
  # the programs' own choice of platform is what is tested.
  xwayland qt6-wayland
)
BENCH_PACKAGES=(iperf3 d-itg sockperf)

case "${1:-}" in
  "") ;;
  --bench) PACKAGES+=("${BENCH_PACKAGES[@]}") ;;
  *) echo "usage: $0 [--bench]" >&2; exit 2 ;;
esac

# One query for the whole list: a package dpkg has never heard of prints nothing.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null |
  awk '$NF == "installed" && $(NF-1) == "ok" {print $1}' || true)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! grep -qx -- "$p" <<<"$installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  {
    echo "These Debian packages are missing: ${missing[*]}"
    echo "Install them as root, then run this command again:"
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
  } >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
