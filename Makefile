# Top-level entry points. `make test` and `make run` install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
DEB_PACKAGES = cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
	libgif-dev libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-liberation \
	libcurl4-openssl-dev libpng-dev libx11-dev zlib1g-dev python3 xvfb xauth xdotool x11-apps

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps build test run bench fuzz clean

deps:
	@missing=""; for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found (DISPLAY is not set)."; \
	  echo "Run it under a virtual X server instead:  xvfb-run -a -s '-screen 0 1920x1080x24' $(BUILD)/bin/anigif-saver"; \
	  exit 1; \
	fi
	$(BUILD)/bin/anigif-saver

bench: build
	for b in platform draw load encode forms; do $(BUILD)/bin/bench_$$b || exit 1; done

# Fuzzing needs clang's libFuzzer; the build lives apart from the normal one.
FUZZ_PACKAGES = clang libclang-rt-14-dev
FUZZ_SECONDS ?= 300
fuzz: deps
	@missing=""; for p in $(FUZZ_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; fi
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DANIGIF_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzz_load_array
	mkdir -p fuzz-out/corpus fuzz-out/artifacts
	build-fuzz/bin/fuzz_load_array -max_total_time=$(FUZZ_SECONDS) -dict=fuzz/gif.dict \
	  -rss_limit_mb=4096 -artifact_prefix=fuzz-out/artifacts/ fuzz-out/corpus

clean:
	rm -rf $(BUILD)
