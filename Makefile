# Top-level entry points. `make test` and `make run` install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
DEB_PACKAGES = cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
	libgif-dev libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-liberation \
	libcurl4-openssl-dev libpng-dev libwebp-dev webp apngasm libx11-dev libxext-dev libxrandr-dev zlib1g-dev python3 xvfb xauth xdotool x11-apps \
	xscreensaver xautolock dpkg-dev file giflib-tools \
	libwayland-dev wayland-protocols libxkbcommon-dev sway grim wtype \
	xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils x11-utils

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Installs whichever of the Debian packages named are missing (apt-get, through sudo when not root).
install_missing = missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

.PHONY: deps build test test-e2e-soak test-sanitize run bench bench-processes bench-startup bench-big-gifs bench-wayland bench-exit-time bench-fade bench-cold-fonts bench-pictures bench-webp fuzz fuzz-configure fuzz-smoke clean install package screenshot

deps:
	@$(call install_missing,$(DEB_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DANIGIF_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Every end-to-end check N times in a row beside processes that keep every core busy; prints
# each check's failures and the first failure's message, and fails when any run failed.
# Not part of `make test`: 20 runs take about 50 minutes.
N ?= 20
test-e2e-soak: build
	python3 tests/e2e/soak.py --build $(BUILD) --runs $(N)

# The unit and integration tests again, built with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer; the first finding fails the run. The windowed tests are left
# out: the end-to-end suite exercises the same code under X at many times the cost, and the
# tool's play window shuts SDL down under Xvfb in a way that is timing-sensitive when
# instrumented. No test talks to a session bus: without one, libdbus (SDL asks it for one)
# forks a launcher, and a child forked while another thread holds the sanitizer's allocator
# lock hangs before it can run anything; an address that cannot exist fails at once instead.
SAN_BUILD ?= build-asan
test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DANIGIF_SANITIZE=ON -DANIGIF_WERROR=ON >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/no-session-bus \
	  ctest --output-on-failure -j $(JOBS) -LE e2e -E AnigifPlay

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found (DISPLAY is not set)."; \
	  echo "Run it under a virtual X server instead:  xvfb-run -a -s '-screen 0 1920x1080x24' $(BUILD)/bin/anigif-saver"; \
	  exit 1; \
	fi
	$(BUILD)/bin/anigif-saver

# Both programs, their man pages, and the saver where xscreensaver finds it. DESTDIR is
# honoured; the xscreensaver paths are that program's own, whatever PREFIX is.
PREFIX ?= /usr/local
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# A .deb in $(BUILD) whose library dependencies are read from the binaries.
package: build
	cd $(BUILD) && cpack -G DEB

# The README's picture of the saver: the saver's own drawing on the headless display at
# 1920x1080. Run it again whenever what the saver shows changes.
screenshot: build
	$(BUILD)/bin/saver_screenshot docs/saver.png

bench: build
	for b in platform draw load encode forms saver_power; do $(BUILD)/bin/bench_$$b || exit 1; done

# Whole processes side by side: the tool's load against a giflib-only decode, its start-up
# against giftext, and what the saver costs under Xvfb at two screen sizes.
bench-processes: build
	python3 bench/compare_processes.py --suite $(BUILD)
	python3 bench/saver_cost.py --saver $(BUILD)/bin/anigif-saver --size 1920x1080
	python3 bench/saver_cost.py --saver $(BUILD)/bin/anigif-saver --size 3840x2160

# The tool's start-up alone: anigif info on a one-pixel GIF, and anigif --version, each beside
# giftext on that GIF, in interleaved pairs (ratios; the goal for info is at most 1.2).
bench-startup: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DANIGIF_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target anigif make_sample_gif
	python3 bench/compare_processes.py --startup $(BUILD)

# The saver on a headless sway at 1920x1080 beside mpv's shared-memory output playing the
# built-in animation: CPU of each and of the compositor, peak RSS.
bench-wayland: build
	@$(call install_missing,$(PICTURE_BENCH_PACKAGES))
	python3 bench/wayland_cost.py --saver $(BUILD)/bin/anigif-saver --gif $(BUILD)/resources/builtin_animation.gif

# Big GIFs (up to 1920x1080 and 300 frames, made in a temporary folder) played full screen
# under Xvfb by the saver, mpv and gifview: first picture, peak RSS, CPU. Only the programs
# it runs are built; the peer players are installed here, not with the test packages.
BIG_GIF_PACKAGES = mpv gifsicle
bench-big-gifs: deps
	@$(call install_missing,$(BIG_GIF_PACKAGES))
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DANIGIF_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target anigif anigif-saver anigif_sdl make_sample_gif
	python3 bench/big_gifs.py --anigif $(BUILD)/bin/anigif --maker $(BUILD)/bin/make_sample_gif

bench-exit-time: build
	python3 bench/exit_time.py --anigif $(BUILD)/bin/anigif

# A folder's turns under Xvfb with fades and without, run after run: the frames of each.
bench-fade: build
	python3 bench/fade_pacing.py --anigif $(BUILD)/bin/anigif

# The built-in saver's and anigif saver's first 3 s under Xvfb with a font cache as cold as a
# fresh account's: the longest gap between two frames.
bench-cold-fonts: build
	python3 bench/cold_fonts.py --program anigif-saver=$(BUILD)/bin/anigif-saver --program "anigif saver=$(BUILD)/bin/anigif"

# GIFs, animated WebPs and APNGs (made in a temporary folder by the sample makers) played full
# screen under Xvfb by the saver beside a peer (vwebp, the webp package's viewer, for WebP; mpv
# for GIF and APNG): first picture, peak RSS, CPU, frames on time, the same 1080p pictures in
# each format side by side, and the bounds of a 1080p WebP of 60 frames and of a 1080p APNG of
# 100 frames; then anigif info's decode of every frame against a libwebp-only decode (WebP) or
# alone (APNG). bench-webp is the WebP part alone. Only the programs it runs are
# built; mpv is installed here, not with the test packages.
PICTURE_BENCH_PACKAGES = mpv
PICTURE_BENCH_TARGETS = anigif anigif-saver anigif_sdl make_sample_gif make_sample_webp make_sample_apng webp_decode_only
bench-pictures: deps
	@$(call install_missing,$(PICTURE_BENCH_PACKAGES))
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DANIGIF_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target $(PICTURE_BENCH_TARGETS)
	python3 bench/picture_bench.py --build $(BUILD)

bench-webp: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DANIGIF_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target $(PICTURE_BENCH_TARGETS)
	python3 bench/picture_bench.py --build $(BUILD) --formats webp

# Fuzzing needs clang's libFuzzer; the build lives apart from the normal one, with warnings as
# errors as in make test (llvm puts the symbolizer on PATH for the sanitizers' stacks).
FUZZ_PACKAGES = clang libclang-rt-14-dev llvm
FUZZ_BUILD ?= build-fuzz
fuzz-configure: deps
	@$(call install_missing,$(FUZZ_PACKAGES))
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DANIGIF_FUZZ=ON \
	  -DANIGIF_WERROR=ON >/dev/null

# Each target starts from its seeds in tests/fuzz_seeds and keeps what it learns in fuzz-out/.
FUZZ_SECONDS ?= 300
# The timeout leaves room for the largest surfaces the control accepts: under the
# instrumentation, painting one takes several seconds.
FUZZ_FLAGS = -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=25
fuzz: fuzz-configure
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	mkdir -p fuzz-out/gif fuzz-out/gif-parse fuzz-out/bag fuzz-out/webp fuzz-out/apng fuzz-out/artifacts
	$(FUZZ_BUILD)/bin/fuzz_load_array $(FUZZ_FLAGS) -max_len=65536 -dict=fuzz/gif.dict \
	  -artifact_prefix=fuzz-out/artifacts/gif- fuzz-out/gif tests/fuzz_seeds/gif
	$(FUZZ_BUILD)/bin/fuzz_parse_extract $(FUZZ_FLAGS) -max_len=65536 -dict=fuzz/gif.dict \
	  -artifact_prefix=fuzz-out/artifacts/parse- fuzz-out/gif-parse tests/fuzz_seeds/gif
	$(FUZZ_BUILD)/bin/fuzz_read_bag $(FUZZ_FLAGS) -max_len=65536 \
	  -artifact_prefix=fuzz-out/artifacts/bag- fuzz-out/bag tests/fuzz_seeds/bag
	$(FUZZ_BUILD)/bin/fuzz_webp $(FUZZ_FLAGS) -max_len=65536 \
	  -artifact_prefix=fuzz-out/artifacts/webp- fuzz-out/webp tests/fuzz_seeds/webp
	$(FUZZ_BUILD)/bin/fuzz_apng $(FUZZ_FLAGS) -max_len=65536 \
	  -artifact_prefix=fuzz-out/artifacts/apng- fuzz-out/apng tests/fuzz_seeds/apng

# CI's clang check: the whole project built by clang (not only what the fuzz targets link, so
# a construct GCC accepts and clang rejects fails here wherever it is), then every fuzz target
# for a few thousand runs from its seeds (the tests labelled "fuzz"; fuzz/CMakeLists.txt).
fuzz-smoke: fuzz-configure
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS) -L fuzz

clean:
	rm -rf $(BUILD)

# The Windows saver and tool, cross-compiled with mingw-w64 (posix threads, static) into
# $(WIN_BUILD); build-time steps and tests run under Wine in a prefix of the build's own.
WIN_BUILD ?= build-windows
WIN_PACKAGES = cmake make python3 g++-mingw-w64-x86-64-posix wine64 wine libz-mingw-w64-dev dpkg-dev faketime nsis \
	googletest webp xvfb xauth xdotool x11-apps fonts-liberation \
	xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils x11-utils
WINE_ENV = WINEPREFIX=$(CURDIR)/$(WIN_BUILD)/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

.PHONY: windows test-windows test-e2e-soak-windows windows-deps wine-prefix
windows-deps:
	@$(call install_missing,$(WIN_PACKAGES))
	bash cmake/windows-deps.sh $(WIN_BUILD)

# Made once: the X11 driver leaves windows unmanaged, so closing one never waits for a
# window manager that is not there.
wine-prefix: windows-deps
	@if [ ! -f $(WIN_BUILD)/wine/.anigif-ready ]; then \
	  mkdir -p $(WIN_BUILD)/wine && \
	  $(WINE_ENV) wineboot --init >/dev/null 2>&1; \
	  $(WINE_ENV) wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 && \
	  $(WINE_ENV) wineserver -w && touch $(WIN_BUILD)/wine/.anigif-ready; \
	fi

windows: wine-prefix
	$(WINE_ENV) cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DANIGIF_WINDOWS_DEPS=$(CURDIR)/$(WIN_BUILD)/deps >/dev/null
	$(WINE_ENV) cmake --build $(WIN_BUILD) -j $(JOBS)

# Every Windows test under Wine: the unit suites through CTest (their test lists are read
# at test time), the end-to-end checks of the .scr on a private X screen. A test runs once:
# one that fails now and then is a fault to find, not to run again.
WIN_SESSION = WINE_SESSION_KEEPER=$(CURDIR)/$(WIN_BUILD)/bin/preview_host.exe bash cmake/wine-session.sh
test-windows: windows
	$(WIN_SESSION) $(CURDIR)/$(WIN_BUILD)/wine-test \
	  sh -c 'cd $(WIN_BUILD) && ctest --output-on-failure -j $(JOBS)'

# The Windows end-to-end checks N times under the same load, in a Wine session of their own.
test-e2e-soak-windows: windows
	$(WIN_SESSION) $(CURDIR)/$(WIN_BUILD)/wine-soak python3 tests/e2e/soak.py --build $(WIN_BUILD) --runs $(N)
