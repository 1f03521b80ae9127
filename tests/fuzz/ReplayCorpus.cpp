#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// The fuzzers' memory limits (-malloc_limit_mb=512, -rss_limit_mb=2048)
// hold in a replay too, so that a finding that took too much memory fails
// as a test and not only in the fuzzer. Under AddressSanitizer a larger
// allocation or resident size is its report; without it the writable
// memory ends at 1 GiB, which leaves room for the threads of any machine
// and stops the multi-GiB blocks of a file that claims more than it holds.
extern "C" const char *__asan_default_options();
extern "C" const char *__asan_default_options()
{
    return "max_allocation_size_mb=512:hard_rss_limit_mb=2048";
}
extern "C" __attribute__((weak)) int __asan_address_is_poisoned(const volatile void *);

namespace {

void limitMemory()
{
    // AddressSanitizer's shadow alone is terabytes of writable mappings.
    if (__asan_address_is_poisoned)
        return;
    const rlimit limit = {rlim_t(1) << 30, rlim_t(1) << 30};
    setrlimit(RLIMIT_DATA, &limit);
}

}  // namespace

// Runs the fuzz target once on each input named (a file, or every file of a
// folder), so that the saved inputs also run as plain tests with any
// compiler. A broken round trip aborts.
int main(int argc, char **argv)
{
    limitMemory();
    std::vector<std::filesystem::path> inputs;
    for (int a = 1; a < argc; ++a) {
        const std::filesystem::path path(argv[a]);
        if (std::filesystem::is_directory(path)) {
            for (const auto &entry : std::filesystem::directory_iterator(path))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else {
            inputs.push_back(path);
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());
    for (const auto &input : inputs) {
        std::ifstream in(input, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        std::printf("%s\n", input.filename().c_str());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
