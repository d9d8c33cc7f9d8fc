# Sourced by test.sh and run.sh: installs the Debian packages that the build and the window need,
# only those that are missing, without questions.
VYN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libsqlite3-dev sqlite3
  libicu-dev
  qt6-base-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-microhei
)

vyn_install_packages() {
  local missing=() p
  for p in "${VYN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing missing packages: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
