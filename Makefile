# SPDX-License-Identifier: GPL-2.0-or-later
# Front door of the suite; CMake does the building underneath.
#   make demo     build and run every program on the bundled examples
#   make check    build and run all tests, normal and sanitized
#   make cross-check ARCH=i386   the tests built for another Debian architecture
PREFIX ?= /usr/local
DESTDIR ?=
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build build-asan demo check test test-asan format format-check \
	install install-only uninstall package fuzz fuzz-smoke memcheck bench clean cross-check

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

all: build

deps:
	scripts/deps.sh build test

build:
	cmake -S . -B $(BUILD) -DSUITE_PROGRAMS= -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build-asan:
	cmake -S . -B $(ASAN_BUILD) -DSUITE_PROGRAMS= -DCMAKE_BUILD_TYPE=Debug -DSUITE_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

demo: deps
	$(MAKE) build
	examples/demo.sh $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

check: deps
	$(MAKE) format-check
	$(MAKE) test
	$(MAKE) test-asan

format:
	scripts/format.sh

format-check:
	scripts/format.sh --check
	scripts/spdx.sh --check

install: build
	$(MAKE) install-only

install-only:
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# Removes exactly what install puts in place: the programs the build lists
# and the pages in man/.
uninstall:
	@test -f $(BUILD)/programs.txt || { echo "uninstall: no $(BUILD)/programs.txt; run make first" >&2; exit 1; }
	rm -f $(addprefix $(DESTDIR)$(PREFIX)/bin/,$(file < $(BUILD)/programs.txt))
	rm -f $(addprefix $(DESTDIR)$(PREFIX)/share/man/man1/,$(notdir $(wildcard man/*.1)))

package:
	scripts/deps.sh build package
	cmake -S . -B build-pkg -DSUITE_PROGRAMS= -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF
	cmake --build build-pkg -j $(JOBS)
	cd build-pkg && umask 022 && cpack
	@ls build-pkg/*.deb

# Every fuzz target for FUZZ_SECONDS each; fails on any crash, hang,
# leak or sanitizer report.
fuzz:
	scripts/deps.sh build fuzz
	cmake -S . -B $(FUZZ_BUILD) -DSUITE_PROGRAMS= -DCMAKE_CXX_COMPILER=clang++ -DSUITE_FUZZ=ON \
		-DSUITE_SANITIZE=ON -DSUITE_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The short run that CI makes.
fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=5

# The whole test suite with every program run under valgrind's memcheck.
memcheck: build
	scripts/deps.sh bench
	cd $(BUILD) && SUITE_RUN_WRAPPER="valgrind -q --error-exitcode=99 --track-origins=yes" \
		ctest --output-on-failure -j $(JOBS) --timeout 900

# Cross-compiled for ARCH (i386, s390x, armhf, arm64) and tested there:
# i386 on this kernel, the others under qemu-user.
ARCH ?= i386
cross-check:
	JOBS=$(JOBS) scripts/cross-check.sh $(ARCH)

bench:
	scripts/deps.sh build bench
	cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF
	cmake --build build-rel -j $(JOBS)
	BENCH_BIN=$(CURDIR)/build-rel bench/run-all.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) build-rel build-pkg build-i386 build-s390x build-armhf build-arm64

# The README's two commands in a clean clone on a fresh Debian 12 root; needs
# root. The root is kept in FRESH_CACHE (default /var/cache/typeset-tools/fresh-root).
.PHONY: fresh-check
fresh-check:
	scripts/fresh-check.sh
