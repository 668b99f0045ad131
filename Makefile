# Set-up and everyday commands; each one installs what is missing for its job first
# (scripts/install-deps: building and running need the least, testing adds the fuzzing compiler,
# the LV2 hosts and the formatter, fuzzing the compiler, benchmarks the LV2 hosts).
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# Seconds per fuzz target in `make test`: a short run from the seeds that keeps the targets
# building and catches a crash near the corpus; `make fuzz` is the long search.
TEST_FUZZ_SECONDS ?= 5

.PHONY: deps build test bench fuzz run install format check-format clean

deps:
	@scripts/install-deps build

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test: check-format build
	@scripts/install-deps test
	ctest --preset release -j $(JOBS)
	cmake --preset asan-ubsan
	cmake --build --preset asan-ubsan -j $(JOBS)
	ctest --preset asan-ubsan -j $(JOBS)
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	scripts/fuzz $(TEST_FUZZ_SECONDS)
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)
	cmake --preset windows
	scripts/wine start build-windows/wine
	cmake --build --preset windows -j $(JOBS)
	ctest --preset windows -j $(JOBS)

bench: build
	@scripts/install-deps bench
	cmake --build --preset release --target bench
	scripts/lv2-bench build

# Every fuzz target for FUZZ_SECONDS each (clang-19, ASan + UBSan), from the seed corpora; the
# preset builds the fuzz targets and what they link, nothing else.
fuzz:
	@scripts/install-deps fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	scripts/fuzz $(FUZZ_SECONDS)

# The first run builds only what the demo runs: the tool and the Kiln module it loads (the
# target loom depends on kiln_clap); no test, benchmark or fuzz target (a test reads the
# targets this rule builds). make build and make test build the rest.
run: deps
	cmake --preset release
	cmake --build --preset release --target loom -j $(JOBS)
	build/loom demo out

# Each plug-in's CLAP, LV2 and VST 3 forms where Linux hosts look for them.
install: build
	mkdir -p $(HOME)/.clap $(HOME)/.lv2 $(HOME)/.vst3
	cp build/kiln.clap $(HOME)/.clap/
	cp build/reel.clap $(HOME)/.clap/
	rm -rf $(HOME)/.lv2/kiln.lv2
	cp -R build/kiln.lv2 $(HOME)/.lv2/
	rm -rf $(HOME)/.lv2/reel.lv2
	cp -R build/reel.lv2 $(HOME)/.lv2/
	rm -rf $(HOME)/.vst3/kiln.vst3 $(HOME)/.vst3/reel.vst3
	cp -R build/kiln.vst3 build/reel.vst3 $(HOME)/.vst3/

# Rewrites every C and C++ source as .clang-format says; make test fails on a file that differs,
# before it builds anything.
format:
	@scripts/install-deps format
	scripts/format

check-format:
	@scripts/install-deps format
	scripts/format --check

clean:
	-scripts/wine stop build-windows/wine
	rm -rf build build-debug build-asan build-tsan build-fuzz build-windows
