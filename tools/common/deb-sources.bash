# Shared by the tools that build C libraries from Debian's source packages
# into a cache folder (tools/web-deps for the browser, tools/windows for
# Windows): sourced, not run. The sourcing script sets
#   TOOL          its name, which starts each line it prints
#   CACHE_DIR     the cache folder; SRC, BUILD, PREFIX and LOGS inside it
#                 (and apt/, the apt configuration the sources come through)
#   LIBS          the libraries in build order; SOURCE_PACKAGE[LIB], the
#                 Debian source package; PRODUCT[LIB], the file in PREFIX
#                 that shows it is built
#   TARGET_NAME   what the libraries are built for, in the step lines
#   LIB_CC, LIB_AR  the C compiler and archiver for zlib
#   USUAL_TIME    how long a step that can take over 20 s usually takes, by
#                 step name (optional)
# and defines configure_LIB, build_LIB (run in BUILD/LIB with the source in
# $TREE) and stamp_text LIB (what was built: a changed text rebuilds LIB).
# The Debian packages a tool needs are tools/install-deps' to install (it
# names them in tools/needs); nothing here installs or asks for root.
# shellcheck shell=bash

say() { echo "$TOOL: $*" >&2; }

declare -A USUAL_TIME 2>/dev/null || true

# step NAME TEXT COMMAND...: says in one line what it does (and how long it
# usually takes, for a step USUAL_TIME names), runs COMMAND with all its
# output in logs/NAME.log and stops the script naming the step and the log
# when it fails.
step() {
  local name=$1 text=$2 log=$LOGS/$1.log start=$SECONDS rc usual
  usual=${USUAL_TIME[$1]:-}
  shift 2
  if [ -n "$usual" ]; then
    say "$name: $text (usually $usual) ..."
  else
    printf '%s: %s: %s ... ' "$TOOL" "$name" "$text" >&2
  fi
  set +e
  (
    set -euo pipefail
    "$@"
  ) >"$log" 2>&1
  rc=$?
  set -e
  if [ $rc -ne 0 ]; then
    [ -n "$usual" ] || echo "FAILED" >&2
    say "step '$name' failed (exit $rc); full output in $log; its end:"
    tail -n 25 "$log" | sed 's/^/  | /' >&2
    exit 1
  fi
  if [ -n "$usual" ]; then
    say "$name: done in $((SECONDS - start)) s"
  else
    echo "done in $((SECONDS - start)) s" >&2
  fi
}

# --- deb-src entries ----------------------------------------------------

CODENAME=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release 2>/dev/null | tr -d '"')
SRC_LIST_DIR=/etc/apt/sources.list.d
# What an earlier tools/web-deps wrote into /etc/apt; read as none of the
# machine's own entries.
OUR_SOURCES=$SRC_LIST_DIR/tovaly-web-deps-src.sources
OUR_LIST=$SRC_LIST_DIR/tovaly-web-deps-src.list

# The sources are fetched through an apt configuration of their own in the
# cache folder: the machine's deb entries as deb-src entries, their lists
# and apt's cache there too. The machine's keys still check what comes.
APT_DIR=$CACHE_DIR/apt

# apt_private TOOL ARGS...: apt-get or apt-cache on that configuration.
apt_private() {
  local tool=$1
  shift
  "$tool" -o Dir::Etc::sourcelist="$APT_DIR/sources.list" \
    -o Dir::Etc::sourceparts="$APT_DIR/sources.list.d" \
    -o Dir::State::Lists="$APT_DIR/lists" -o Dir::Cache="$APT_DIR/cache" \
    -o APT::Sandbox::User="$(id -un)" "$@"
}

# Prints the source versions apt knows for a source package, newest first.
source_versions() {
  local versions=() v i j t
  mapfile -t versions < <(apt_private apt-cache showsrc --only-source "$1" 2>/dev/null |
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
        if (n && isdeb && suiteok && enabled) {
          for (i = 1; i <= n; i++) print lines[i]
          print ""
        }
        n = 0; isdeb = suiteok = 0; enabled = 1
      }
      BEGIN { enabled = 1 }
      /^[[:space:]]*$/ { flush(); next }
      {
        line = $0; key = tolower($1)
        if (key == "types:") {
          for (i = 2; i <= NF; i++) if ($i == "deb") isdeb = 1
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

# Writes the private configuration from the machine's entries (again only
# when they changed) and reads the source lists when a library's source
# package is not known yet.
ensure_deb_src() {
  if [ -z "$CODENAME" ]; then
    say "cannot tell this machine's Debian release from /etc/os-release"
    exit 1
  fi
  mkdir -p "$LOGS" "$APT_DIR/sources.list.d" "$APT_DIR/lists/partial" \
    "$APT_DIR/cache/archives/partial"
  local stanzas lines changed=0
  stanzas=$(deb_src_stanzas)
  lines=$(deb_src_lines)
  if [ -z "$stanzas$lines" ]; then
    say "the machine's apt sources (/etc/apt) have no deb entry for $CODENAME to take the sources from"
    exit 1
  fi
  write_if_changed "$APT_DIR/sources.list.d/machine.sources" "$stanzas" && changed=1
  write_if_changed "$APT_DIR/sources.list" "$lines" && changed=1
  if [ "$changed" = 0 ] && all_sources_known; then return 0; fi
  step apt-update "read the archive's source package lists into $APT_DIR (apt-get update)" \
    apt_private apt-get -o APT::Update::Error-Mode=any update
  if ! all_sources_known; then
    say "the archive's deb-src side knows no source package of ${SOURCE_PACKAGE[*]}" \
      "(see $LOGS/apt-update.log)"
    exit 1
  fi
}

# write_if_changed FILE TEXT: writes TEXT (and a newline) to FILE unless it
# holds it already; true when it wrote.
write_if_changed() {
  if [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]; then return 1; fi
  if [ -n "$2" ]; then printf '%s\n' "$2" >"$1"; else : >"$1"; fi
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
  if (cd "$SRC/download" && apt_private apt-get source --download-only "$pkg=$v") </dev/null >"$log" 2>&1 &&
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
