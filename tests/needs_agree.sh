#!/usr/bin/env bash
# tools/needs against what the build and the scripts use: every library the
# native build asks pkg-config or CMake for comes from a Debian package of
# the command that builds it, every build dependency of the Debian package
# is in the package command's needs, the web libraries' source packages are
# the ones tools/web-deps builds, and each tool a command runs (where it is
# installed) comes from one of that command's packages. Prints one line
# for each disagreement and exits with 1.
#
# Usage: tests/needs_agree.sh SOURCE_DIR
set -euo pipefail
ROOT=$1
cd "$ROOT"
problems=0
problem() { echo "needs: $*"; problems=$((problems + 1)); }

# needed COMMAND KIND: the names of one kind of need of a command.
needed() { tools/install-deps --list "$1" | awk -v kind="$2" '$1 == kind { print $2 }'; }
# owner FILE: the Debian package that installed FILE.
owner() { dpkg-query -S "$1" 2>/dev/null | head -n 1 | sed 's/:.*//; s/, .*//'; }
# expect COMMAND PACKAGE WHY: PACKAGE is one of COMMAND's Debian packages.
expect() {
    needed "$1" deb | grep -qx "$2" ||
        problem "$3 comes from the Debian package $2; add the line '... deb $2' to a group of '$1' in tools/needs"
}

# The libraries of the native build (the web build's come from tools/web-deps).
modules=$(grep -h 'pkg_check_modules' CMakeLists.txt tools/*/CMakeLists.txt |
    sed -n 's/.*pkg_check_modules([A-Z0-9_]* REQUIRED IMPORTED_TARGET \([^ )]*\).*/\1/p')
[ -n "$modules" ] || problem "found no pkg_check_modules in the CMake files"
for module in $modules; do
    pc=$(pkg-config --variable=pcfiledir "$module" 2>/dev/null)/$module.pc
    package=$(owner "$pc")
    if [ -z "$package" ]; then
        problem "pkg-config module $module: $pc belongs to no Debian package"
        continue
    fi
    expect play "$package" "pkg-config module $module"
done
for config in GTest/GTestConfig.cmake benchmark/benchmarkConfig.cmake; do
    package=$(owner "cmake/$config")
    [ -n "$package" ] || { problem "cmake/$config belongs to no Debian package"; continue; }
    expect test "$package" "find_package(${config%%/*})"
done

# debian/control's Build-Depends, without versions and build profiles.
buildDepends=$(sed -n '/^Build-Depends:/,/^[A-Z]/p' debian/control | sed '1s/^Build-Depends://; $d' |
    tr ',' '\n' | sed 's/[(<].*//; s/[[:space:]]//g' | grep -v '^$')
[ -n "$buildDepends" ] || problem "found no Build-Depends in debian/control"
for package in $buildDepends; do
    [ "$package" = debhelper-compat ] && package=debhelper
    expect package "$package" "debian/control's Build-Depends"
done

# The Debian source packages tools/web-deps builds.
webSources=$(sed -n 's/^declare -A SOURCE_PACKAGE=(\(.*\))$/\1/p' tools/web-deps |
    tr ' ' '\n' | sed 's/^\[[a-z0-9]*\]=//' | sort)
[ -n "$webSources" ] || problem "found no SOURCE_PACKAGE table in tools/web-deps"
[ "$webSources" = "$(needed web source | sort)" ] ||
    problem "tools/web-deps builds the sources $(tr '\n' ' ' <<<"$webSources")," \
        "tools/needs says $(needed web source | sort | tr '\n' ' ')"

# Tools the commands run, where they are installed here (the Debian
# package's own build has no browser, for one).
tools="test:clang test:appstreamcli test:groff web:emcc web-test:chromium web-test:node
    package:lintian package:dpkg-buildpackage package:dh fresh-root:debootstrap"
for pair in $tools; do
    command=${pair%%:*} tool=${pair#*:}
    path=$(command -v "$tool") || continue
    package=$(owner "$path")
    [ -n "$package" ] || package=$(owner "$(readlink -f "$path")")
    [ -n "$package" ] || continue
    expect "$command" "$package" "$tool ($path)"
done

if [ "$problems" -gt 0 ]; then
    echo "needs: $problems disagreements between tools/needs and the build"
    exit 1
fi
echo "needs: tools/needs agrees with the build ($(echo "$modules" | wc -w) pkg-config modules, $(echo "$buildDepends" | wc -w) build dependencies)"
