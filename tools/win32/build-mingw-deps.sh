#!/usr/bin/env bash
# Cross-builds the libraries the Windows build links (GoogleTest, Brotli,
# libsodium) with mingw-w64 into one prefix, once: a finished prefix carries a
# stamp and is kept. zlib comes as Debian's libz-mingw-w64-dev; nlohmann/json
# is header-only and is exposed from /usr/include through a link of its own
# folder, so that the cross compiler never sees the host's other headers.
#
# Usage: tools/win32/build-mingw-deps.sh <prefix>   (ORVEX_JOBS: job count)
set -euo pipefail

prefix=$(realpath -m "${1:?usage: $0 <prefix>}")
jobs=${ORVEX_JOBS:-2}
here=$(cd "$(dirname "$0")" && pwd)
toolchain="$here/../../cmake/toolchains/mingw-w64-x86_64.cmake"
host=x86_64-w64-mingw32
stamp="$prefix/.orvex-deps-1"
if [ -f "$stamp" ]; then
  echo "mingw deps: kept $prefix"
  exit 0
fi
work="$prefix.work"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/include" "$prefix/lib/cmake/nlohmann_json"

# Source packages need deb-src entries; add them for the configured suites.
if ! apt-get source --print-uris libsodium >/dev/null 2>&1; then
  # The main archive only: the security archive keeps no sources here.
  awk 'BEGIN { RS = ""; ORS = "\n\n" } /debian-security/ { next } { sub(/Types: deb\n/, "Types: deb-src\n"); print }' \
    /etc/apt/sources.list.d/debian.sources >/etc/apt/sources.list.d/orvex-deb-src.sources
  apt-get update -qq
fi

# nlohmann/json: its own folder only, and a package file for find_package.
ln -s /usr/include/nlohmann "$prefix/include/nlohmann"
json_version=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev | sed 's/-.*//')
cat >"$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" <<EOF
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "$prefix/include")
endif()
EOF
cat >"$prefix/lib/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake" <<EOF
set(PACKAGE_VERSION "$json_version")
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
EOF

cmake_build() {  # <source> <build> [cmake options...]
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  cmake --build "$build" -j"$jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

echo "mingw deps: GoogleTest"
cmake_build /usr/src/googletest "$work/googletest" -DBUILD_GMOCK=OFF

cd "$work"
echo "mingw deps: Brotli"
apt-get source -qq brotli >/dev/null
cmake_build "$(find "$work" -maxdepth 1 -type d -name 'brotli-*' | head -1)" "$work/brotli-build" \
  -DBROTLI_DISABLE_TESTS=ON
# Brotli installs its static libraries under other names next to DLL import
# libraries; keep only the static ones, under the names pkg-config gives.
for lib in brotlicommon brotlidec brotlienc; do
  mv "$prefix/lib/lib$lib-static.a" "$prefix/lib/lib$lib.a"
done
rm -f "$prefix"/lib/libbrotli*.dll.a "$prefix"/bin/libbrotli*.dll

echo "mingw deps: libsodium"
apt-get source -qq libsodium >/dev/null
cd "$(find "$work" -maxdepth 1 -type d -name 'libsodium-*' | head -1)"
DO_NOT_UPDATE_CONFIG_SCRIPTS=1 ./autogen.sh -s >/dev/null 2>&1
./configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
  --disable-dependency-tracking >/dev/null
make -j"$jobs" >/dev/null
make install >/dev/null

cd /
rm -rf "$work"
touch "$stamp"
echo "mingw deps: done in $prefix"
