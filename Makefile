# Convenience front end to the CMake presets.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: play build test bench fuzz lint install clean

# The game, not the build: its messages are kept in build/release/build.log and shown only
# when it fails. ARGS go to the game, e.g. make play ARGS='--seed 42'.
play:
	@mkdir -p build/release
	@echo "Building ombrix..."
	@{ cmake --preset release && cmake --build --preset release -j $(JOBS); } >build/release/build.log 2>&1 \
		|| { cat build/release/build.log; exit 1; }
	@./build/release/ombrix $(ARGS)

build:
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

test:
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS)
	ctest --preset test -j $(JOBS)

# Never part of the tests: in-process turn cost, then the real program on a long piped session.
bench:
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	./build/bench/bench/ombrix_bench
	./bench/pipe-bench.sh ./build/bench/ombrix

# Formatting of every C++ file, and clang-tidy on the game's sources. clang-tidy counts, on
# standard error, the warnings it found in system headers and did not show; only its findings
# are shown (its full log is build/test/clang-tidy.log), and its exit status is kept.
lint:
	cmake --preset test >/dev/null
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
	@echo "clang-tidy on the game's sources..."
	@git ls-files 'src/*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy -p build/test --quiet \
		2>build/test/clang-tidy.log; status=$$?; \
		grep -Ev '^[0-9]+ warnings? generated\.$$' build/test/clang-tidy.log >&2; exit $$status

# The Debian package and the portable tarball, into build/package/ (.ci/check-packages checks them).
.PHONY: package bench-startup
package:
	cmake --preset package >/dev/null
	cmake --build --preset package -j $(JOBS)
	rm -f build/package/*.deb build/package/*.tar.gz
	cpack --preset package

# Never part of the tests: start-up to exit of the packaged game and of today's build on a
# one-line session, beside a minimal C program, and their peak memory.
bench-startup: package build
	rm -rf build/bench-startup && mkdir -p build/bench-startup
	tar -xzf build/package/ombrix-*-linux-*.tar.gz -C build/bench-startup bin/ombrix
	./bench/startup-bench.sh "packaged, C++ runtime linked in=build/bench-startup/bin/ombrix" \
		"make build, shared C++ runtime=build/release/ombrix"

install: build
	cmake --install build/release --prefix $(PREFIX)

# The saved game fuzzer, built with clang in its own folder, for FUZZ_TIME seconds. New inputs
# go to build/fuzz/corpus; the seeds in fuzz/corpus are only read. Crashes land in build/fuzz/crashes.
FUZZ_TIME ?= 60

fuzz:
	cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DOMBRIX_SANITIZE=ON -DOMBRIX_FUZZ=ON >/dev/null
	cmake --build build/fuzz --target saved_game_fuzzer -j $(JOBS)
	mkdir -p build/fuzz/corpus build/fuzz/crashes
	./build/fuzz/fuzz/saved_game_fuzzer -max_total_time=$(FUZZ_TIME) -max_len=16384 \
		-artifact_prefix=build/fuzz/crashes/ build/fuzz/corpus fuzz/corpus

clean:
	rm -rf build
