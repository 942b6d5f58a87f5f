# Convenience front end to the CMake presets.
JOBS ?= $(shell nproc)

.PHONY: play build test clean

play: build
	./build/release/ombrix

build:
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

test:
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS)
	ctest --preset test -j $(JOBS)

clean:
	rm -rf build
