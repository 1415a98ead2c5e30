# The two commands of the README, plus benchmarks. Each one installs what is
# missing first, so a fresh machine needs nothing but this repository.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all setup build run test bench screenshots tsan asan fuzz format-check clean

all: build

setup:
	@scripts/install-deps
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: setup
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@cmake --build $(BUILD) --target demo-system
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ]; then \
	  echo "make run: no display, running on Qt's offscreen platform"; \
	  QT_QPA_PLATFORM=offscreen $(BUILD)/bin/quillstone; \
	else $(BUILD)/bin/quillstone; fi

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Every window the program has, rendered offscreen on the demo system with
# its English texts, into $(BUILD)/screenshots/<window>.png.
screenshots: build
	@cmake --build $(BUILD) --target demo-system
	@rm -rf $(BUILD)/screenshots
	@env -u WINEPREFIX QT_QPA_PLATFORM=offscreen $(BUILD)/bin/Screenshots $(BUILD)/screenshots

# The benchmarks read a fresh Wine prefix, made once in the build tree.
bench: build
	@test -s $(BUILD)/bench-wineprefix/system.reg || scripts/make-wine-prefix $(CURDIR)/$(BUILD)/bench-wineprefix
	@for b in $(BUILD)/bin/*Bench; do QS_BENCH_WINEPREFIX=$(CURDIR)/$(BUILD)/bench-wineprefix "$$b" || exit 1; done

# The concurrency tests once more under ThreadSanitizer, in a tree of their own.
tsan:
	@scripts/install-deps
	@test -f build-tsan/build.ninja || cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQS_TSAN=ON
	@cmake --build build-tsan -j $(JOBS) --target platform_tests foundation_tests cleaner_tests managers_tests shell_tests
	@build-tsan/bin/platform_tests --gtest_filter='*Concurren*:*Thread*'
	@build-tsan/bin/foundation_tests --gtest_filter='*Concurren*:*Thread*'
	@build-tsan/bin/cleaner_tests --gtest_filter='*Concurren*:*Thread*'
	@build-tsan/bin/managers_tests --gtest_filter='*RegManager*'
	@QT_QPA_PLATFORM=offscreen build-tsan/bin/shell_tests --gtest_filter='*Thread*:*FileCache*'

# The whole suite once more under AddressSanitizer and UBSan, in a tree of
# its own; any report fails the test that met it.
asan:
	@scripts/install-deps
	@test -f build-asan/build.ninja || cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQS_ASAN=ON
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

# Each fuzz harness of tests/fuzz under libFuzzer for FUZZ_SECONDS, built by
# clang in a tree of its own; what it finds is kept in build-fuzz/fuzz-corpus.
FUZZ_SECONDS ?= 60
fuzz:
	@scripts/install-deps
	@test -f build-fuzz/build.ninja || CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQS_FUZZ=ON
	@cmake -S . -B build-fuzz -DQS_FUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz-run

# The C++ files as the root .clang-format has them; changes nothing.
format-check:
	@scripts/install-deps
	@find src tests bench -name '*.cpp' -o -name '*.h' | sort | xargs clang-format --dry-run -Werror

clean:
	rm -rf $(BUILD) build-tsan build-asan build-fuzz
