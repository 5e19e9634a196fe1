# The two ways in, on a fresh Debian 12 machine:
#   make run    installs what is missing, builds a release and starts Ambrel
#   make test   installs what is missing, builds with sanitizers and runs every test
# (`make bench` runs the benchmarks from the release build.)

JOBS ?= $(shell nproc)
# More cmake options for the test build (CI sets some; see .ci/run).
TEST_CMAKE_ARGS ?=
RELEASE_DIR := build/release
TEST_DIR := build/test

.PHONY: run test bench dependencies

dependencies:
	@tools/install-dependencies

$(RELEASE_DIR)/build.ninja:
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DAMBREL_BUILD_TESTS=OFF

# The test build compiles the files of each library and test binary in batches of 32 (a unity build):
# most of a file's compile time is what every translation unit repeats, so a cold build takes a fraction
# of the processor time of compiling file by file (a batch of 16 took 35–50 % less than two of 8, and
# one of 32 another 9–33 % less than two of 16, at under 2 GB of memory for the largest).
# tools/build-tests builds a target file by file only where two of its files define one helper name,
# which the test unity_clashes then reports; any other failure fails the build.
$(TEST_DIR)/build.ninja:
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DAMBREL_SANITIZE=ON -DAMBREL_BUILD_BENCH=OFF \
	      -DAMBREL_UNITY_BUILD=ON -DAMBREL_UNITY_BATCH_SIZE=32 $(TEST_CMAKE_ARGS)

run: dependencies $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) --target Ambrel -j $(JOBS)
	$(RELEASE_DIR)/Source/Ambrel

test: dependencies $(TEST_DIR)/build.ninja
	tools/build-tests $(TEST_DIR) $(JOBS)
	tools/run-tests $(TEST_DIR) $(JOBS)

bench: dependencies $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)
	for b in $(RELEASE_DIR)/bench/bench_*; do $$b; done
