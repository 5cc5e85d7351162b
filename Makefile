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
	  echo "Run it under a virtual X server instead:  xvfb-run -s '-screen 0 1920x1080x24' $(BUILD)/bin/anigif-saver"; \
	  exit 1; \
	fi
	$(BUILD)/bin/anigif-saver

bench: build
	$(BUILD)/bin/bench_platform

clean:
	rm -rf $(BUILD)
