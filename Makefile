# make run   - install what is missing, build, write the demo files and start the workbench on them
# make test  - install what is missing, build and run every test (windows on Qt's offscreen platform)
# make bench - build optimised and run the benchmarks; ends with one "goal" line per speed goal
# make fuzz  - build the libFuzzer targets with clang and run each for FUZZ_SECONDS
# make install PREFIX=DIR - build and install the programs, desktop entry and icon under DIR
# make package - build the Debian package (.deb) into the build folder

BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
DEMO ?= demo
PREFIX ?= /usr/local

.PHONY: deps configure build test run demo bench fuzz fuzz-replay install package clean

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

clean:
	rm -rf build build-* $(DEMO)
