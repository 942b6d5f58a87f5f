# Convenience front end to the CMake presets.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: play build test bench install clean

play: build
	./build/release/ombrix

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

install: build
	cmake --install build/release --prefix $(PREFIX)

clean:
	rm -rf build
