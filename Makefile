# Entry points: `make run`, `make test`, `make bench`. CMake does the real work.
# Tests and benchmarks run with IRONCOG_LOOPBACK_ONLY=1: nothing they send leaves the machine.
BUILD      ?= build
TYPE       ?= RelWithDebInfo
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
ARGS       ?=

.PHONY: run test bench build deps asan test-asan test-tsan install package fuzz clean web run-web test-web bench-web

run: build
	./$(BUILD)/src/app/ironcog $(ARGS)

test: build
	cd $(BUILD) && IRONCOG_LOOPBACK_ONLY=1 ctest --output-on-failure --no-tests=error -j$(JOBS)

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(TYPE) $(CMAKE_ARGS) >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

# The game, its assets, desktop entry and icon under PREFIX; `make package` packs them into a
# tarball (cpack) in $(BUILD).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

package: build
	cd $(BUILD) && cpack -G TGZ

# Benchmarks run on an optimised build of their own, each program once, and docs/performance.md
# is written from what they measured. BENCH="bench_core bench_ui" runs only those (the other
# sections keep their earlier results and say from when).
BENCH ?=
bench: deps
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DIRONCOG_TESTS=OFF >/dev/null
	cmake --build build-release -j$(JOBS)
	scripts/run-benchmarks.sh build-release build-release/bench-results $(BENCH); status=$$?; \
	  scripts/performance-doc.py build-release/bench-results docs/performance.md && exit $$status

# The suite again under AddressSanitizer and UndefinedBehaviorSanitizer (tests switched on
# even in a folder configured without them).
test-asan:
	$(MAKE) test BUILD=build-asan TYPE=Debug CMAKE_ARGS="-DIRONCOG_SANITIZE=ON -DIRONCOG_TESTS=ON -DIRONCOG_BENCH=OFF $(CMAKE_ARGS)"

# Engines on threads of their own under ThreadSanitizer: only that test and the libraries it
# links are built.
test-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DIRONCOG_TSAN=ON -DIRONCOG_TESTS=ON -DIRONCOG_BENCH=OFF $(CMAKE_ARGS) >/dev/null
	cmake --build build-tsan -j$(JOBS) --target engine_thread_tests
	cd build-tsan && IRONCOG_LOOPBACK_ONLY=1 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure --no-tests=error -R '^EnginesOnThreads[.]'

# libFuzzer targets (clang), built alone with only the libraries they need, each run for
# FUZZ_SECONDS from its seeds under fuzz/corpus/. A long local run: make fuzz FUZZ_SECONDS=3600
FUZZ_SECONDS ?= 5
fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DIRONCOG_FUZZ=ON -DIRONCOG_TESTS=OFF -DIRONCOG_BENCH=OFF $(CMAKE_ARGS) >/dev/null
	cmake --build build-fuzz -j$(JOBS) --target fuzzers
	IRONCOG_LOOPBACK_ONLY=1 scripts/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

# The browser build (WebAssembly, with emscripten): its libraries are built from Debian's
# source packages once into a cached prefix ($$IRONCOG_WEB_DEPS, else ~/.cache/ironcog/web-deps);
# the site (page, program, packed assets) is $(WEB_BUILD)/site. `make run-web` serves it on
# 127.0.0.1 and prints the address; `make test-web` plays it in headless Chromium (and a match
# against the desktop game of $(BUILD), when one is built there).
WEB_BUILD ?= build-web
WEB_PORT  ?= 8080
web:
	@scripts/install-deps.sh --web
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=MinSizeRel \
	  -DIRONCOG_WEB_DEPS="$$(scripts/build-web-deps.sh)" $(CMAKE_ARGS) >/dev/null
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j$(JOBS)

run-web: web
	web/serve.py $(WEB_BUILD)/site --port $(WEB_PORT)

test-web: web
	IRONCOG_BINARY=$(abspath $(BUILD))/src/app/ironcog web/run-tests.sh $(WEB_BUILD)/site

# The first visit's figures (bytes transferred until level 1 plays, when the menu takes input),
# kept beside `make bench`'s results and in docs/performance.md once a whole run made its header.
bench-web: web
	@mkdir -p build-release/bench-results
	IRONCOG_SITE=$(WEB_BUILD)/site node web/bench/first_visit.mjs 5 --json build-release/bench-results/bench_web.json
	@date -u +%Y-%m-%dT%H:%M:%SZ > build-release/bench-results/bench_web.run
	@if [ -f build-release/bench-results/machine.json ]; then \
	  scripts/performance-doc.py build-release/bench-results docs/performance.md; fi

clean:
	rm -rf build build-asan build-tsan build-release build-fuzz build-web
