# The two commands of the README, plus benchmarks. Each one installs what is
# missing first, so a fresh machine needs nothing but this repository.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all setup build run test bench tsan clean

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

# The benchmarks read a fresh Wine prefix, made once in the build tree.
bench: build
	@test -s $(BUILD)/bench-wineprefix/system.reg || scripts/make-wine-prefix $(CURDIR)/$(BUILD)/bench-wineprefix
	@for b in $(BUILD)/bin/*Bench; do QS_BENCH_WINEPREFIX=$(CURDIR)/$(BUILD)/bench-wineprefix "$$b" || exit 1; done

# The concurrency tests once more under ThreadSanitizer, in a tree of their own.
tsan:
	@scripts/install-deps
	@test -f build-tsan/build.ninja || cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQS_TSAN=ON
	@cmake --build build-tsan -j $(JOBS) --target platform_tests foundation_tests
	@build-tsan/bin/platform_tests --gtest_filter='*Concurren*:*Thread*'
	@build-tsan/bin/foundation_tests --gtest_filter='*Concurren*:*Thread*'

clean:
	rm -rf $(BUILD) build-tsan
