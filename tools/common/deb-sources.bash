# Shared by the tools that build C libraries from Debian's source packages
# into a cache folder (tools/web-deps for the browser, tools/windows for
# Windows): sourced, not run. The sourcing script sets
#   TOOL          its name, which starts each line it prints
#   CACHE_DIR     the cache folder; SRC, BUILD, PREFIX and LOGS inside it
#   PACKAGES      the Debian packages it needs (PACKAGE_COMMAND: a command
#                 that counts as the package, whichever package brought it)
#   LIBS          the libraries in build order; SOURCE_PACKAGE[LIB], the
#                 Debian source package; PRODUCT[LIB], the file in PREFIX
#                 that shows it is built
#   TARGET_NAME   what the libraries are built for, in the step lines
#   LIB_CC, LIB_AR  the C compiler and archiver for zlib
# and defines configure_LIB, build_LIB (run in BUILD/LIB with the source in
# $TREE) and stamp_text LIB (what was built: a changed text rebuilds LIB).
# shellcheck shell=bash

say() { echo "$TOOL: $*" >&2; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# step NAME TEXT COMMAND...: says in one line what it does, runs COMMAND with
# all its output in logs/NAME.log and stops the script naming the step and
# the log when it fails.
step() {
  local name=$1 text=$2 log=$LOGS/$1.log start=$SECONDS rc
  shift 2
  printf '%s: %s: %s ... ' "$TOOL" "$name" "$text" >&2
  set +e
  (
    set -euo pipefail
    "$@"
  ) >"$log" 2>&1
  rc=$?
  set -e
  if [ $rc -ne 0 ]; then
    echo "FAILED" >&2
    say "step '$name' failed (exit $rc); full output in $log; its end:"
    tail -n 25 "$log" | sed 's/^/  | /' >&2
    exit 1
  fi
  echo "done in $((SECONDS - start)) s" >&2
}

install_packages() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    if [ -n "${PACKAGE_COMMAND[$p]:-}" ] && command -v "${PACKAGE_COMMAND[$p]}" >/dev/null; then
      continue
    fi
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  mkdir -p "$LOGS"
  step packages "install ${missing[*]}" apt_install "${missing[@]}"
}

apt_install() {
  # Another apt may hold the lock for a while (unattended upgrades).
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y \
    --no-install-recommends "$@"
}

# --- deb-src entries ----------------------------------------------------

CODENAME=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release 2>/dev/null | tr -d '"')
SRC_LIST_DIR=/etc/apt/sources.list.d
# One file for both tools (its name from the browser build, which came first).
OUR_SOURCES=$SRC_LIST_DIR/tovaly-web-deps-src.sources
OUR_LIST=$SRC_LIST_DIR/tovaly-web-deps-src.list

# Prints the source versions apt knows for a source package, newest first.
source_versions() {
  local versions=() v i j t
  mapfile -t versions < <(apt-cache showsrc --only-source "$1" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -u)
  for ((i = 1; i < ${#versions[@]}; i++)); do
    for ((j = i; j > 0; j--)); do
      if dpkg --compare-versions "${versions[j]}" gt "${versions[j - 1]}"; then
        t=${versions[j]} versions[j]=${versions[j - 1]} versions[j - 1]=$t
      else
        break
      fi
    done
  done
  for v in "${versions[@]}"; do echo "$v"; done
}

all_sources_known() {
  local lib
  for lib in "${LIBS[@]}"; do
    [ -n "$(source_versions "${SOURCE_PACKAGE[$lib]}")" ] || return 1
  done
}

# The machine's deb entries for this Debian release, as deb-src entries:
# deb822 stanzas (*.sources) on stdout.
deb_src_stanzas() {
  local f
  for f in "$SRC_LIST_DIR"/*.sources; do
    if [ ! -f "$f" ] || [ "$f" = "$OUR_SOURCES" ]; then continue; fi
    awk -v cn="$CODENAME" '
      function flush(  i) {
        if (n && isdeb && !issrc && suiteok && enabled) {
          for (i = 1; i <= n; i++) print lines[i]
          print ""
        }
        n = 0; isdeb = issrc = suiteok = 0; enabled = 1
      }
      BEGIN { enabled = 1 }
      /^[[:space:]]*$/ { flush(); next }
      {
        line = $0; key = tolower($1)
        if (key == "types:") {
          for (i = 2; i <= NF; i++) { if ($i == "deb") isdeb = 1; if ($i == "deb-src") issrc = 1 }
          line = "Types: deb-src"
        }
        if (key == "suites:")
          for (i = 2; i <= NF; i++) if ($i == cn || index($i, cn "-") == 1) suiteok = 1
        if (key == "enabled:" && tolower($2) == "no") enabled = 0
        lines[++n] = line
      }
      END { flush() }' "$f"
  done
}

# The same for one-line entries (sources.list, *.list).
deb_src_lines() {
  local f
  for f in /etc/apt/sources.list "$SRC_LIST_DIR"/*.list; do
    if [ ! -f "$f" ] || [ "$f" = "$OUR_LIST" ]; then continue; fi
    awk -v cn="$CODENAME" '
      $1 == "deb" {
        i = 2
        if ($2 ~ /^\[/) while (i <= NF && $i !~ /\]$/) i++
        if ($2 ~ /^\[/) i++
        suite = $(i + 1)
        if (suite == cn || index(suite, cn "-") == 1) { sub(/^deb/, "deb-src"); print }
      }' "$f"
  done
}

ensure_deb_src() {
  all_sources_known && return 0
  mkdir -p "$LOGS"
  if [ -z "$CODENAME" ]; then
    say "cannot tell this machine's Debian release from /etc/os-release"
    exit 1
  fi
  if [ ! -f "$OUR_SOURCES" ] && [ ! -f "$OUR_LIST" ]; then
    local stanzas lines header="# Added by tovaly $TOOL: Debian sources of the libraries it builds."
    stanzas=$(deb_src_stanzas)
    lines=$(deb_src_lines)
    if [ -n "$stanzas" ]; then
      say "adding deb-src entries for the machine's $CODENAME archive: $OUR_SOURCES"
      printf '%s\n%s\n' "$header" "$stanzas" | $SUDO tee "$OUR_SOURCES" >/dev/null
    fi
    if [ -n "$lines" ]; then
      say "adding deb-src entries for the machine's $CODENAME archive: $OUR_LIST"
      printf '%s\n%s\n' "$header" "$lines" | $SUDO tee "$OUR_LIST" >/dev/null
    fi
  fi
  step apt-update "read the source package lists (apt-get update)" $SUDO apt-get update
  if ! all_sources_known; then
    say "apt knows no source package of ${SOURCE_PACKAGE[*]}: add a deb-src entry for the" \
      "machine's Debian archive to /etc/apt (see $LOGS/apt-update.log)"
    exit 1
  fi
}


# --- sources ------------------------------------------------------------

# resolve_source LIB: sets SRC_VERSION and SRC_TREE to the newest Debian
# source version of LIB that is unpacked in src/ or can be fetched. A version
# that the archive answers 404 for (this machine's mirror serves no security
# sources) is noted in src/ and skipped from then on, so that later runs
# need no network (delete the .unavailable file to try it again).
resolve_source() {
  local lib=$1 pkg=${SOURCE_PACKAGE[$1]} v tree versions
  SRC_VERSION="" SRC_TREE=""
  mapfile -t versions < <(source_versions "$pkg")
  for v in "${versions[@]}"; do
    tree=$SRC/${pkg}_${v#*:}
    if [ -d "$tree" ]; then
      SRC_VERSION=$v SRC_TREE=$tree
      return 0
    fi
    if [ -f "$tree.unavailable" ]; then
      say "$lib: skipping $pkg $v, $(head -n 1 "$tree.unavailable") (delete $tree.unavailable to try again)"
      continue
    fi
    if fetch_source "$lib" "$pkg" "$v" "$tree"; then
      SRC_VERSION=$v SRC_TREE=$tree
      return 0
    fi
  done
  say "$lib: no version of Debian's source package $pkg can be fetched; see $LOGS/$lib-source.log"
  exit 1
}

fetch_source() {
  local lib=$1 pkg=$2 v=$3 tree=$4 log=$LOGS/$1-source.log start=$SECONDS
  printf '%s: %s-source: fetch and unpack Debian source %s %s ... ' "$TOOL" "$lib" "$pkg" "$v" >&2
  mkdir -p "$SRC/download"
  rm -rf "$tree.tmp"
  if (cd "$SRC/download" && apt-get source --download-only "$pkg=$v") </dev/null >"$log" 2>&1 &&
    dpkg-source -x "$SRC/download/${pkg}_${v#*:}.dsc" "$tree.tmp" </dev/null >>"$log" 2>&1 &&
    mv "$tree.tmp" "$tree"; then
    echo "done in $((SECONDS - start)) s" >&2
    return 0
  fi
  rm -rf "$tree.tmp"
  echo "FAILED" >&2
  local why
  why=$(grep -m 1 -E '^(E|dpkg-source: error):' "$log" || tail -n 1 "$log")
  say "$lib: $pkg $v cannot be fetched: $why; trying an older version (log: $log)"
  # Only the archive's own 'not found' is remembered, not a network fault.
  if grep -q ' 404 ' "$log"; then
    printf 'not fetchable on %s\n%s\n' "$(date -u +%F)" "$why" >"$tree.unavailable"
  fi
  return 1
}


# --- recipes both tools use -------------------------------------------

cmake_build_install() {
  cmake --build . -j "$JOBS"
  cmake --install .
}

ZLIB_SOURCES=(adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast
  inflate inftrees trees uncompr zutil)

# zlib's CMake wants win32/zlib1.rc, which Debian's dfsg source leaves out,
# so its C files are compiled directly with $LIB_CC and archived with
# $LIB_AR, with zconf.h set up the way zlib's configure does.
configure_zlib() {
  cp "$TREE"/*.c "$TREE"/*.h .
  sed -i -e 's/^#ifdef HAVE_UNISTD_H.*/#if 1    \/* set by tovaly, as by configure *\//' \
    -e 's/^#ifdef HAVE_STDARG_H.*/#if 1    \/* set by tovaly, as by configure *\//' zconf.h
  grep -c 'set by tovaly, as by configure' zconf.h | grep -qx 2
}

build_zlib() {
  printf '%s\n' "${ZLIB_SOURCES[@]}" |
    LIB_CC=$LIB_CC xargs -P "$JOBS" -I{} sh -c 'echo "$LIB_CC -O2 -c {}.c"; "$LIB_CC" -O2 -c {}.c -o {}.o'
  rm -f libz.a
  "$LIB_AR" rcs libz.a "${ZLIB_SOURCES[@]/%/.o}"
  local version
  version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' zlib.h)
  mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig"
  install -m 644 zlib.h zconf.h "$PREFIX/include/"
  install -m 644 libz.a "$PREFIX/lib/"
  sed -e "s|@prefix@|$PREFIX|" -e 's|@exec_prefix@|${prefix}|' -e 's|@libdir@|${exec_prefix}/lib|' \
    -e 's|@sharedlibdir@|${libdir}|' -e 's|@includedir@|${prefix}/include|' \
    -e "s|@VERSION@|$version|" "$TREE/zlib.pc.in" >"$PREFIX/lib/pkgconfig/zlib.pc"
}

# --- building ----------------------------------------------------------

run_configure() {
  rm -rf "${BUILD:?}/$1"
  mkdir -p "$BUILD/$1"
  cd "$BUILD/$1"
  "configure_$1"
}

run_build() {
  cd "$BUILD/$1"
  "build_$1"
  [ -f "$PREFIX/${PRODUCT[$1]}" ] || { echo "no $PREFIX/${PRODUCT[$1]} after the build"; exit 1; }
}

build_lib() {
  local lib=$1 stamp=$CACHE_DIR/stamp-$1 text what
  resolve_source "$lib"
  text=$(stamp_text "$lib")
  what="${SOURCE_PACKAGE[$lib]} $SRC_VERSION"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$text" ] && [ -f "$PREFIX/${PRODUCT[$lib]}" ]; then
    say "$lib: up to date ($what)"
    return 0
  fi
  rm -f "$stamp"
  TREE=$SRC_TREE
  step "$lib-configure" "configure $what for $TARGET_NAME" run_configure "$lib"
  step "$lib-build" "build $what and install it into prefix/" run_build "$lib"
  printf '%s\n' "$text" >"$stamp"
}
