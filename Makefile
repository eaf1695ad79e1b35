# SPDX-License-Identifier: GPL-2.0-or-later
# Front door of the suite; CMake does the building underneath.
#   make demo           build and run every program on the bundled examples
#   make check          format and licence checks, then every test, plain and sanitized
#   make package-check  the install tree and the Debian package of the build
#   make dist           the release tarball of the current commit; make distcheck tries it
#   make cross-check ARCH=i386   the tests built for another Debian architecture
PREFIX ?= /usr/local
DESTDIR ?=
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The version the build and the package take from CMakeLists.txt.
VERSION := $(shell sed -n '/^project/s/.* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
DIST := typeset-tools-$(VERSION)

# Compiled objects are reused through ccache where it is installed; CCACHE=
# builds without it. It is keyed by the tree's absolute path: relative
# paths (ccache's base_dir) would reach __FILE__ and the debug information,
# and a package would then differ from one built without ccache.
ifeq ($(origin CCACHE),undefined)
CCACHE := $(shell command -v ccache)
endif
ifneq ($(CCACHE),)
override CMAKE_FLAGS += -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)
endif

# fail_without FILE: in an unpacked release, stops a target that needs
# what only the git repository holds.
fail_without = @test -e $(1) || { echo "make $@: no $(1) here; it needs the git repository, not a release" >&2; exit 1; }

.PHONY: all deps build build-asan demo check test test-asan format format-check \
	install install-only uninstall package package-check dist distcheck fuzz fuzz-smoke \
	memcheck bench clean cross-check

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
	cmake -S . -B build-pkg -DSUITE_PROGRAMS= -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-pkg -j $(JOBS)
	cd build-pkg && umask 022 && cpack
	@ls build-pkg/*.deb

# What `make install` puts in place and what the Debian package holds,
# checked on the build in BUILD; the package is also built a second time
# elsewhere, with that build's CMake generator, and must come out the same.
package-check: build
	scripts/deps.sh package
	scripts/test-install.sh $(BUILD)
	scripts/test-package.sh $(BUILD)

# The release: typeset-tools-VERSION.tar.gz, made from the current commit.
dist:
	$(call fail_without,.git)
	scripts/dist.sh $(DIST)

# The release built and checked as a distribution would: unpacked in an
# empty folder with no git repository above it and no git command, then
# `make check` and `make package` there.
distcheck: dist
	scripts/distcheck.sh $(DIST).tar.gz

# Every fuzz target for FUZZ_SECONDS each; fails on any crash, hang,
# leak or sanitizer report.
fuzz:
	scripts/deps.sh build fuzz
	cmake -S . -B $(FUZZ_BUILD) -DSUITE_PROGRAMS= -DCMAKE_CXX_COMPILER=clang++ -DSUITE_FUZZ=ON \
		-DSUITE_SANITIZE=ON -DSUITE_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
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

# Cross-compiled for ARCH (i386, s390x, armhf, armel, arm64, ppc64el,
# mips64el) and tested there: i386 on this kernel, the others under
# qemu-user, against a tree of the target's packages; the host's packages
# and architectures stay as they are.
ARCH ?= i386
cross-check:
	env JOBS=$(JOBS) scripts/cross-check.sh $(ARCH)

bench:
	$(call fail_without,bench)
	scripts/deps.sh build bench
	cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-rel -j $(JOBS)
	BENCH_BIN=$(CURDIR)/build-rel bench/run-all.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) build-rel build-pkg $(DIST).tar.gz \
		$(addprefix build-,i386 s390x armhf armel arm64 ppc64el mips64el)

# The README's two commands in a clean clone on a fresh Debian 12 root; needs
# root. The root is kept in FRESH_CACHE (default /var/cache/typeset-tools/fresh-root).
.PHONY: fresh-check
fresh-check:
	$(call fail_without,.git)
	scripts/fresh-check.sh
