# Vellix: the two commands a newcomer needs are `make run` and `make test`.
# Both install what is missing first (scripts/install-deps.sh): `make run`
# what building and running needs, `make test` what the tests need too.

BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX  ?= /usr/local
DESTDIR ?=

.PHONY: all deps deps-build deps-test configure build run test repeat bench soak fuzz install deb sanitize clean

all: build

deps:
	@bash scripts/install-deps.sh

deps-build:
	@bash scripts/install-deps.sh build

deps-test:
	@bash scripts/install-deps.sh build test

# The tests and the benchmarks are built by the targets that need them (their
# libraries come with the test set of packages); a plain build leaves them to
# CMake, which builds them when their libraries are there.
BUILD_OPTIONS =
test repeat soak: BUILD_OPTIONS += -DVELLIX_TESTS=ON
bench: BUILD_OPTIONS += -DVELLIX_BENCH=ON

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja $(BUILD_OPTIONS) $(CMAKE_FLAGS)

configure: deps-build $(BUILD)/build.ninja
	$(if $(BUILD_OPTIONS),cmake -S . -B $(BUILD) $(BUILD_OPTIONS) >/dev/null)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Runs the program: in a window when a display is there, else as a plain relay.
run: build
	./$(BUILD)/vellix

test: deps-test build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 600

# Runs the whole suite RUNS times in a row (default 20) and shows every failure: for tests that fail now and then.
repeat: deps-test build
	@bash scripts/run-repeat.sh $(or $(RUNS),20) $(BUILD)

bench: deps-test build
	@bash scripts/run-benchmarks.sh $(BUILD)

soak: deps-test build
	@bash scripts/run-soak.sh $(BUILD)

fuzz: deps
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DVELLIX_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@bash scripts/run-fuzz.sh $(BUILD)-fuzz

# Installs under PREFIX (default /usr/local); DESTDIR is put before it, for
# staging: make install PREFIX=/usr DESTDIR=/tmp/stage
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the build, as $(BUILD)/vellix_<version>_<arch>.deb.
deb: deps-test build
	cd $(BUILD) && cpack -G DEB

# Every test again in a Debug build with AddressSanitizer and UBSan: a leak, an
# address fault or undefined behaviour fails the test that ran into it.
sanitize: deps-test
	cmake -S . -B $(BUILD)-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELLIX_SANITIZE=ON -DVELLIX_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	ctest --test-dir $(BUILD)-sanitize -j $(JOBS) --output-on-failure --timeout 900

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz $(BUILD)-sanitize
