# Sourced by run.sh and test.sh: installs the Debian packages the build needs.
SENTREL_PACKAGES="qtbase5-dev libpcre2-dev libgit2-dev libxerces-c-dev libquazip5-dev libthrift-dev
libboost-dev thrift-compiler zlib1g-dev pkg-config cmake g++ make
xvfb xauth fonts-dejavu-core git unzip"

sentrel_install_deps() {
  local missing=()
  local pkg
  for pkg in $SENTREL_PACKAGES "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing Debian packages; install them as root first:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    return 1
  fi
}

# Parallel build and test jobs: SENTREL_JOBS, else the number of cores.
sentrel_jobs() {
  if [ -n "${SENTREL_JOBS:-}" ]; then
    echo "$SENTREL_JOBS"
  else
    nproc 2>/dev/null || echo 2
  fi
}
