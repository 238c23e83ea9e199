# Corvanta: the two commands of the README, plus the benchmarks.
#   make run    install what is missing, build, start Corvanta
#   make test   install what is missing, build, run the whole test suite
#   make bench  build and run the benchmarks (never part of the test run)
SHELL := /bin/bash
JOBS  := $(shell nproc)

ifeq ($(CI),true)
TEST_BUILD := build-ci
TEST_FLAGS := -DCORVANTA_WERROR=ON -DCORVANTA_SANITIZE=ON
else
TEST_BUILD := build
TEST_FLAGS :=
endif

.PHONY: setup run test bench build clean

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build build --parallel $(JOBS)

run: build
	@bash scripts/run.sh build/Corvanta/corvanta

test: setup
	@cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(TEST_FLAGS) >/dev/null
	@cmake --build $(TEST_BUILD) --parallel $(JOBS)
	@bash scripts/test.sh $(TEST_BUILD) $(JOBS)

bench: setup
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANTA_BENCH=ON >/dev/null
	@cmake --build build-bench --parallel $(JOBS) --target corvanta_benchmarks
	@for b in build-bench/bench/bench_*; do echo "== $$(basename $$b)"; QT_QPA_PLATFORM=offscreen $$b || exit 1; done

clean:
	rm -rf build build-ci build-bench
