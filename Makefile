# make run   - install what is missing, build, write the demo files and start the workbench on them
# make test  - install what is missing, build and run every test (windows on Qt's offscreen platform)
# make bench - build optimised and run the benchmarks; ends with one "goal" line per speed goal
# make fuzz  - build the libFuzzer targets with clang and run each for FUZZ_SECONDS
# make install PREFIX=DIR - build and install the programs, desktop entry and icon under DIR
# make package - build the Debian package (.deb) into the build folder
# make soak  - the random sessions over both windows for SOAK_ACTIONS actions each, from a new seed
#              (SOAK_SEED), then 200 loads of one 128 MiB file in one process, whose resident memory
#              may grow by at most 10 % from the first load to the last

BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
DEMO ?= demo
PREFIX ?= /usr/local
SOAK_ACTIONS ?= 20000
SOAK_SEED ?= $(shell date +%s)
SOAK_SHARDS = 0 1 2 3 4 5

.PHONY: deps configure build test run demo bench fuzz fuzz-replay install package soak clean

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

demo: build
	scripts/make-demo $(BUILD)/tools $(DEMO)

run: demo
	cd $(DEMO) && ../$(BUILD)/src/flim-workbench

bench: deps
	$(MAKE) build BUILD=build-bench BUILD_TYPE=Release CMAKE_FLAGS="-DBUILD_TESTING=OFF $(CMAKE_FLAGS)"
	scripts/run-benchmarks build-bench

fuzz: deps
	scripts/fuzz build-fuzz run $(FUZZ_SECONDS)

fuzz-replay: deps
	scripts/fuzz build-fuzz replay

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB

soak: build
	cd $(BUILD) && printf '%s\n' $(SOAK_SHARDS) | xargs -P $(JOBS) -I{} env QT_QPA_PLATFORM=offscreen \
	  FLIM_SESSION_ACTIONS=$(SOAK_ACTIONS) FLIM_SESSION_SEED=$(SOAK_SEED) tests/test_app_ui \
	  --gtest_filter='Shards/RandomSession.KeepsEveryRuleAfterEveryAction/{}'
	$(BUILD)/tools/make-sdt $(BUILD)/soak-128MiB.sdt --image 512x512 --channels 256
	$(BUILD)/tools/soak-load $(BUILD)/soak-128MiB.sdt --loads 200 --tolerance 10

clean:
	rm -rf build build-* $(DEMO)
