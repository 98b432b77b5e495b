#!/usr/bin/env bash
# package.sh [build dir]: builds Skopra without its tests, in Release with Debian's hardening
# flags, into build-package/ (or the folder given) and makes the Debian package there:
# skopra_<version>_<arch>.deb, installed with apt install ./skopra_<version>_<arch>.deb.
# lintian checks the package when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
# dpkg-shlibdeps works out the run-time libraries, file tells it the binaries.
./scripts/setup.sh dpkg-dev file
# Every hardening Debian knows, bindnow included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
command -v ccache >/dev/null && generator+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF -DSKOPRA_BENCH=OFF -DSKOPRA_FUZZ=OFF -DSKOPRA_SANITIZE= \
    "-DCMAKE_CXX_FLAGS=$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$dir" --parallel "$(nproc)"
(cd "$dir" && cpack -G DEB)
deb=$(ls -t "$dir"/skopra_*.deb | head -n 1)
dpkg-deb --info "$deb"
if command -v lintian >/dev/null; then
    lintian --info "$deb"
fi
echo "Package: $deb"
