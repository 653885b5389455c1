# The two everyday commands are `make demo` and `make check`; both install
# what a fresh Debian machine is missing (as root) or say how to
# (./ensure-deps). `make` builds the programs only; `make check` also builds
# and runs the test suite, which needs GoogleTest.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
# What make install wrote, for make uninstall: the files, and the folders it
# made (those that were not there before).
INSTALL_LIST = $(DESTDIR)$(PREFIX)/share/tallix/installed-files
INSTALL_FOLDERS = $(DESTDIR)$(PREFIX)/share/tallix/installed-folders
INSTALL_DIRS = bin share share/man share/man/man1 share/doc share/doc/tallix share/tallix \
               share/tallix/examples

.PHONY: all programs configure check check-asan check-werror lint demo fuzz bench install \
        install-debug uninstall package clean

all: programs

# What ./ensure-deps checks: only the programs' needs, unless make check
# (whose setting its prerequisites inherit) wants the tests' too.
DEPS = --programs
configure:
	@./ensure-deps $(DEPS)
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

programs: configure
	cmake --build $(BUILD) --target programs -j $(JOBS)

# A build first configured without GoogleTest (make demo on a fresh machine)
# is configured again once ensure-deps has installed it. The tests that
# skipped themselves (a client program that could not be installed) are
# listed at the end, with why.
check: DEPS =
check: configure
	@grep -q '^TALLIX_TESTS_ENABLED:INTERNAL=ON' $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DTALLIX_NO_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && { ctest --output-on-failure --no-tests=error -j $(JOBS); status=$$?; \
	  '$(CURDIR)/tests/list-skipped' .; exit $$status; }

check-asan:
	@./ensure-deps
	@test -f build-asan/CMakeCache.txt || cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTALLIX_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && { ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure --no-tests=error -j $(JOBS); status=$$?; \
	  '$(CURDIR)/tests/list-skipped' .; exit $$status; }

# A Release build (the optimiser's warnings too) in which every warning fails.
check-werror:
	@./ensure-deps
	@test -f build-werror/CMakeCache.txt || cmake -S . -B build-werror -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
	cmake --build build-werror -j $(JOBS)

# Formatting (clang-format --dry-run -Werror), the layers' includes,
# .clang-tidy's checks and clang's thread-safety analysis, over the compile
# database of the build make check configured (tools/lint).
lint: configure
	@./ensure-deps --programs clang-format clang-tidy clang
	@tools/lint $(BUILD)

# Only the three programs the demo runs.
demo: configure
	cmake --build $(BUILD) --target tallix tallixcfg pcbview -j $(JOBS)
	@demo/run-demo $(BUILD)

fuzz:
	@./ensure-deps
	@tests/fuzz/run-fuzzers

bench:
	@./ensure-deps
	@bench/run

# Stripped, as a package installs them; install-debug keeps the debug
# information for developers. PREFIX and DESTDIR work as usual.
install: STRIP = --strip
install install-debug: programs
	@made=$$(d='$(DESTDIR)$(PREFIX)'; while [ ! -d "$$d" ] && [ "$$d" != / ]; do \
	  echo "$${d#$(DESTDIR)}"; d=$$(dirname "$$d"); done; \
	  for d in $(INSTALL_DIRS); do [ -d '$(DESTDIR)$(PREFIX)'/$$d ] || echo '$(PREFIX)'/$$d; done; \
	  cat '$(INSTALL_FOLDERS)' 2>/dev/null || true); \
	TALLIX_INSTALL_LIST='$(INSTALL_LIST)' cmake --install $(BUILD) --prefix '$(PREFIX)' $(STRIP) && \
	printf '%s\n' "$$made" | grep -v '^$$' | sort -u > '$(INSTALL_FOLDERS)'

# Removes exactly the files make install listed, then the lists, Tallix's
# own folders and every folder make install made, when they are left empty
# (the deepest first).
uninstall:
	@test -f '$(INSTALL_LIST)' || { echo "make uninstall: no $(INSTALL_LIST); nothing was installed there by make install" >&2; exit 1; }
	@while IFS= read -r file; do rm -fv "$(DESTDIR)$$file"; done < '$(INSTALL_LIST)'
	@folders=$$(cat '$(INSTALL_FOLDERS)' 2>/dev/null || true); \
	rm -f '$(INSTALL_LIST)' '$(INSTALL_FOLDERS)'; \
	rmdir --ignore-fail-on-non-empty '$(DESTDIR)$(PREFIX)/share/tallix/examples' '$(DESTDIR)$(PREFIX)/share/tallix'; \
	printf '%s\n' "$$folders" | awk 'NF { print length($$0) "\t" $$0 }' | sort -rn | cut -f2- | \
	while IFS= read -r folder; do \
	  [ ! -d "$(DESTDIR)$$folder" ] || rmdir --ignore-fail-on-non-empty "$(DESTDIR)$$folder"; \
	done

# A Debian package in $(BUILD): tallix_VERSION_ARCH.deb.
package: programs
	@./ensure-deps --programs dpkg-dev
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) build-asan build-werror build-fuzz
