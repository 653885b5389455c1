# The two everyday commands are `make demo` and `make check`; both install
# what a fresh Debian machine is missing (as root) or say how to.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure check check-asan check-werror lint demo fuzz bench install clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@tools/ensure-deps

configure: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

check: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check-asan: deps
	@test -f build-asan/CMakeCache.txt || cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTALLIX_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# A Release build (the optimiser's warnings too) in which every warning fails.
check-werror: deps
	@test -f build-werror/CMakeCache.txt || cmake -S . -B build-werror -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
	cmake --build build-werror -j $(JOBS)

# Formatting (clang-format --dry-run -Werror) and .clang-tidy's checks.
lint: configure
	@tools/ensure-deps clang-format clang-tidy
	@tools/lint $(BUILD)

demo: all
	@demo/run-demo $(BUILD)

fuzz: deps
	@tests/fuzz/run-fuzzers

bench: deps
	@bench/run

install: all
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-werror build-fuzz
