#!/usr/bin/env bash
# Builds Qt for Windows (qtbase with Qt SQL and its SQLite driver, and
# qtserialport, 6.4.2) with MinGW-w64 into a cache outside any build tree:
# PREFIX. The build takes most of an hour, so it is done once; an interrupted
# build resumes where it stopped, and PREFIX counts as present only once
# qt-complete is written into it. The licence texts are a step of their own
# (licenses/complete), so that a cache built before they were all gathered
# gets them without a rebuild.
#
# Usage: build-qt.sh PREFIX THIRD_PARTY_DIR
set -euo pipefail

prefix=$1
third_party=$2
here=$(cd "$(dirname "$0")" && pwd)
qt_version=6.4.2
qtbase_package=qt6-base=6.4.2+dfsg-10
# SQLite goes unpinned: Debian's point releases replace its source with
# security fixes, and the archive keeps only the newest.
sqlite_package=sqlite3
serialport_tarball=qtserialport-everywhere-src-$qt_version.tar.xz

work=$prefix.work
mkdir -p "$prefix" "$work"
prefix=$(cd "$prefix" && pwd)
work=$(cd "$work" && pwd)

# Qt records the toolchain file's path in what it installs, so the file must
# live as long as the cache, not in a checkout that may go away.
toolchain=$prefix/mingw-w64-x86_64.cmake
cp "$here/mingw-w64-x86_64.cmake" "$toolchain"

(cd "$third_party" && sha256sum -c --quiet SHA256SUMS)

# Debian's source packages, from the archive the machine's apt installs from.
# apt gets a deb-src entry and lists of its own for these calls, so the
# system's apt configuration is untouched; the lists are fetched once a run.
apt_options=()
apt_private() {
  [ ${#apt_options[@]} -gt 0 ] && return 0
  local apt_dir=$work/apt mirror
  mirror=$("$here/debian-mirror.sh")
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bookworm main" \
    >"$apt_dir/sources.list"
  apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
               -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
               -o "APT::Sandbox::User=root")
  apt-get "${apt_options[@]}" update -qq
}

# fetch_source PACKAGE[=VERSION] SOURCE_NAME DIR: unpacks the source package
# into $work/DIR. dpkg-source applies Debian's patches, security fixes among
# them.
fetch_source() {
  local package=$1 name=$2 dir=$3
  [ -d "$work/$dir" ] && return 0
  apt_private
  rm -rf "$work/$dir.tmp" "$work/$name"_*.dsc
  (cd "$work" && apt-get "${apt_options[@]}" source --download-only -qq "$package")
  (cd "$work" && dpkg-source -x --no-check ./"$name"_*.dsc "$dir.tmp" >/dev/null && mv "$dir.tmp" "$dir")
}

fetch_qtbase() {
  fetch_source "$qtbase_package" qt6-base qtbase
}

fetch_sqlite() {
  fetch_source "$sqlite_package" sqlite3 sqlite
}

# Debian's qtbase leaves out the SQLite that Qt bundles, and the MinGW sysroot
# has none, so SQLite goes where Qt's driver looks for its bundled copy: Qt
# compiles it into qsqlite.dll with the options it chose for Windows, and no
# SQLite of the system's is involved. Debian's SQLite source is the full tree,
# not the one-file amalgamation the driver compiles; its makefile makes that
# with tclsh, configured for this machine, as the file is the same for any.
sqlite_into_qtbase() {
  local target=$work/qtbase/src/3rdparty/sqlite
  [ -f "$target/sqlite3.c" ] && return 0
  fetch_sqlite
  local tool
  for tool in tclsh make cc; do
    command -v "$tool" >/dev/null ||
      { echo "build-qt.sh: making SQLite's amalgamation needs $tool (Debian: tcl, make, gcc)" >&2; exit 1; }
  done
  rm -rf "$work/sqlite-build" "$target.tmp"
  mkdir -p "$work/sqlite-build" "$target.tmp"
  (cd "$work/sqlite-build" && "$work/sqlite/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
  cp "$work/sqlite-build/sqlite3.c" "$work/sqlite-build/sqlite3.h" "$target.tmp/"
  mv "$target.tmp" "$target"
}

unpack_qtserialport() {
  rm -rf "$work/qtserialport"
  mkdir -p "$work/qtserialport"
  tar -xJf "$third_party/$serialport_tarball" -C "$work/qtserialport" --strip-components=1
}

# Every feature switch is settled here: changing one later rebuilds most of
# Qt Gui. What is off, we do not use; of Qt SQL's drivers only SQLite, from
# the source put into qtbase above rather than any SQLite found on the way.
# Debian's source lacks wintab, hence no tablet events; with OpenGL off,
# dynamic GL must go too, or the Windows platform plugin still reaches for it.
# Bundled third-party libraries only: the MinGW sysroot has none of them.
qtbase_features=(
  -DFEATURE_sql=ON -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=OFF
  -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF
  -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF -DFEATURE_sql_ibase=OFF
  -DFEATURE_network=ON -DFEATURE_printsupport=OFF
  -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  -DFEATURE_tabletevent=OFF -DFEATURE_pkg_config=OFF
  -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
)
cross=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix"
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
)
if [ ! -f "$prefix/qt-complete" ] && [ ! -f "$work/qtbase-installed" ]; then
  fetch_qtbase
  sqlite_into_qtbase
  cmake -S "$work/qtbase" -B "$work/qtbase-build" "${cross[@]}" "${qtbase_features[@]}"
  cmake --build "$work/qtbase-build"
  cmake --install "$work/qtbase-build"
  touch "$work/qtbase-installed"
fi

if [ ! -f "$prefix/qt-complete" ] && [ ! -f "$work/qtserialport-installed" ]; then
  unpack_qtserialport
  "$prefix/bin/qt-cmake" -S "$work/qtserialport" -B "$work/qtserialport-build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  cmake --build "$work/qtserialport-build"
  cmake --install "$work/qtserialport-build"
  touch "$work/qtserialport-installed"
fi

[ -f "$prefix/qt-complete" ] ||
  echo "Qt $qt_version for Windows, built by $(basename "$0")" >"$prefix/qt-complete"

# The licence texts go with every copy of the DLLs: Qt's own, and those of
# the third-party code built into them (FreeType, HarfBuzz, libpng, PCRE2,
# zlib and the rest), each beside the attribution that names it. SQLite is in
# the public domain; its authors' statement and Debian's copyright record of
# the source it was made from go along all the same.
if [ ! -f "$prefix/licenses/complete" ]; then
  fetch_qtbase
  fetch_sqlite
  [ -d "$work/qtserialport" ] || unpack_qtserialport
  rm -rf "$prefix/licenses"
  mkdir -p "$prefix/licenses"
  cp -r "$work/qtbase/LICENSES" "$prefix/licenses/qtbase"
  cp -r "$work/qtserialport/LICENSES" "$prefix/licenses/qtserialport"
  (cd "$work/qtbase" && find src -name qt_attribution.json -printf '%h\n') | sort -u |
    while read -r part; do
      mkdir -p "$prefix/licenses/qtbase-parts/$part"
      find "$work/qtbase/$part" -maxdepth 1 -type f \
        \( -name qt_attribution.json -o -iname 'LICENSE*' -o -iname 'COPYING*' -o -iname '*.LICENSE' \) \
        -exec cp {} "$prefix/licenses/qtbase-parts/$part/" \;
    done
  # FreeType keeps its licence among its documents.
  cp "$work/qtbase/src/3rdparty/freetype/docs/FTL.TXT" "$prefix/licenses/qtbase-parts/src/3rdparty/freetype/"
  mkdir -p "$prefix/licenses/sqlite"
  cp "$work/sqlite/LICENSE.md" "$prefix/licenses/sqlite/LICENSE.md"
  cp "$work/sqlite/debian/copyright" "$prefix/licenses/sqlite/debian-copyright"
  (cd "$work/sqlite" && echo "SQLite $(cat VERSION), Debian source $(dpkg-parsechangelog -S Version)") \
    >"$prefix/licenses/sqlite/VERSION"
  touch "$prefix/licenses/complete"
fi

rm -rf "$work"
