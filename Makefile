# Vellix: the two commands a newcomer needs are `make run` and `make test`.
# Both install what is missing first (scripts/install-deps.sh).

BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test repeat bench soak fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Runs the program: in a window when a display is there, else as a plain relay.
run: build
	./$(BUILD)/vellix

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 600

# Runs the whole suite RUNS times in a row (default 20) and shows every failure: for tests that fail now and then.
repeat: build
	@bash scripts/run-repeat.sh $(or $(RUNS),20) $(BUILD)

bench: build
	@bash scripts/run-benchmarks.sh $(BUILD)

soak: build
	@bash scripts/run-soak.sh $(BUILD)

fuzz: deps
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DVELLIX_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	@bash scripts/run-fuzz.sh $(BUILD)-fuzz

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz
