# The commands a newcomer needs: `make run` and `make test`. Each installs what is
# missing, configures and builds first.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
SANITIZE ?=
QT ?= ON
CMAKE_ARGS ?=
JOBS ?= $(shell nproc)
BENCH_BUILD ?= build-bench
PACKAGE_BUILD ?= build-package
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
SOAK_BUILD ?= build-soak
DEMO_BUILD ?= build-demo
DEMO_PORT ?= 18080
WINDOWS_BUILD ?= build-windows
WINDOWS_PACKAGE_BUILD ?= build-windows-package

CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	-DKAVURO_WERROR=$(WERROR) -DKAVURO_SANITIZE=$(SANITIZE) -DKAVURO_QT=$(QT) $(CMAKE_ARGS)

.PHONY: all deps configure build run test bench bench-build package fuzz fuzz-build soak demo clean \
	windows windows-configure windows-test windows-check windows-package

all: build

deps:
	@scripts/install-deps

configure: deps
	@$(CONFIGURE) > /dev/null

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the window program: the tests build with `make test`.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target kavuro
	$(BUILD)/kavuro

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Benchmarks build apart from the tests, optimised, and print one table (also written
# to $(BENCH_BUILD)/bench/results.md). They measure; they never fail on a slow figure.
bench: bench-build
	bench/run $(BENCH_BUILD)

bench-build: deps
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVURO_BENCH=ON \
		-DKAVURO_TESTS=OFF -DKAVURO_WERROR=$(WERROR) $(CMAKE_ARGS) > /dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS)

# kavuro_<version>_<arch>.deb in this folder: an optimised, stripped build of the
# programs alone with Debian's hardening flags, packaged by CPack from what
# `cmake --install` installs.
package: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
package: deps
	@cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVURO_TESTS=OFF \
		-DCMAKE_INSTALL_PREFIX=/usr -DKAVURO_WERROR=$(WERROR) \
		-DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" $(CMAKE_ARGS) > /dev/null
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	rm -f $(PACKAGE_BUILD)/kavuro_*.deb
	cd $(PACKAGE_BUILD) && cpack -G DEB
	cp $(PACKAGE_BUILD)/kavuro_*.deb .

# libFuzzer targets, built with clang under the address and undefined-behaviour
# sanitizers, each run for FUZZ_SECONDS; a crash fails and prints its reproducer.
fuzz: fuzz-build
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_COMPILER=clang++ -DKAVURO_FUZZ=ON -DKAVURO_QT=OFF -DKAVURO_TESTS=OFF \
		-DKAVURO_WERROR=$(WERROR) $(CMAKE_ARGS) > /dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# 1,000 fetches of a 500-song answer into the recording window and into the real window
# (offscreen), twice. Under AddressSanitizer: fails on a leak or on the heap the program
# holds growing 5 % or more over the last 900 (ASan's own bookkeeping grows resident
# memory whatever the program does). Uninstrumented: fails on resident memory doing so.
soak: deps
	@cmake -S . -B $(SOAK_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVURO_BENCH=ON \
		-DKAVURO_TESTS=OFF -DKAVURO_SANITIZE=address -DKAVURO_WERROR=$(WERROR) $(CMAKE_ARGS) \
		> /dev/null
	@cmake -S . -B $(SOAK_BUILD)-plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DKAVURO_BENCH=ON -DKAVURO_TESTS=OFF -DKAVURO_WERROR=$(WERROR) $(CMAKE_ARGS) > /dev/null
	cmake --build $(SOAK_BUILD) -j $(JOBS) --target kavuro_soak
	cmake --build $(SOAK_BUILD)-plain -j $(JOBS) --target kavuro_soak
	ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan.supp:print_suppressions=0 \
		QT_QPA_PLATFORM=offscreen $(SOAK_BUILD)/bench/kavuro_soak
	QT_QPA_PLATFORM=offscreen $(SOAK_BUILD)-plain/bench/kavuro_soak

# Kavuro against the sample playlist service of scripts/demo-service on 127.0.0.1, for a
# first look without the real service: both start, and the service stops with the window.
demo: deps
	@cmake -S . -B $(DEMO_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVURO_TESTS=OFF \
		-DKAVURO_PLAYLIST_HOST=127.0.0.1:$(DEMO_PORT) -DKAVURO_WERROR=$(WERROR) $(CMAKE_ARGS) \
		> /dev/null
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target kavuro kavuro-list
	scripts/demo $(DEMO_BUILD) $(DEMO_PORT)

# 32-bit Windows: kavuro-list.exe and the core's tests, cross-built with MinGW-w64 against
# PCRE2 and curl built from Debian's source packages (once, into a cache folder); the
# tests run under Wine in the build's own prefix (as the toolchain file names it), with
# an X server of their own when there is no display.
windows-configure windows windows-test windows-check: export KAVURO_WINEPREFIX = \
	$(abspath $(WINDOWS_BUILD))/wine-prefix

windows-configure:
	@scripts/install-windows-deps
	@scripts/wine-run --prepare
	@libs=$$(scripts/build-windows-libs) && cmake -S . -B $(WINDOWS_BUILD) -G Ninja \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake -DKAVURO_WINDOWS_LIBS=$$libs \
		-DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKAVURO_QT=OFF -DKAVURO_WERROR=$(WERROR) \
		$(CMAKE_ARGS) > /dev/null

windows: windows-configure
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# Wine now and then ends a test program that passed but still has a worker thread winding
# down as it exits ("Subprocess killed"): a failed test gets one more run, and a real
# fault fails both.
windows-test: windows
	$(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp") sh -c \
		'scripts/wine-run --serve; ctest --test-dir $(WINDOWS_BUILD) --output-on-failure \
		--repeat until-pass:2 -j $(JOBS); status=$$?; scripts/wine-run --stop; exit $$status'

# kavuro-list.exe and kavuro.exe checked as Windows will meet them (PE32 console and GUI,
# Windows' own DLLs only); kavuro-list.exe run under Wine beside the Linux kavuro-list
# against one loopback service: both must write the same bytes in every format.
windows-check: windows configure
	scripts/check-windows-exe console $(WINDOWS_BUILD)/kavuro-list.exe
	scripts/check-windows-exe GUI $(WINDOWS_BUILD)/kavuro.exe
	cmake --build $(BUILD) -j $(JOBS) --target kavuro-list
	$(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp") sh -c \
		'scripts/wine-run --serve; tests/windows/compare_list.py $(BUILD)/kavuro-list \
		$(WINDOWS_BUILD)/kavuro-list.exe scripts/wine-run; status=$$?; scripts/wine-run --stop; \
		exit $$status'

# kavuro-<version>-windows-x86.zip and its NSIS installer (per user, no administrator
# rights) in this folder, from an optimised Windows build of the two programs alone,
# stripped, with SHA256SUMS and the winget and Scoop manifests; the installer is then
# walked through its pages, installed over an older version and uninstalled under Wine.
windows-package:
	@scripts/install-windows-deps
	@libs=$$(scripts/build-windows-libs) && cmake -S . -B $(WINDOWS_PACKAGE_BUILD) -G Ninja \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-i686.cmake -DKAVURO_WINDOWS_LIBS=$$libs \
		-DCMAKE_BUILD_TYPE=Release -DKAVURO_QT=OFF -DKAVURO_TESTS=OFF -DKAVURO_WERROR=$(WERROR) \
		$(CMAKE_ARGS) > /dev/null
	cmake --build $(WINDOWS_PACKAGE_BUILD) -j $(JOBS) --target kavuro kavuro-list
	scripts/windows-package $(WINDOWS_PACKAGE_BUILD)
	$(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp") \
		scripts/check-windows-installer \
		kavuro-$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(WINDOWS_PACKAGE_BUILD)/CMakeCache.txt)-windows-x86-setup.exe \
		$(WINDOWS_PACKAGE_BUILD)/package/older-setup.exe

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD) $(FUZZ_BUILD) $(SOAK_BUILD) $(SOAK_BUILD)-plain \
		$(DEMO_BUILD) $(WINDOWS_BUILD) $(WINDOWS_PACKAGE_BUILD)
