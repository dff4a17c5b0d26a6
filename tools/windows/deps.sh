#!/usr/bin/env bash
# Cross-builds the Windows program's libraries from Debian's own source packages, at the versions
# installed on this machine, into OUT/deps/prefix. Sources come through a private apt set-up kept
# in OUT/deps/apt (its own sources list, state and cache); the system's apt configuration is only
# read, never changed. Each library is built once; later runs only check the stamps.
# Usage: tools/windows/deps.sh [OUT]   (OUT defaults to build-windows)
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
OUT=$(mkdir -p "${1:-$ROOT/build-windows}" && cd "${1:-$ROOT/build-windows}" && pwd)
DEPS=$OUT/deps
PREFIX=$DEPS/prefix
APTDIR=$DEPS/apt
SRC=$DEPS/src
BLD=$DEPS/build
LOGS=$DEPS/logs
STAMPS=$DEPS/stamps
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake
JOBS=${JOBS:-$(nproc)}
# Bump when a recipe below changes, so the libraries are rebuilt.
RECIPE=3

mkdir -p "$PREFIX" "$SRC" "$BLD" "$LOGS" "$STAMPS"

# Source package -> the installed binary package whose version the Linux build uses.
PACKAGES=(
  "libsdl2:libsdl2-dev"
  "libstb:libstb-dev"
  "imgui:libimgui-dev"
  "simdjson:libsimdjson-dev"
  "libwebp:libwebp-dev"
  "libjpeg-turbo:libturbojpeg0-dev"
  "zlib:zlib1g-dev"
  "libpng1.6:libpng-dev"
  "googletest:libgtest-dev"
  "sqlite3:libsqlite3-dev"
)

_log() { printf '[deps] %s\n' "$*"; }

_source_version() {
  dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true
}

# deb-src lines for every Debian archive entry of the system's own sources (one-line and deb822).
_system_deb_src_lines() {
  python3 - /etc/apt/sources.list /etc/apt/sources.list.d <<'PY'
import os, re, sys
files = []
for p in sys.argv[1:]:
    if os.path.isdir(p):
        files += [os.path.join(p, f) for f in sorted(os.listdir(p)) if f.endswith(('.list', '.sources'))]
    elif os.path.isfile(p):
        files.append(p)
entries = []  # (uri, suite, components, signed_by)
for f in files:
    text = open(f, encoding='utf-8', errors='replace').read()
    if f.endswith('.sources'):
        for stanza in re.split(r'\n\s*\n', text):
            fields = {}
            for line in stanza.splitlines():
                if line.startswith('#') or ':' not in line or line[0].isspace():
                    continue
                k, v = line.split(':', 1)
                fields[k.strip().lower()] = v.strip()
            if fields.get('enabled', 'yes').lower() == 'no' or 'deb' not in fields.get('types', '').split():
                continue
            for uri in fields.get('uris', '').split():
                for suite in fields.get('suites', '').split():
                    entries.append((uri, suite, fields.get('components', ''), fields.get('signed-by', '')))
    else:
        for line in text.splitlines():
            line = line.split('#', 1)[0].strip()
            m = re.match(r'^deb\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s*(.*)$', line)
            if not m:
                continue
            opts = dict(o.split('=', 1) for o in (m.group(1) or '').split() if '=' in o)
            entries.append((m.group(2), m.group(3), m.group(4), opts.get('signed-by', '')))
seen = set()
for uri, suite, comps, signed in entries:
    host = re.sub(r'^\w+://', '', uri).split('/', 1)[0]
    if not host.endswith('debian.org') or (uri, suite) in seen:
        continue
    seen.add((uri, suite))
    opt = f'[signed-by={signed}] ' if signed.startswith('/') else ''
    print(f'deb-src {opt}{uri} {suite} {comps or "main"}')
PY
}

_apt_setup() {
  mkdir -p "$APTDIR"/{state/lists/partial,cache/archives/partial,etc/apt.conf.d,etc/sources.list.d,etc/preferences.d,etc/trusted.gpg.d}
  [[ -f $APTDIR/state/status ]] || : >"$APTDIR/state/status"
  local lines
  lines=$(_system_deb_src_lines)
  if [[ -z $lines ]]; then
    echo "deps: no Debian archive found in /etc/apt/sources.list*" >&2
    exit 1
  fi
  printf '%s\n' "$lines" >"$APTDIR/etc/sources.list.new"
  cat >"$APTDIR/apt.conf" <<EOF
Dir::Etc "$APTDIR/etc";
Dir::State "$APTDIR/state";
Dir::State::status "$APTDIR/state/status";
Dir::Cache "$APTDIR/cache";
Dir::Log "$APTDIR/log";
APT::Sandbox::User "root";
Acquire::Languages "none";
Acquire::IndexTargets::deb::Contents-deb::DefaultEnabled "false";
EOF
  export APT_CONFIG=$APTDIR/apt.conf
  # Refresh the source indexes only when the list changed or was never fetched.
  if ! cmp -s "$APTDIR/etc/sources.list.new" "$APTDIR/etc/sources.list" || [[ ! -f $APTDIR/updated ]]; then
    mv "$APTDIR/etc/sources.list.new" "$APTDIR/etc/sources.list"
    _log "apt-get update (private source lists)"
    apt-get update -qq >"$LOGS/apt-update.log" 2>&1 || { cat "$LOGS/apt-update.log" >&2; exit 1; }
    touch "$APTDIR/updated"
  else
    rm -f "$APTDIR/etc/sources.list.new"
  fi
}

# Prints the extracted source folder of PKG at VERSION, fetching it first if needed.
_fetch() {
  local pkg=$1 version=$2 dir=$SRC/$1
  if [[ ! -f $dir/.fetched-$version ]]; then
    [[ -n ${APT_CONFIG:-} ]] || _apt_setup >&2
    rm -rf "$dir" && mkdir -p "$dir"
    _log "apt-get source $pkg=$version" >&2
    # The archive keeps only the newest point release of a suite: when the installed version is
    # gone from it, take the suite's current one rather than failing the whole build.
    if ! (cd "$dir" && apt-get source -qq --only-source "$pkg=$version") >"$LOGS/fetch-$pkg.log" 2>&1; then
      _log "$pkg=$version is not in the archive any more; fetching the suite's current $pkg" >&2
      rm -rf "$dir" && mkdir -p "$dir"
      if ! (cd "$dir" && apt-get source -qq --only-source "$pkg") >>"$LOGS/fetch-$pkg.log" 2>&1; then
        # A mirror may list a security update it does not hold yet: take the newest that fetches.
        local other fetched=0
        for other in $(apt-cache showsrc --only-source "$pkg" 2>/dev/null | sed -n 's/^Version: //p' | sort -r -V); do
          rm -rf "$dir" && mkdir -p "$dir"
          if (cd "$dir" && apt-get source -qq --only-source "$pkg=$other") >>"$LOGS/fetch-$pkg.log" 2>&1; then
            _log "took $pkg=$other" >&2
            fetched=1
            break
          fi
        done
        [[ $fetched -eq 1 ]] || { cat "$LOGS/fetch-$pkg.log" >&2; exit 1; }
      fi
    fi
    touch "$dir/.fetched-$version"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

_cmake_build() {  # name source-dir [cmake options...]
  local name=$1 src=$2
  shift 2
  rm -rf "${BLD:?}/$name"
  cmake -S "$src" -B "$BLD/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DVANTLE_WIN_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$BLD/$name" -j "$JOBS"
  cmake --install "$BLD/$name"
}

_build_libsdl2() {
  _cmake_build sdl2 "$1" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF
}

_build_imgui() {
  _cmake_build imgui "$ROOT/tools/windows/imgui" -DIMGUI_SOURCE_DIR="$1"
}

_build_simdjson() {
  _cmake_build simdjson "$1" -DSIMDJSON_DEVELOPER_MODE=OFF -DSIMDJSON_ENABLE_THREADS=ON
}

_build_libstb() {  # Debian's own Makefile, as for libstb0 on Linux, but only the static library
  local mk=(-C "$1" CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-gcc-ar-posix MULTIARCH=none
            PREFIX="$PREFIX" LIBDIR=lib)
  make "${mk[@]}" clean
  make "${mk[@]}" -j "$JOBS" libstb.a stb.pc
  make "${mk[@]}" install-static install-header
}

_build_libwebp() {
  _cmake_build libwebp "$1" -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF \
    -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF \
    -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF
}

# TurboJPEG as a static library, without the assembler paths (no nasm needed; the C decoder is
# the same on every platform). Its install rules read a relative library folder from the source
# folder, hence the absolute one.
_build_libjpeg-turbo() {
  _cmake_build libjpeg-turbo "$1" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON -DWITH_SIMD=OFF \
    -DWITH_JAVA=OFF -DCMAKE_INSTALL_LIBDIR="$PREFIX/lib" || return 1
  [[ -f $PREFIX/lib/libturbojpeg.a && -f $PREFIX/lib/pkgconfig/libturbojpeg.pc ]]
}

# zlib for libpng: only its static library (its CMake names it zlibstatic; installed as libz.a).
_build_zlib() {
  local b=$BLD/zlib
  rm -rf "$b"
  cmake -S "$1" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DVANTLE_WIN_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release || return 1
  cmake --build "$b" -j "$JOBS" --target zlibstatic || return 1
  mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig"
  cp "$1/zlib.h" "$b/zconf.h" "$PREFIX/include/" && cp "$b/libzlibstatic.a" "$PREFIX/lib/libz.a" || return 1
  local version
  version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$1/zlib.h")
  printf 'prefix=%s\nlibdir=${prefix}/lib\nincludedir=${prefix}/include\n\nName: zlib\nDescription: zlib compression library\nVersion: %s\nLibs: -L${libdir} -lz\nCflags: -I${includedir}\n' \
    "$PREFIX" "$version" >"$PREFIX/lib/pkgconfig/zlib.pc"
}

# libpng as a static library over the zlib above; its .pc then names zlib on the link line itself.
_build_libpng1.6() {
  _cmake_build libpng "$1" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_INCLUDE_DIR="$PREFIX/include" -DZLIB_LIBRARY="$PREFIX/lib/libz.a" || return 1
  local pc
  for pc in "$PREFIX"/lib/pkgconfig/libpng16.pc "$PREFIX"/lib/pkgconfig/libpng.pc; do
    [[ -f $pc ]] || return 1
    grep -q '^Libs:.* -lz' "$pc" || sed -i --follow-symlinks 's/^Libs: \(.*\)$/Libs: \1 -lz/' "$pc"
  done
}

# The source tree makes its single-file form (sqlite3.c) with native tools and tclsh; that file is
# then compiled with the cross compiler into a static library with a pkg-config file of its own.
_build_sqlite3() {
  local b=$BLD/sqlite3
  rm -rf "$b" && mkdir -p "$b/native"
  (cd "$b/native" && "$1/configure" --disable-tcl --disable-readline >/dev/null && make sqlite3.c) || return 1
  x86_64-w64-mingw32-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_DQS=0 -DSQLITE_OMIT_LOAD_EXTENSION \
    -c "$b/native/sqlite3.c" -o "$b/sqlite3.o" || return 1
  rm -f "$PREFIX/lib/libsqlite3.a"
  x86_64-w64-mingw32-gcc-ar-posix rcs "$PREFIX/lib/libsqlite3.a" "$b/sqlite3.o" || return 1
  mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig"
  cp "$b/native/sqlite3.h" "$1/src/sqlite3ext.h" "$PREFIX/include/"
  local version
  version=$(sed -n 's/^#define SQLITE_VERSION *"\(.*\)"/\1/p' "$b/native/sqlite3.h")
  cat >"$PREFIX/lib/pkgconfig/sqlite3.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
PC
}

_build_googletest() {
  _cmake_build googletest "$1" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

start=$(date +%s)
built=0
for entry in "${PACKAGES[@]}"; do
  pkg=${entry%%:*}
  bin=${entry#*:}
  version=$(_source_version "$bin")
  if [[ -z $version ]]; then
    echo "deps: $bin is not installed (run tools/install-deps.sh first)" >&2
    exit 1
  fi
  stamp=$STAMPS/$pkg-$version-r$RECIPE
  [[ -f $stamp ]] && continue
  src=$(_fetch "$pkg" "$version")
  _log "building $pkg $version"
  t0=$(date +%s)
  if ! "_build_$pkg" "$src" >"$LOGS/build-$pkg.log" 2>&1; then
    tail -n 60 "$LOGS/build-$pkg.log" >&2
    echo "deps: building $pkg failed (full log: $LOGS/build-$pkg.log)" >&2
    exit 1
  fi
  rm -f "$STAMPS/$pkg"-*
  touch "$stamp"
  _log "built $pkg in $(($(date +%s) - t0)) s"
  built=$((built + 1))
done
if [[ $built -gt 0 ]]; then
  _log "dependencies ready in $(($(date +%s) - start)) s ($PREFIX)"
fi
