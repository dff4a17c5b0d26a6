# Two commands do all set-up on a fresh Debian 12 machine: `make run` and `make test`.
BUILD    ?= build
JOBS     ?= $(shell nproc)
PREFIX   ?= $(HOME)/.local
CMAKE_GEN = cmake -S . -G Ninja

.PHONY: deps build run test install package asan tsan fuzz fuzz-build bench screenshots clean windows test-windows clean-windows

deps:
	@tools/install-deps.sh

build: deps
	@$(CMAKE_GEN) -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/vantle

# After the tests, every fuzz target runs briefly, so a parser change that crashes on its seeds fails.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_TEST_SECONDS)

# The program, its menu entry, icons and AppStream metadata under PREFIX (default ~/.local).
install: build
	@cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# The Debian package, in dist/.
package: build
	@cd $(BUILD) && cpack --config CPackConfig.cmake -B package
	@mkdir -p dist && cp $(BUILD)/package/vantle_*.deb dist/ && ls -l dist/vantle_*.deb

# Sanitizer builds run the same tests.
asan: deps
	@$(CMAKE_GEN) -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVANTLE_ASAN=ON -DVANTLE_BENCH=OFF >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && LSAN_OPTIONS=suppressions=$(abspath tests/lsan.supp) ctest --output-on-failure -j $(JOBS) -LE e2e

tsan: deps
	@$(CMAKE_GEN) -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DVANTLE_TSAN=ON -DVANTLE_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -LE e2e

# Fuzz targets (tests/fuzz/fuzz_*.cpp) with libFuzzer, ASan and UBSan from Debian's clang, in a build
# folder of their own; each runs FUZZ_SECONDS, JOBS at a time (tools/fuzz.sh).
FUZZ_SECONDS      ?= 60
FUZZ_TEST_SECONDS ?= 15
FUZZ_BUILD        ?= build-fuzz
fuzz-build: deps
	@CC=clang-14 CXX=clang++-14 $(CMAKE_GEN) -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTLE_FUZZ=ON \
		-DVANTLE_TESTS=OFF -DVANTLE_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	@tools/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

# The pictures in docs/screenshots, made by the program's own screenshot runs under Xvfb.
screenshots: build
	@tools/make-screenshots.sh $(BUILD)/vantle docs/screenshots

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

# Windows: Vantle.exe cross-built with mingw-w64 (libraries from Debian's source packages, cached in
# build-windows/deps) packed as dist/vantle-win64.zip; its tests run under wine.
windows:
	@tools/install-deps.sh windows
	@tools/windows/build.sh build-windows

test-windows: build
	@tools/install-deps.sh windows
	@VANTLE_LINUX_BINARY=$(abspath $(BUILD))/vantle tools/windows/test.sh build-windows

clean-windows:
	rm -rf build-windows dist

clean:
	rm -rf $(BUILD) build-asan build-tsan $(FUZZ_BUILD)
