#!/usr/bin/env bash
# Builds static giflib and libpng for Windows from Debian's own source packages.
# Usage: windows-deps.sh BUILD_DIR   (installs into BUILD_DIR/deps)
# apt gets a deb-src list and package lists of its own inside BUILD_DIR, made from the
# machine's Debian entry, so the machine's apt configuration is never touched.
set -euo pipefail
build=$(realpath -m "$1")
prefix=$build/deps
work=$build/deps-src

[ -f "$prefix/lib/libgif.a" ] && [ -f "$prefix/lib/libpng.a" ] && exit 0

cc=x86_64-w64-mingw32-gcc-posix
ar=x86_64-w64-mingw32-ar
apt_dir=$work/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$prefix/lib" "$prefix/include"

# The machine's Debian entry, as a source entry.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$apt_dir/sources.list.d/debian-src.sources"
elif [ -f /etc/apt/sources.list ]; then
  grep -E '^deb[[:space:]]' /etc/apt/sources.list | sed 's/^deb[[:space:]]/deb-src /' > "$apt_dir/sources.list.d/debian-src.list"
else
  echo "windows-deps: no Debian apt entry found to derive a source entry from" >&2
  exit 1
fi
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
          -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache::Archives="$apt_dir/archives"
          -o Debug::NoLocking=1 -o APT::Sandbox::User=root -qq)
apt-get "${apt_opts[@]}" update
cd "$work"
rm -rf giflib* libpng1.6*
# The newest version first; a mirror that lacks it (security updates are not on every
# mirror at once) falls back to the release's own version.
for pkg in giflib libpng1.6; do
  apt-get "${apt_opts[@]}" source "$pkg" >/dev/null 2>&1 ||
    apt-get "${apt_opts[@]}" source "$pkg/$(. /etc/os-release && echo "$VERSION_CODENAME")" >/dev/null
done

cflags=(-O2 -DNDEBUG -w)

# giflib: the library's C files, not its utilities.
gif_src=$(find "$work" -maxdepth 1 -type d -name 'giflib-*' | head -1)
mkdir -p "$work/gif-obj"
for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
  [ -f "$gif_src/$f.c" ] && "$cc" "${cflags[@]}" -c "$gif_src/$f.c" -o "$work/gif-obj/$f.o"
done
rm -f "$prefix/lib/libgif.a"
"$ar" rcs "$prefix/lib/libgif.a" "$work"/gif-obj/*.o
cp "$gif_src/gif_lib.h" "$prefix/include/"

# libpng: the library's C files with the prebuilt configuration, against mingw's zlib.
png_src=$(find "$work" -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)
cp "$png_src/scripts/pnglibconf.h.prebuilt" "$png_src/pnglibconf.h"
mkdir -p "$work/png-obj"
for f in png pngerror pngget pngmem pngpread pngread pngrio pngrtran pngrutil pngset pngtrans \
         pngwio pngwrite pngwtran pngwutil; do
  "$cc" "${cflags[@]}" -I"$png_src" -c "$png_src/$f.c" -o "$work/png-obj/$f.o"
done
rm -f "$prefix/lib/libpng.a"
"$ar" rcs "$prefix/lib/libpng.a" "$work"/png-obj/*.o
cp "$png_src/png.h" "$png_src/pngconf.h" "$png_src/pnglibconf.h" "$prefix/include/"
echo "windows-deps: giflib and libpng built into $prefix"
