#!/usr/bin/env bash
# Builds the committed sources as a packager does and runs their tests: from a `git archive` of
# HEAD unpacked in a fresh folder under /tmp (no repository, so the commit and its time come from
# the tarball), with the network cut where the user may cut it, without the presets and without
# warnings as errors. Any compiler warning fails the check all the same. Configurations:
#
#   gcc-release    cmake -DCMAKE_BUILD_TYPE=Release, GCC; also packs the .deb, whose files must
#                  carry the commit's time
#   gcc-debian     as debhelper (compat 13) builds with GCC: dpkg-buildflags with hardening=+all,
#                  CPPFLAGS appended to CXXFLAGS, CMAKE_BUILD_TYPE=None and its other cache
#                  settings, Makefiles, a HOME of its own, then `make install DESTDIR=...`
#   clang-release  cmake -DCMAKE_BUILD_TYPE=Release, clang, the C++ runtime linked in
#   clang-debian   gcc-debian with clang
#
# Before them, configure-only checks: the distribution's fortification level is kept (from
# CXXFLAGS and from CPPFLAGS), ours is given without one, and a missing CLI11 stops configure.
#
# Usage: scripts/tarball-check.sh [configuration ...]   (default: all four)
# JOBS sets the build's parallelism (default: every processor). CI runs gcc-debian alone.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

bash scripts/install-deps.sh

all=(gcc-release gcc-debian clang-release clang-debian)
configurations=("$@")
((${#configurations[@]})) || configurations=("${all[@]}")
for configuration in "${configurations[@]}"; do
  [[ " ${all[*]} " == *" $configuration "* ]] || { echo "tarball check: no configuration '$configuration'" >&2; exit 2; }
done

fail() { echo "tarball check: $*" >&2; exit 1; }

[[ -z $(git status --porcelain --untracked-files=no) ]] ||
  echo "tarball check: the sources differ from HEAD; only the commit is checked" >&2
commit=$(git rev-parse HEAD)
version=$(sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
commit_time=$(git log -1 --format=%ct)

work=$(mktemp -d "${TMPDIR:-/tmp}/veilscript-packager.XXXXXX")
# Kept when something fails, for its logs.
trap '[[ $? == 0 ]] && rm -rf "$work"' EXIT
# Some tool tests run it as another user, on files in the build folder.
chmod 755 "$work"
sources=$work/veilscript
mkdir "$sources"
git archive --format=tar HEAD | tar -x -C "$sources"
[[ ! -e $sources/.git ]] || fail "the tarball has a repository"

# Without the network where this user may take it away (root may).
offline=()
if unshare --net true 2>/dev/null; then
  offline=(unshare --net)
else
  echo "tarball check: the network stays (unshare --net is not allowed here)" >&2
fi

# Every flag debhelper's cmake build system gives at compat 13, with dpkg-buildflags' flags.
debian_environment() {
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  eval "$(cd "$sources" && dpkg-buildflags --export=sh)"
  # CMake does not read CPPFLAGS; debhelper appends them for it.
  export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
  export CFLAGS="$CFLAGS $CPPFLAGS"
}
debian_cmake_flags=(
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_SYSCONFDIR=/etc
  -DCMAKE_INSTALL_LOCALSTATEDIR=/var -DCMAKE_EXPORT_NO_PACKAGE_REGISTRY=ON
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON
  -DFETCHCONTENT_FULLY_DISCONNECTED=ON -DCMAKE_INSTALL_RUNSTATEDIR=/run
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON -DCMAKE_VERBOSE_MAKEFILE=ON
  "-DCMAKE_INSTALL_LIBDIR=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)" "-GUnix Makefiles"
)

# The compile commands of a configured folder that name a fortification level, one word a line.
fortify_words() {
  grep -o -- '-[DU]_FORTIFY_SOURCE[=0-9]*' "$1/compile_commands.json" | sort | uniq -c | sed 's/^ *//'
}
# configure_only NAME [cmake arguments]: a quick configure of the core and the tool alone.
configure_only() {
  local name=$1
  shift
  cmake -S "$sources" -B "$work/$name" -DVEILSCRIPT_BUILD_APP=OFF -DBUILD_TESTING=OFF "$@" >"$work/$name.log" 2>&1
}

echo "tarball check: fortification and required packages"
(
  unset CXXFLAGS CPPFLAGS
  configure_only fortify-ours -DCMAKE_BUILD_TYPE=Release || { cat "$work/fortify-ours.log"; exit 1; }
  [[ $(fortify_words "$work/fortify-ours" | cut -d' ' -f2 | tr '\n' ' ') == "-D_FORTIFY_SOURCE=2 -U_FORTIFY_SOURCE " ]] ||
    fail "without a level of the distribution, ours is not given: $(fortify_words "$work/fortify-ours")"
  CXXFLAGS="-O2 -D_FORTIFY_SOURCE=3" configure_only fortify-cxxflags -DCMAKE_BUILD_TYPE=None ||
    { cat "$work/fortify-cxxflags.log"; exit 1; }
  [[ $(fortify_words "$work/fortify-cxxflags" | cut -d' ' -f2) == "-D_FORTIFY_SOURCE=3" ]] ||
    fail "the level in CXXFLAGS is not kept: $(fortify_words "$work/fortify-cxxflags")"
  CXXFLAGS="-O2" CPPFLAGS="-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3" configure_only fortify-cppflags -DCMAKE_BUILD_TYPE=None ||
    { cat "$work/fortify-cppflags.log"; exit 1; }
  grep -q -- '-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3' "$work/fortify-cppflags/compile_commands.json" &&
    ! grep -q -- '-D_FORTIFY_SOURCE=2' "$work/fortify-cppflags/compile_commands.json" ||
    fail "the level in CPPFLAGS is not handed on: $(fortify_words "$work/fortify-cppflags")"
  if configure_only no-cli11 -DCMAKE_IGNORE_PATH=/usr/share/cmake/CLI11; then
    fail "configure goes on without CLI11"
  fi
  grep -q 'CLI11' "$work/no-cli11.log" || fail "configure without CLI11 does not name it"
)

for configuration in "${configurations[@]}"; do
  echo "tarball check: $configuration"
  build=$work/build-$configuration
  log=$work/$configuration.log
  (
    compiler=${configuration%%-*}
    cmake_flags=()
    case $configuration in
      *-release) cmake_flags=(-DCMAKE_BUILD_TYPE=Release) ;;
      *-debian)
        debian_environment
        cmake_flags=("${debian_cmake_flags[@]}")
        ;;
    esac
    [[ $configuration == clang-release ]] && cmake_flags+=(-DVEILSCRIPT_CLI_STATIC_CXX_RUNTIME=ON)
    if [[ $compiler == clang ]]; then
      export CXX=clang++ CC=clang
    else
      export CXX=g++ CC=gcc
    fi
    unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_GENERATOR

    "${offline[@]}" cmake -S "$sources" -B "$build" "${cmake_flags[@]}"
    "${offline[@]}" cmake --build "$build" -j "$jobs"
  ) >"$log" 2>&1 || { tail -n 60 "$log" >&2; fail "$configuration does not build (log: $log)"; }
  # The build passes without -Werror, but a warning of the compilers we build with is a fault.
  if grep -E '(warning|error): ' "$log" >&2; then
    fail "$configuration: the compiler warns"
  fi

  # The tests as debhelper runs them: a HOME of their own, no XDG folders, output on failure.
  home=$work/home-$configuration
  mkdir -p "$home"
  (
    cd "$build"
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_RUNTIME_DIR -u DISPLAY \
      HOME="$home" CTEST_OUTPUT_ON_FAILURE=1 QT_QPA_PLATFORM=offscreen \
      "${offline[@]}" ctest -j "$jobs" --timeout 600
  ) >"$log.tests" 2>&1 || { tail -n 60 "$log.tests" >&2; fail "$configuration: tests fail (log: $log.tests)"; }
  grep -E '^[0-9]+% tests passed' "$log.tests"

  tool=$build/src/cli/veilscript-cli
  [[ $("$tool" --version) == "veilscript-cli $version" ]] ||
    fail "$configuration: veilscript-cli --version says '$("$tool" --version)'"
  # The runtime is linked in only where asked for; a distribution's build leaves it shared.
  needed=$(readelf -d "$tool" | grep NEEDED)
  if [[ $configuration == clang-release ]]; then
    [[ $needed != *libstdc++* ]] || fail "$configuration: veilscript-cli needs the shared libstdc++"
  else
    [[ $needed == *libstdc++* ]] || fail "$configuration: veilscript-cli has libstdc++ linked in"
  fi
  case $configuration in
    *-debian)
      make -C "$build" install DESTDIR="$work/root-$configuration" >"$log.install" 2>&1 ||
        { tail -n 30 "$log.install" >&2; fail "$configuration does not install"; }
      for file in usr/bin/veilscript usr/bin/veilscript-cli usr/share/man/man1/veilscript-cli.1.gz; do
        [[ -s $work/root-$configuration/$file ]] || fail "$configuration installs no /$file"
      done
      ;;
    gcc-release)
      # No repository in the tarball: the package's files carry the commit's time all the same.
      (cd "$build" && env -u SOURCE_DATE_EPOCH cpack -G DEB >"$log.cpack" 2>&1) ||
        { cat "$log.cpack" >&2; fail "$configuration: cpack fails"; }
      deb=$(ls "$build"/veilscript_*.deb)
      times=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -t --full-time -v | awk '{print $4 " " $5}' | sort -u)
      [[ $times == "$(TZ=UTC date -d "@$commit_time" '+%F %T')" ]] ||
        fail "the package's files carry '$times', not the commit's time"
      ;;
  esac
  rm -rf "$build"
done
echo "tarball check: passed (${configurations[*]}; commit ${commit:0:7})"
