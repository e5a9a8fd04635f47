# Orvane: `make run` builds and starts the app, `make test` runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps ui core build run test bench fuzz soak dev clean install uninstall package

all: build

deps:
	@bash scripts/install-deps.sh

ui: deps
	cd ui && npm run --silent build

core: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The page is built first: the app embeds it.
build: ui core

run: build
	@bash scripts/run-app.sh $(BUILD)/orvane

# Development mode: the page from the Vite dev server on 127.0.0.1:1420, reloaded on edit.
# A build of its own: release builds never load a page from anywhere but their embedded files.
dev: deps
	cmake -S . -B $(BUILD)-dev -DCMAKE_BUILD_TYPE=Debug -DORVANE_DEV_SERVER=ON >/dev/null
	cmake --build $(BUILD)-dev -j $(JOBS) --target orvane
	@bash scripts/run-dev.sh $(BUILD)-dev/orvane

test: build
	@bash scripts/run-tests.sh $(BUILD)

# Fuzzes every target under tests/fuzz for FUZZ_SECONDS each (default 600).
FUZZ_SECONDS ?= 600
fuzz: deps
	bash scripts/sanitizer-build.sh address $(BUILD)-asan
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzz.sh $(BUILD)-asan

bench: build
	@bash bench/run-all.sh $(BUILD)

# Installs what `make build` built (building first only when nothing is built, so that
# `sudo make install` does not rebuild the page as root). DESTDIR stages the files elsewhere.
install:
	@[ -x $(BUILD)/orvane ] || $(MAKE) build
	@DESTDIR="$(DESTDIR)" bash scripts/install.sh $(BUILD) $(PREFIX)

uninstall:
	@DESTDIR="$(DESTDIR)" bash scripts/uninstall.sh $(BUILD) $(PREFIX)

# The Debian package, from the same install rules, into $(BUILD)/package.
package: build
	cd $(BUILD) && cpack --config CPackConfig.cmake -B "$$(pwd)/package"
	@ls $(BUILD)/package/*.deb

# Ten minutes of 16 busy terminals while windows come and go (SOAK_MINUTES sets the length).
soak: build
	cd ui && ORVANE_BINARY=$(abspath $(BUILD))/orvane node ../tests/soak/soak.mjs

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan $(BUILD)-dev ui/dist
