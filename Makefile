# Convenience front end to the CMake presets.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: play build test bench fuzz lint install uninstall clean windows test-windows lint-windows web test-web lint-web

# The game is played with ./play, which builds it (its progress on one line, the whole log when
# it fails) and then becomes it, so that the shell's Ctrl-C and Ctrl-Z reach the game itself.
# This runs the same under make, for old habits: ARGS go to the game (make play ARGS='--seed 42'),
# and make then has its own say after Ctrl-C ("Interrupt") and Ctrl-Z.
play:
	@JOBS=$(JOBS) ./play $(ARGS)

build:
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

# The tests spend most of their time waiting for the program (its pauses, a lock held elsewhere,
# a terminal's answer), not computing: CTest runs four of them for each of the JOBS. The time
# the whole took is the last line, whether the tests passed or not.
TEST_JOBS ?= $(shell echo $$(($(JOBS) * 4)))

test:
	@start=$$(date +%s%N); \
	echo "cmake --preset test" && cmake --preset test >/dev/null && \
	echo "cmake --build --preset test -j $(JOBS)" && cmake --build --preset test -j $(JOBS) && \
	echo "ctest --preset test -j $(TEST_JOBS)" && ctest --preset test -j $(TEST_JOBS); status=$$?; \
	tenths=$$((($$(date +%s%N) - start) / 100000000)); \
	echo "make test took $$((tenths / 10)).$$((tenths % 10)) s"; exit $$status

# Never part of the tests: in-process turn cost, then the real program on a long piped session,
# then the instructions of a turn (callgrind) between two rooms and through the whole maze, piped
# and on terminals of 80 and 40 columns (goals through the maze: 1,500, 3,000 and 3,500).
# What they print is written into docs/benchmarks.md (bench/write-figures.sh), goals missed or not;
# the status is then theirs.
bench:
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	{ ./build/bench/bench/ombrix_bench && ./bench/pipe-bench.sh ./build/bench/ombrix && \
		./bench/terminal-bench.sh ./build/bench/ombrix ./build/bench/bench/ombrix_maze_walk; \
		echo $$? > build/bench/status; } | tee build/bench/figures.txt
	./bench/write-figures.sh bench build/bench/figures.txt docs/benchmarks.md
	exit $$(cat build/bench/status)

# Formatting of every C++ file, and clang-tidy on the game's sources. clang-tidy counts, on
# standard error, the warnings it found in system headers and did not show; only its findings
# are shown (its full log is build/test/clang-tidy.log), and its exit status is kept.
lint:
	cmake --preset test >/dev/null
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
	@echo "clang-tidy on the game's sources..."
	@git ls-files 'src/*.cpp' ':!src/platform/windows/*.cpp' ':!src/platform/web/*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy -p build/test --quiet \
		2>build/test/clang-tidy.log; status=$$?; \
		grep -Ev '^[0-9]+ warnings? generated\.$$' build/test/clang-tidy.log >&2; exit $$status

# The Debian package and the portable tarball, into build/package/ (.ci/check-packages checks them).
.PHONY: package bench-startup
package:
	cmake --preset package >/dev/null
	cmake --build --preset package -j $(JOBS)
	rm -f build/package/*.deb build/package/*.tar.gz
	cpack --preset package

# Never part of the tests: the tarball's static game on the long piped session of `make bench`;
# then start-up to exit of both packaged games and of today's build on a one-line session, beside
# a minimal C program built the ordinary way, -static and linked like the Debian package's game,
# with their peak memory, against the goals (the status is 1 when one is missed); written into
# docs/benchmarks.md as `make bench` writes its own.
bench-startup: package build
	rm -rf build/bench-startup && mkdir -p build/bench-startup/tarball
	tar -xzf build/package/ombrix-*-linux-*.tar.gz -C build/bench-startup/tarball bin/ombrix
	dpkg-deb -x build/package/ombrix_*.deb build/bench-startup/deb
	{ ./bench/pipe-bench.sh build/bench-startup/tarball/bin/ombrix && \
		./bench/startup-bench.sh "tarball=build/bench-startup/tarball/bin/ombrix" \
		"Debian package=build/bench-startup/deb/usr/games/ombrix" \
		"make build, shared C++ runtime=build/release/ombrix" -- \
		"tarball: C 0.9, C -static 1.1, peak 1.0" "Debian package: C linked like it 1.1, peak over C linked like it 0.3"; \
		echo $$? > build/bench-startup/status; } | tee build/bench-startup/figures.txt
	./bench/write-figures.sh bench-startup build/bench-startup/figures.txt docs/benchmarks.md
	exit $$(cat build/bench-startup/status)

# The folders of the prefix that the install is about to make are noted (with those an earlier
# install not yet taken back made), for make uninstall to take back too.
INSTALL_FOLDERS := build/release/install_folders.txt

install: build
	@{ cat $(INSTALL_FOLDERS) 2>/dev/null; for folder in "" bin share share/man share/man/man6 share/doc; do \
		test -d "$(PREFIX)/$$folder" || echo "$(PREFIX)/$$folder"; done; } | sort -u > $(INSTALL_FOLDERS).new
	@mv $(INSTALL_FOLDERS).new $(INSTALL_FOLDERS)
	cmake --install build/release --prefix $(PREFIX)

# Takes back what the last `make install` put (CMake's list of it), the folders it made for the
# documents, and the folders of the prefix it made, each once it is empty.
uninstall:
	@test -f build/release/install_manifest.txt || \
		{ echo "make uninstall: nothing was installed from this tree" >&2; exit 1; }
	xargs -d '\n' rm -f -- < build/release/install_manifest.txt
	sed -n 's|\(/doc/ombrix\)/.*|\1|p' build/release/install_manifest.txt | sort -u | \
		while read -r folder; do rm -d "$$folder/docs" "$$folder" 2>/dev/null || true; done
	if [ -f $(INSTALL_FOLDERS) ]; then sort -r $(INSTALL_FOLDERS) | \
		while read -r folder; do rm -d "$$folder" 2>/dev/null || true; done; rm $(INSTALL_FOLDERS); fi
	rm build/release/install_manifest.txt

# The saved game fuzzer, built with clang in its own folder, for FUZZ_TIME seconds. New inputs
# go to build/fuzz/corpus; the seeds in fuzz/corpus are only read. Crashes land in build/fuzz/crashes.
# Then the record's and the hall of fame's fuzzers, as long each, from fuzz/record-corpus and
# fuzz/hall-corpus.
FUZZ_TIME ?= 60

fuzz:
	cmake -S . -B build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DOMBRIX_SANITIZE=ON -DOMBRIX_FUZZ=ON >/dev/null
	cmake --build build/fuzz --target saved_game_fuzzer record_fuzzer hall_of_fame_fuzzer -j $(JOBS)
	mkdir -p build/fuzz/corpus build/fuzz/record-corpus build/fuzz/hall-corpus build/fuzz/crashes
	./build/fuzz/fuzz/saved_game_fuzzer -max_total_time=$(FUZZ_TIME) -max_len=16384 \
		-artifact_prefix=build/fuzz/crashes/ build/fuzz/corpus fuzz/corpus
	./build/fuzz/fuzz/record_fuzzer -max_total_time=$(FUZZ_TIME) -max_len=16384 \
		-artifact_prefix=build/fuzz/crashes/record- build/fuzz/record-corpus fuzz/record-corpus
	./build/fuzz/fuzz/hall_of_fame_fuzzer -max_total_time=$(FUZZ_TIME) -max_len=16384 \
		-artifact_prefix=build/fuzz/crashes/hall- build/fuzz/hall-corpus fuzz/hall-corpus

# Windows, cross-built with MinGW-w64: build/windows/ombrix.exe, and a .zip of it with the
# README and the pages it links to (tests/docs/links-found.sh, run by CI on the zip's folder), the LICENSE and the manual as plain text with CR LF line
# ends, for Notepad.
VERSION := $(shell sed -n 's/^project.Ombrix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
WINDOWS_ZIP := ombrix-$(VERSION)-windows-x86_64.zip
# Quiet, and never asking to install Wine's .NET or HTML engines (no window to ask in on CI).
WINE_ENV := WINEPREFIX=$(CURDIR)/build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

windows:
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)
	rm -rf build/windows/zip build/windows/$(WINDOWS_ZIP)
	mkdir build/windows/zip
	cp build/windows/ombrix.exe README.md NEWS.md CONTRIBUTING.md build/windows/zip/
	if [ -f LICENSE ]; then cp LICENSE build/windows/zip/; fi
	mkdir build/windows/zip/docs && cp docs/*.md docs/*.png docs/ombrix.6 build/windows/zip/docs/
	groff -man -Tascii -P-cbu docs/ombrix.6 | sed 's/$$/\r/' > build/windows/zip/ombrix.txt
	cd build/windows/zip && zip -q -X -r ../$(WINDOWS_ZIP) *
	@echo build/windows/$(WINDOWS_ZIP)

# The tests built for Windows and run under Wine (its prefix in build/wine, started once here),
# then one session played by the Linux and the Windows release builds, compared byte for byte.
test-windows: build
	cmake --preset windows-test >/dev/null
	cmake --build --preset windows-test -j $(JOBS)
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)
	$(WINE_ENV) wineboot --init 2>/dev/null
	ctest --preset windows-test
	$(WINE_ENV) tests/windows/compare-with-linux.sh build/release/ombrix build/windows/ombrix.exe
	$(WINE_ENV) wineserver --wait

# clang-tidy on the Windows platform files, with MinGW-w64's headers (`make lint` takes the rest).
MINGW_CXX_HEADERS := $(firstword $(wildcard /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++))

lint-windows:
	cmake --preset windows-test >/dev/null
	@echo "clang-tidy on the Windows platform files..."
	@clang-tidy -p build/windows-test --quiet --extra-arg=--target=x86_64-w64-mingw32 \
		--extra-arg=-isystem$(MINGW_CXX_HEADERS) --extra-arg=-isystem$(MINGW_CXX_HEADERS)/x86_64-w64-mingw32 \
		$$(git ls-files 'src/platform/windows/*.cpp') 2>build/windows-test/clang-tidy.log; status=$$?; \
		grep -Ev '^[0-9]+ warnings? generated\.$$' build/windows-test/clang-tidy.log >&2; exit $$status

# The game in a web page, built with Emscripten: build/web/ holds all a static file server
# needs (python3 -m http.server -d build/web). The page's terminal, the minifier and the browser
# tests' tools come from npm, pinned by web/package-lock.json; source maps are left out of the
# page. The page's own scripts and Emscripten's are served minified (terser), as xterm.js is.
# Last, the icons the manifest lists are drawn, and the service worker that keeps the page for
# playing offline is written with the names of all those files and a hash of them as its version.
WEB_FILES := web/index.html web/style.css web/manifest.webmanifest \
	web/node_modules/@xterm/xterm/lib/xterm.js web/node_modules/@xterm/xterm/css/xterm.css
WEB_SCRIPTS := web/page.js web/storage.js web/records.js web/share.js web/hall.js build/web-build/ombrix.js
TERSER := web/node_modules/.bin/terser --compress --mangle --ecma 2020

web/node_modules/.package-lock.json: web/package.json web/package-lock.json
	cd web && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error

web: web/node_modules/.package-lock.json
	cmake --preset web >/dev/null
	cmake --build --preset web -j $(JOBS)
	rm -rf build/web && mkdir -p build/web
	cp build/web-build/ombrix.wasm build/web/
	for file in $(WEB_FILES); do sed '/^\/\/# sourceMappingURL=/d' $$file > build/web/$${file##*/}; done
	for file in $(WEB_SCRIPTS); do $(TERSER) $$file -o build/web/$${file##*/}; done
	node web/make-icons.mjs build/web
	node web/make-service-worker.mjs build/web

# clang-tidy on the web platform's files, with Emscripten's headers (`make lint` takes the rest). The
# game's one GameState holds a std::string, whose constructor the libc++ of LLVM 14 does not
# make constexpr: its dynamic initialisation is that library's, not the code's.
EMSCRIPTEN_SYSROOT := /usr/share/emscripten/cache/sysroot

lint-web:
	cmake --preset web >/dev/null
	@echo "clang-tidy on the web platform's files..."
	@clang-tidy -p build/web-build --quiet --checks=-bugprone-dynamic-static-initializers \
		--extra-arg=--target=wasm32-unknown-emscripten --extra-arg=--sysroot=$(EMSCRIPTEN_SYSROOT) \
		--extra-arg=-D__EMSCRIPTEN__ --extra-arg=-D_LIBCPP_ABI_VERSION=2 \
		--extra-arg=-Xclang --extra-arg=-iwithsysroot/include/compat \
		src/platform/web/*.cpp 2>build/web-build/clang-tidy.log; status=$$?; \
		grep -Ev '^[0-9]+ warnings? generated\.$$' build/web-build/clang-tidy.log >&2; exit $$status

# The page in headless Chromium, against the Linux release build playing the same session.
test-web: web build
	node web/test/test-web.mjs build/web build/release/ombrix

# Every picture the documents show, taken again from today's page by the page's tests (which
# write them to build/test-web under the names the documents use); a picture a document shows
# that the tests no longer take, or one in docs/ that no document shows, stops it.
.PHONY: screenshots
screenshots: test-web
	@pictures=$$(grep -oh '](web-[a-z0-9-]*\.png)' docs/*.md README.md | sed 's/^](//; s/)$$//' | sort -u); \
	for picture in $$pictures; do \
		test -f build/test-web/$$picture || { echo "make screenshots: the page's tests took no $$picture" >&2; exit 1; }; \
		cp build/test-web/$$picture docs/$$picture && echo docs/$$picture; done; \
	for picture in docs/*.png; do \
		echo "$$pictures" | grep -qx "$${picture#docs/}" || { echo "make screenshots: no document shows $$picture" >&2; exit 1; }; done

clean:
	rm -rf build
