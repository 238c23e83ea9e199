# Corvanta: the two commands of the README, plus the benchmarks.
#   make run    install what is missing, build the application alone (optimized, in build-run), start it
#   make test   install what is missing, build, run the whole test suite
#   make bench  build and run the benchmarks (never part of the test run)
#   make fuzz   build the fuzz targets (clang) and fuzz each for FUZZ_SECONDS (default 300), with
#               inputs of up to 1 MB and at most 2 s an input (scripts/fuzz.sh: FUZZ_MAX_LEN, FUZZ_TIMEOUT)
#   make fuzz-check  the fuzz targets over their corpora, then a short campaign each (CI runs it)
SHELL := /bin/bash
JOBS  := $(shell nproc)

ifeq ($(CI),true)
TEST_BUILD := build-ci
TEST_FLAGS := -DCORVANTA_WERROR=ON -DCORVANTA_SANITIZE=ON
else
TEST_BUILD := build
TEST_FLAGS :=
endif

# The fuzz build: clang with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, only the core
# library and the fuzz targets.
FUZZ_SECONDS     ?= 300
FUZZ_CI_SECONDS  ?= 20
FUZZ_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTA_FUZZ=ON -DCORVANTA_TESTS=OFF

.PHONY: setup run test bench build clean fuzz fuzz-build fuzz-check

setup:
	@bash scripts/setup.sh

# The application alone, in a folder of its own: no tests or benchmarks, optimized as Debian builds
# its packages (-O2), with debug symbols so that a crash's backtrace names its functions. The test
# build keeps its own folder, so alternating the two commands rebuilds only what changed.
RUN_BUILD := build-run

build: setup
	@cmake -S . -B $(RUN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTA_TESTS=OFF >/dev/null
	@cmake --build $(RUN_BUILD) --parallel $(JOBS) --target corvanta

run: build
	@bash scripts/run.sh $(RUN_BUILD)/Corvanta/corvanta

test: setup
	@cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(TEST_FLAGS) >/dev/null
	@cmake --build $(TEST_BUILD) --parallel $(JOBS)
	@bash scripts/test.sh $(TEST_BUILD) $(JOBS)

bench: setup
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANTA_BENCH=ON >/dev/null
	@cmake --build build-bench --parallel $(JOBS) --target corvanta_benchmarks
	@for b in build-bench/bench/bench_*; do echo "== $$(basename $$b)"; QT_QPA_PLATFORM=offscreen $$b || exit 1; done

fuzz-build: setup
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja $(FUZZ_FLAGS) >/dev/null
	@cmake --build build-fuzz --parallel $(JOBS) --target corvanta_fuzzers

fuzz: fuzz-build
	@bash scripts/fuzz.sh build-fuzz campaign $(FUZZ_SECONDS)

fuzz-check: fuzz-build
	@bash scripts/fuzz.sh build-fuzz regress
	@bash scripts/fuzz.sh build-fuzz campaign $(FUZZ_CI_SECONDS)

clean:
	rm -rf build build-run build-ci build-bench build-fuzz
