#!/usr/bin/env bash
# Builds static giflib, libpng and libwebp (with its demux and mux libraries) for Windows from
# Debian's own source packages.
# Usage: windows-deps.sh BUILD_DIR   (installs into BUILD_DIR/deps)
# apt gets a deb-src list and package lists of its own inside BUILD_DIR, made from the
# machine's Debian entry, so the machine's apt configuration is never touched.
set -euo pipefail
build=$(realpath -m "$1")
prefix=$build/deps
work=$build/deps-src

all_built=1
for lib in gif png webp webpdemux webpmux; do
  [ -f "$prefix/lib/lib$lib.a" ] || all_built=0
done
[ "$all_built" = 1 ] && exit 0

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
rm -rf giflib* libpng1.6* libwebp*
# The newest version first; a mirror that lacks it (security updates are not on every
# mirror at once) falls back to the release's own version.
for pkg in giflib libpng1.6 libwebp; do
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
# libwebp: each library's C files, compiled against the source tree's own include layout
# ("src/dsp/dsp.h"). Without a config.h the decoder is single-threaded (we decode on a thread
# of our own) and the SIMD code is SSE2's, which every x86-64 has; the SSE4.1, NEON and MIPS
# files compile to nothing. The encoder's colour conversion needs sharpyuv.
webp_src=$(find "$work" -maxdepth 1 -type d -name 'libwebp-*' | head -1)
build_webp_lib() {  # name, then the source folders of that library
  local name=$1 obj=$work/webp-obj-$1
  shift
  rm -rf "$obj"
  mkdir -p "$obj"
  local dir f
  for dir in "$@"; do
    for f in "$webp_src/$dir"/*.c; do
      "$cc" "${cflags[@]}" -I"$webp_src" -c "$f" -o "$obj/$(echo "$dir" | tr / _)_$(basename "$f" .c).o"
    done
  done
  rm -f "$prefix/lib/lib$name.a"
  "$ar" rcs "$prefix/lib/lib$name.a" "$obj"/*.o
}
build_webp_lib webp src/dec src/dsp src/utils src/enc sharpyuv
build_webp_lib webpdemux src/demux
build_webp_lib webpmux src/mux
mkdir -p "$prefix/include/webp"
cp "$webp_src"/src/webp/{decode,encode,types,demux,mux,mux_types}.h "$prefix/include/webp/"
echo "windows-deps: giflib, libpng and libwebp built into $prefix"
